#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test. Tests run side by side
# as many at a time as CTEST_PARALLEL_LEVEL, else CMAKE_BUILD_PARALLEL_LEVEL, else cores.
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh
./tools/build.sh
jobs=${CTEST_PARALLEL_LEVEL:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}}
ctest --test-dir build --output-on-failure -j"$jobs"
