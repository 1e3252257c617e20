#!/usr/bin/env bash
# Installs what is missing, builds the application alone and starts it.
set -euo pipefail
cd "$(dirname "$0")"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "Halvorne opens a window and needs a display (DISPLAY is not set)." >&2
    echo "Run it from a desktop session, or use ./test.sh to build and test without one." >&2
    exit 1
fi
./tools/install-deps.sh
./tools/build.sh Halvorne_Standalone
exec ./build/Halvorne_artefacts/Release/Standalone/Halvorne
