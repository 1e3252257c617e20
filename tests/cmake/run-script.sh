#!/usr/bin/env bash
# ./run.sh's way to the window, with the real run.sh and tools/build.sh in a small project
# whose application is a script at the place run.sh starts it from: in a new tree it
# configures, builds the application alone with the jobs CMAKE_BUILD_PARALLEL_LEVEL asks
# for, and starts it; run again with nothing changed, it starts the application without a
# configure and without building anything, the other targets still not built. Where DISPLAY
# is not set, or names a display no server answers on, it says so and stops before it
# installs or builds anything. Runs under a virtual display of its own.
set -euo pipefail
root=${1:?usage: run-script.sh path/to/the/source/tree}

if [ -z "${RUN_SCRIPT_UNDER_DISPLAY:-}" ]; then
    . "$root/tests/smoke/lib.sh"
    need_tools Xvfb xdpyinfo
    # The display helper checks each status itself.
    set +e
    RUN_SCRIPT_UNDER_DISPLAY=1 with_virtual_display 640x480 "$0" "$@"
    exit $?
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree=$work/tree
build=$tree/build
fail() { echo "FAIL: $*"; echo "--- last run:"; cat "$work/run.log"; exit 1; }

mkdir -p "$tree/tools"
cp "$root/run.sh" "$tree/"
cp "$root/tools/build.sh" "$tree/tools/"
# Packages are not this test's business: installing is left out, and only noted.
printf '#!/bin/sh\ntouch "$(dirname "$0")/../installed"\n' > "$tree/tools/install-deps.sh"
chmod +x "$tree/tools/install-deps.sh"
printf '#!/bin/sh\necho started >> "$(dirname "$0")/../../../started"\n' > "$tree/app.sh"
printf 'echo "$MAKEFLAGS" > jobs\n' > "$tree/jobs.sh"
chmod +x "$tree/app.sh"
cat > "$tree/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.22)
project(RunScriptProbe NONE)
file(APPEND ${CMAKE_BINARY_DIR}/configured "configured\n")
set(app Halvorne_artefacts/Release/Standalone/Halvorne)
add_custom_command(OUTPUT ${app}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/app.sh ${app}
    COMMAND sh ${CMAKE_SOURCE_DIR}/jobs.sh
    DEPENDS app.sh)
add_custom_target(Halvorne_Standalone ALL DEPENDS ${app})
add_custom_target(tests_and_tools ALL COMMAND ${CMAKE_COMMAND} -E touch built-others)
CMAKE

count() { [ -f "$1" ] && wc -l < "$1" || echo 0; }

# Without a display that answers: one clear line, before anything is installed or built.
silent=900
while [ -e "/tmp/.X11-unix/X$silent" ] || [ -e "/tmp/.X$silent-lock" ]; do silent=$((silent + 1)); done
for way in "unset" ":$silent" "unix:$silent.0"; do
    if [ "$way" = unset ]; then
        env -u DISPLAY "$tree/run.sh" > "$work/run.log" 2>&1 && fail "run.sh went on without DISPLAY"
        grep -q 'DISPLAY is not set' "$work/run.log" || fail "run.sh did not say that DISPLAY is not set"
    else
        DISPLAY=$way "$tree/run.sh" > "$work/run.log" 2>&1 && fail "run.sh went on with DISPLAY=$way, where nothing answers"
        grep -qF "cannot open display \"$way\"" "$work/run.log" || fail "run.sh did not name the display $way"
    fi
    [ ! -e "$tree/installed" ] || fail "run.sh installed packages without a display ($way)"
    [ ! -e "$build" ] || fail "run.sh configured or built without a display ($way)"
done

CMAKE_BUILD_PARALLEL_LEVEL=3 "$tree/run.sh" > "$work/run.log" 2>&1 || fail "run.sh failed in a new tree"
[ -e "$tree/installed" ] || fail "run.sh did not install what is missing"
[ "$(count "$build/configured")" = 1 ] || fail "a new tree was not configured once"
[ "$(count "$build/started")" = 1 ] || fail "the application did not start"
grep -q -- '-j3' "$build/jobs" || fail "the build did not take CMAKE_BUILD_PARALLEL_LEVEL: $(cat "$build/jobs")"
[ ! -e "$build/built-others" ] || fail "run.sh built more than the application"

rm "$build/jobs"
"$tree/run.sh" > "$work/run.log" 2>&1 || fail "run.sh failed with nothing to build"
[ "$(count "$build/configured")" = 1 ] || fail "run.sh configured a configured folder again"
[ "$(count "$build/started")" = 2 ] || fail "the application did not start the second time"
[ ! -e "$build/jobs" ] || fail "run.sh built the application again with nothing changed"
[ ! -e "$build/built-others" ] || fail "run.sh built more than the application the second time"
echo "run.sh stops without a display that answers, configures a new tree once, builds the application alone and starts it"
