#!/usr/bin/env bash
# The application started where no display answers says so in one line and exits with
# status 1, before it opens the audio device (which would print JACK's complaints and may
# start a JACK server): with DISPLAY not set, set empty, and naming a display where no
# server listens.
# Usage: no-display.sh APP
set -u
app="$1"
. "$(dirname "$0")/lib.sh"
scratch_home

silent=900
while [ -e "/tmp/.X11-unix/X$silent" ] || [ -e "/tmp/.X$silent-lock" ]; do silent=$((silent + 1)); done

failed=0
check() {
    local name="$1" expected="$2" status output
    shift 2
    output=$(timeout 60 "$@" "$app" 2>&1)
    status=$?
    if [ "$status" = 1 ] && [ "$output" = "$expected" ]; then
        echo "$name: status 1, \"$output\""
    else
        echo "FAIL $name: status $status (1 expected), output:"; echo "$output" | head -20
        echo "(expected only: $expected)"
        failed=1
    fi
}
# JACK is told not to start a server, so that an application that opens the audio device
# first fails here quickly rather than starting one.
check "DISPLAY not set" "Halvorne: no display: DISPLAY is not set" env -u DISPLAY JACK_NO_START_SERVER=1
check "DISPLAY empty" "Halvorne: no display: DISPLAY is not set" env DISPLAY= JACK_NO_START_SERVER=1
check "DISPLAY=:$silent" "Halvorne: cannot open display \":$silent\"" env DISPLAY=":$silent" JACK_NO_START_SERVER=1
exit $failed
