#!/bin/sh
# Fuzzes the TOML reader and writer for a bounded time (seconds, 60 by default).
# Builds with clang in build-fuzz/, grows a working corpus there from the
# committed seeds in tests/fuzz/corpus/, and leaves crashing inputs in
# build-fuzz/artifacts/. Copy a fixed crash into tests/fuzz/corpus/ as a
# regression case; the unit tests replay every file there.
set -eu

seconds="${1:-60}"
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build-fuzz"

if [ ! -f "$build/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DHALVORNE_FUZZ=ON \
        -DHALVORNE_BUILD_TESTS=OFF -DHALVORNE_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" --target toml_fuzz -j4

mkdir -p "$build/corpus" "$build/artifacts"
"$build/tests/fuzz/toml_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -artifact_prefix="$build/artifacts/" -print_final_stats=1 \
    -dict="$root/tests/fuzz/toml.dict" \
    "$build/corpus" "$root/tests/fuzz/corpus"
