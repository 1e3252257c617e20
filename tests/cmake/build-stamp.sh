#!/usr/bin/env bash
# The build stamp's generator, run on small trees as the build runs it: a commit or an
# edited source changes the stamp, a build with nothing new leaves the generated file
# untouched, and a tree that is not its own git checkout still builds, without a commit.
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

echo "build stamp follows the tree"
