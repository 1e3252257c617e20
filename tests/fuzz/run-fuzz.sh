#!/bin/sh
# Fuzzes one target for a bounded time: run-fuzz.sh [toml|state|ir|loop|legacy] [seconds]
# (toml and 60 s by default). Builds with clang in build-fuzz/, grows a working corpus
# there from the committed seeds, and leaves crashing inputs in build-fuzz/artifacts/.
# Copy a fixed crash into the target's seed folder as a regression case; the unit tests
# replay every seed. One job, so that other work on the machine keeps its cores.
set -eu

target="${1:-toml}"
seconds="${2:-60}"
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build-fuzz"

case "$target" in
    toml) seeds="$root/tests/fuzz/corpus"; extra="-timeout=10 -dict=$root/tests/fuzz/toml.dict -max_len=4096" ;;
    # A small file may rightly decode to a 20 s IR or a 10-minute loop, which takes a
    # while under the sanitizers: the time-out only has to catch hangs.
    state|ir|loop|legacy) seeds="$root/tests/fuzz/$target-corpus"; extra="-timeout=60 -max_len=65536" ;;
    *) echo "unknown target: $target" >&2; exit 2 ;;
esac

"$root/tools/install-deps.sh" --fuzz
if [ ! -f "$build/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVORNE_FUZZ=ON \
        -DHALVORNE_BUILD_TESTS=OFF -DHALVORNE_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" --target "${target}_fuzz" -j4

mkdir -p "$build/corpus-$target" "$build/artifacts" "$build/log-$target"
cd "$build/log-$target"  # libFuzzer writes its job log (fuzz-0.log) here
# shellcheck disable=SC2086
"$build/tests/fuzz/${target}_fuzz" -max_total_time="$seconds" -rss_limit_mb=4096 -jobs=1 \
    -artifact_prefix="$build/artifacts/$target-" -print_final_stats=1 $extra \
    "$build/corpus-$target" "$seeds"
