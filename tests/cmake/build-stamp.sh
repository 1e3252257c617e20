#!/usr/bin/env bash
# The build stamp's generator, run on small trees as the build runs it: a commit or an
# edited source changes the stamp, a build with nothing new leaves the generated file
# untouched, and a tree that is not its own git checkout still builds, without a commit.
# Then the build step itself, in a small project built with Makefiles: it follows commits,
# edits and removed files, and a second build with nothing changed does no work at all.
# SOURCE_DATE_EPOCH stands for the clock, so that no test waits for it to move.
set -euo pipefail
script=${1:?usage: build-stamp.sh path/to/BuildStamp.cmake}
command -v git >/dev/null || { echo "git is not installed"; exit 77; }
unset GIT_DIR GIT_WORK_TREE

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=$work/build/generated/BuildStampValues.cpp
git_in() { git -C "$1" -c user.name=Stamp -c user.email=stamp@halvorne.example -c commit.gpgsign=false "${@:2}"; }
fail() { echo "FAIL: $*"; echo "--- generated:"; cat "$out" 2>/dev/null || true; exit 1; }

stamp() {   # stamp TREE EPOCH
    SOURCE_DATE_EPOCH=$2 cmake -DSOURCE_DIR="$1" -DOUTPUT="$out" -P "$script"
}
commit_of() { sed -n 's/^ *return { "\([0-9a-f]*\)", [0-9]*LL };$/\1/p' "$out"; }
time_of() { sed -n 's/^ *return { "[0-9a-f]*", \([0-9]*\)LL };$/\1/p' "$out"; }
expect() {  # expect COMMIT TIME WHAT
    [[ $(grep -c '^ *return {' "$out") == 1 ]] || fail "$3: no single stamp line"
    [[ $(commit_of) == "$1" ]] || fail "$3: commit '$(commit_of)', expected '$1'"
    [[ $(time_of) == "$2" ]] || fail "$3: time '$(time_of)', expected '$2'"
}

# An unpacked archive: no git at all.
tree=$work/tree
mkdir -p "$tree/source" "$tree/resources"
echo 'int a;' > "$tree/source/a.cpp"
echo 'project(x)' > "$tree/CMakeLists.txt"
stamp "$tree" 1700000000
expect "" 20231114221320 "a tree without git"

# The same archive unpacked inside another repository names no commit of that one.
git init -q "$work"
git_in "$work" commit -q --allow-empty -m outer
stamp "$tree" 1700000000
expect "" 20231114221320 "a tree inside another repository"
rm -rf "$work/.git"

# Its own checkout: the commit it is at, the time of the build that saw it first.
git init -q "$tree"
git_in "$tree" add -A
git_in "$tree" commit -q -m first
stamp "$tree" 1700000100
expect "$(git_in "$tree" rev-parse --short=9 HEAD)" 20231114221500 "the first commit"

# Nothing new: the file is not rewritten, so nothing is compiled or linked again.
before=$(stat -c '%y %i' "$out")
stamp "$tree" 1700000200
[[ $(stat -c '%y %i' "$out") == "$before" ]] || fail "an unchanged tree rewrote the stamp"
expect "$(git_in "$tree" rev-parse --short=9 HEAD)" 20231114221500 "an unchanged tree"

# A new commit, even one that changes no file, is a new stamp.
git_in "$tree" commit -q --allow-empty -m second
stamp "$tree" 1700000300
expect "$(git_in "$tree" rev-parse --short=9 HEAD)" 20231114221820 "a second commit"

# An edit not yet committed is built at a new time from the same commit.
echo 'int b;' >> "$tree/source/a.cpp"
stamp "$tree" 1700000400
expect "$(git_in "$tree" rev-parse --short=9 HEAD)" 20231114222000 "an edited source"

# The build step, in a small project laid out as the program is.
project_in() {  # project_in TREE: the program's files, with the stamp wired as CMakeLists.txt does
    mkdir -p "$1/source/appkit" "$1/cmake"
    cp "$script" "$1/cmake/BuildStamp.cmake"
    echo 'int a;' > "$1/source/a.cpp"
    echo 'int b;' > "$1/source/b.cpp"
    cat > "$1/source/appkit/BuildStamp.h" <<'HEADER'
namespace quillstrand::appkit
{
struct BuildOrigin { const char* commit; long long time; };
BuildOrigin thisBuild() noexcept;
}
HEADER
    cat > "$1/CMakeLists.txt" <<'LISTS'
cmake_minimum_required(VERSION 3.22)
project(stamped CXX)
include(cmake/BuildStamp.cmake)
add_library(stamped STATIC source/a.cpp)
target_include_directories(stamped PRIVATE source)
halvorne_add_build_stamp(stamped ${CMAKE_BINARY_DIR}/generated/BuildStampValues.cpp)
LISTS
}
log=$work/build.log
build() {   # build TREE EPOCH
    SOURCE_DATE_EPOCH=$2 cmake --build "$1/build" > "$log" 2>&1 || { cat "$log"; fail "the build failed"; }
}
configure() {  # configure TREE
    cmake -S "$1" -B "$1/build" -G "Unix Makefiles" > "$log" 2>&1 || { cat "$log"; fail "configuring failed"; }
    out=$1/build/generated/BuildStampValues.cpp
}
expect_in_library() {  # expect_in_library TREE WHAT: the library carries the stamp's commit
    grep -qa "$(commit_of)" "$1/build/libstamped.a" || fail "$2: the library was not built from the new stamp"
}
expect_no_work() {  # expect_no_work WHAT
    if grep -E 'Taking the build stamp|Building|Linking|Generating|Re-running CMake' "$log"; then
        fail "$1: a build with nothing changed did work"
    fi
}

built=$work/built
project_in "$built"
git init -q "$built"
git_in "$built" add -A
git_in "$built" commit -q -m first
configure "$built"
build "$built" 1700001000
expect "$(git_in "$built" rev-parse --short=9 HEAD)" 20231114223000 "the first build"
build "$built" 1700001100
expect_no_work "the second build"
expect "$(git_in "$built" rev-parse --short=9 HEAD)" 20231114223000 "the second build"

git_in "$built" commit -q --allow-empty -m second
build "$built" 1700001200
expect "$(git_in "$built" rev-parse --short=9 HEAD)" 20231114223320 "a build after a commit"
expect_in_library "$built" "a build after a commit"
build "$built" 1700001300
expect_no_work "the build after a commit's build"

echo 'int c;' >> "$built/source/b.cpp"   # b.cpp is compiled by nobody: only the stamp sees it
build "$built" 1700001400
expect "$(git_in "$built" rev-parse --short=9 HEAD)" 20231114223640 "a build after an edit"

rm "$built/source/b.cpp"
build "$built" 1700001500
expect "$(git_in "$built" rev-parse --short=9 HEAD)" 20231114223820 "a build after a removal"
build "$built" 1700001600
expect_no_work "the build after a removal's build"

# Without git: no commit, and still no work the second time.
plain=$work/plain
project_in "$plain"
configure "$plain"
build "$plain" 1700001000
expect "" 20231114223000 "a build without git"
build "$plain" 1700001100
expect_no_work "the second build without git"

echo "build stamp follows the tree"
