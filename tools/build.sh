#!/usr/bin/env bash
# Builds the targets named (everything when none is) into build/, shared by run.sh and
# test.sh. The folder is configured only when it is not yet; once it is, the build itself
# configures again where a CMake file changed. The number of jobs is CMAKE_BUILD_PARALLEL_LEVEL
# when set, else one per core.
# Usage: tools/build.sh [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."

if [ ! -f build/Makefile ] && [ ! -f build/build.ninja ]; then
    launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "${launcher[@]}"
fi

targets=()
for target in "$@"; do
    targets+=(--target "$target")
done
cmake --build build -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}" "${targets[@]}"
