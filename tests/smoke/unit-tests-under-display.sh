#!/usr/bin/env bash
# Runs the unit-test program under a virtual display with no window manager, so that the
# framework's X requests for the tests' windows and menus reach a real X server.
# Usage: unit-tests-under-display.sh TEST-PROGRAM GTEST-FILTER
set -u
. "$(dirname "$0")/lib.sh"
need_tools xvfb-run
xvfb-run -a "$1" --gtest_filter="$2"
