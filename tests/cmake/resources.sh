#!/usr/bin/env bash
# The embedded resources' build step, in a small project that embeds three text files with
# the program's own CMake function and prints them, configured and built with Makefiles as
# tools/build.sh does, here with a configure before every build: with nothing changed, a
# configure and build does no work at all; an edited file is embedded again and the program that uses
# it is relinked, while the sources of the files left alone are not compiled again; a file
# added is embedded, and a generated source removed by hand is made again.
set -euo pipefail
script=${1:?usage: resources.sh path/to/Resources.cmake [JUCE package folder]}
juceDir=${2:-}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree=$work/tree
log=$work/build.log
fail() { echo "FAIL: $*"; echo "--- last build:"; cat "$log"; exit 1; }

mkdir -p "$tree/cmake" "$tree/resources"
cp "$script" "$tree/cmake/Resources.cmake"
printf 'first\n' > "$tree/resources/one.txt"
printf 'second\n' > "$tree/resources/two.txt"
printf 'third\n' > "$tree/resources/three.txt"
cat > "$tree/CMakeLists.txt" <<'LISTS'
cmake_minimum_required(VERSION 3.22)
project(embedded CXX)
find_package(JUCE 7.0.5 CONFIG REQUIRED)
include(cmake/Resources.cmake)
file(GLOB files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/*.txt)
halvorne_add_resources(embedded_data NAMESPACE FixtureData HEADER_NAME FixtureData.h SOURCES ${files})
add_executable(reader reader.cpp)
target_link_libraries(reader PRIVATE embedded_data)
LISTS
cat > "$tree/reader.cpp" <<'SOURCE'
#include "FixtureData.h"
#include <cstdio>

int main()
{
    for (int i = 0; i < FixtureData::namedResourceListSize; ++i)
    {
        int size = 0;
        const char* data = FixtureData::getNamedResource (FixtureData::namedResourceList[i], size);
        std::printf ("%s %.*s", FixtureData::originalFilenames[i], size, data);
    }
}
SOURCE

configure_and_build() {  # a configure and build, as tools/build.sh does in a new tree
    local args=(-S "$tree" -B "$tree/build" -G "Unix Makefiles")
    [[ -n $juceDir ]] && args+=("-DJUCE_DIR=$juceDir")
    { cmake "${args[@]}" && cmake --build "$tree/build"; } > "$log" 2>&1 || fail "configuring or building failed"
}
build() { cmake --build "$tree/build" > "$log" 2>&1 || fail "the build failed"; }
expect_no_work() {  # expect_no_work WHAT
    if grep -E '^\[ *[0-9]+%\] (Embedding|Building|Linking|Generating)|Re-running CMake' "$log"; then
        fail "$1: a build with nothing changed did work"
    fi
}
expect_contents() {  # expect_contents WHAT LINES...
    local what=$1; shift
    local got expected
    got=$("$tree/build/reader" | sort)
    expected=$(printf '%s\n' "$@" | sort)
    [[ $got == "$expected" ]] || fail "$what: the program holds '$got', expected '$expected'"
}
expect_compiled() {  # expect_compiled WHAT FILE...: exactly these generated sources were compiled
    local what=$1; shift
    local got expected
    got=$(grep -oE 'BinaryData[0-9]+\.cpp\.o' "$log" | sort -u || true)
    expected=$(printf '%s.o\n' "$@" | sort -u)
    [[ $got == "$expected" ]] || fail "$what: compiled '$got', expected '$expected'"
    grep -q 'Linking CXX executable reader' "$log" || fail "$what: the program was not linked again"
}
source_of() {  # the generated source that holds a resource file
    grep -l "=== $1 ===" "$tree"/build/*/BinaryData*.cpp | xargs -n1 basename
}

configure_and_build
expect_contents "the first build" "one.txt first" "two.txt second" "three.txt third"

configure_and_build
expect_no_work "a configure and build"
build
expect_no_work "a build after a configure"

# An edit of the same size rewrites only its own source.
printf 'THIRD\n' > "$tree/resources/three.txt"
configure_and_build
expect_compiled "an edited resource" "$(source_of three.txt)"
expect_contents "an edited resource" "one.txt first" "two.txt second" "three.txt THIRD"
configure_and_build
expect_no_work "a configure and build after an edit"

# A longer one rewrites the index as well.
printf 'second, longer\n' > "$tree/resources/two.txt"
build
grep -q 'Linking CXX executable reader' "$log" || fail "a longer resource: the program was not linked again"
expect_contents "a longer resource" "one.txt first" "two.txt second, longer" "three.txt THIRD"
configure_and_build
expect_no_work "a configure and build after a longer resource"

printf 'fourth\n' > "$tree/resources/four.txt"
build
expect_contents "an added resource" "one.txt first" "two.txt second, longer" "three.txt THIRD" "four.txt fourth"
configure_and_build
expect_no_work "a configure and build after an added resource"

# A generated source removed by hand is made again by the next configure and build.
rm "$tree/build/"*/"$(source_of one.txt)"
configure_and_build
expect_contents "a removed generated source" "one.txt first" "two.txt second, longer" "three.txt THIRD" "four.txt fourth"

echo "embedded resources follow their files, and a build with nothing new does no work"
