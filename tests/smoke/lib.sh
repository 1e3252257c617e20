# Set-up shared by the smoke scripts that start the real application: sourced, not run.

# Skips the test (exit 77) unless every named tool is installed.
need_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "$tool is not installed (tools/install-deps.sh)"; exit 77; }
    done
}

# Points HOME and XDG_CONFIG_HOME at a new scratch folder, kept in $scratch and removed
# when the script exits, so that the application neither reads nor writes the user's own.
scratch_home() {
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    export HOME="$scratch" XDG_CONFIG_HOME="$scratch/.config"
    mkdir -p "$XDG_CONFIG_HOME"
}

# Writes the application's preferences with the window's zoom in percent and whether
# it opens low (1) or not (0).
window_settings() {
    local folder="$XDG_CONFIG_HOME/Morrowgate/Halvorne"
    mkdir -p "$folder"
    cat > "$folder/Halvorne.settings" <<SETTINGS
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="zoom" val="$1"/>
  <VALUE name="windowLow" val="$2"/>
</PROPERTIES>
SETTINGS
}

# The functions below serve the scripts that run under the virtual display, which
# source this file again through $LIB and define fail() before they call them.

# Waits for a command to succeed, polling every quarter second up to the given number of
# times (60 by default, 15 s): the machine may be busy with other tests.
wait_for() { for _ in $(seq 1 "${2:-60}"); do eval "$1" >/dev/null 2>&1 && return 0; sleep 0.25; done; return 1; }

# Starts $APP with its output in $SCRATCH/app.log and waits up to 30 s for its window;
# sets pid and window, or fails.
open_app_window() {
    "$APP" > "$SCRATCH/app.log" 2>&1 &
    pid=$!
    window=""
    for _ in $(seq 1 60); do
        window=$(xdotool search --name '^Morrowgate Halvorne$' 2>/dev/null | head -1)
        [ -n "$window" ] && return 0
        kill -0 $pid 2>/dev/null || fail "the application exited early"
        sleep 0.5
    done
    fail "no window appeared"
}

# Runs a command under a virtual display of its own of the given size ("1366x768") and
# returns its status. Several of these can start side by side: each takes the first
# display number from 100 up whose server starts. Low numbers stay free, since the
# framework tries ":0" where no display is set, and unit tests without one run beside
# these. Use it from the outer script, not under a display.
with_virtual_display() {
    local size="$1" number server status started=""
    shift
    for number in $(seq 100 199); do
        [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ] && continue
        Xvfb ":$number" -screen 0 "${size}x24" -nolisten tcp > /dev/null 2>&1 &
        server=$!
        # The display is ours once the lock names our server; where another server took
        # the number first, ours gives up and the next number is tried.
        for _ in $(seq 1 120); do
            kill -0 $server 2>/dev/null || break
            if [ "$( (tr -dc 0-9 < "/tmp/.X$number-lock") 2>/dev/null)" = "$server" ] \
                && DISPLAY=":$number" xdpyinfo > /dev/null 2>&1; then
                started=1; break
            fi
            sleep 0.25
        done
        [ -n "$started" ] && break
        kill $server 2>/dev/null; wait $server 2>/dev/null
    done
    if [ -z "$started" ]; then
        echo "the virtual display did not start"; return 1
    fi
    DISPLAY=":$number" "$@"
    status=$?
    kill $server 2>/dev/null; wait $server 2>/dev/null
    return $status
}

# The functions below serve the outer scripts too, before any display.

# Sets runnable to the window managers named after the first two arguments ("none" for no
# window manager), or to those in DEFAULTS where none is named, that are installed; says
# which it skips. Exits 2 on one not in SUPPORTED and 77 where none is left to run.
# Usage: choose_window_managers "SUPPORTED ..." "DEFAULTS ..." [WM ...]
choose_window_managers() {
    local supported=" $1 " wm
    local -a named
    read -r -a named <<< "$2"
    shift 2
    [ $# -gt 0 ] && named=("$@")
    runnable=()
    for wm in "${named[@]}"; do
        [[ $supported == *" $wm "* ]] || { echo "no such window manager here: $wm"; exit 2; }
        if [ "$wm" = none ] || command -v "$wm" > /dev/null; then runnable+=("$wm"); else echo "$wm: not installed: skipped"; fi
    done
    [ ${#runnable[@]} -gt 0 ] || exit 77
}

# Starts SMOKE_LOAD=N busy loops (none by default) beside the test, ended with the scratch
# folder when the script exits: called after scratch_home, whose trap it takes over.
start_smoke_load() {
    local _
    busy=()
    for _ in $(seq 1 "${SMOKE_LOAD:-0}"); do sh -c 'while :; do :; done' & busy+=($!); done
    trap 'for p in "${busy[@]}"; do kill $p 2>/dev/null; done; rm -rf "$scratch"' EXIT
}

# Fills the given folder with links to the system's programs but the desktop's file choosers
# (zenity, kdialog): as PATH, it makes the application show its own chooser.
hide_desktop_choosers() {
    local folder="$1" program name
    mkdir -p "$folder"
    for program in /usr/bin/* /usr/local/bin/*; do
        name="${program##*/}"
        case "$name" in zenity|kdialog) ;; *) [ -e "$folder/$name" ] || ln -s "$program" "$folder/$name" ;; esac
    done
}

# Writes short mono IRs of the given names into a folder, each decaying slower than the one
# before. Usage: write_test_irs FOLDER NAME.wav ...
write_test_irs() {
    local folder="$1" name
    local -a paths=()
    shift
    mkdir -p "$folder"
    for name in "$@"; do paths+=("$folder/$name"); done
    python3 - "${paths[@]}" <<'IR'
import math, struct, sys, wave
for n, path in enumerate(sys.argv[1:]):
    with wave.open(path, "wb") as w:
        w.setnchannels(1); w.setsampwidth(2); w.setframerate(48000)
        w.writeframes(b"".join(struct.pack("<h", int(20000 * math.exp(-i / (300 + 200 * n)) * math.cos(i * 0.7))) for i in range(4800)))
IR
}

# This folder, where run_side_by_side finds lib.sh and wm-lib.sh for the scripts it runs.
smoke_folder="$(dirname "${BASH_SOURCE[0]}")"
# Runs a script once for each name (a window manager, or whatever else the runs differ in),
# side by side, each on a 1920x1080 virtual display of its own, with LIB and WMLIB, the
# variables given and KEY set to its name, and a folder FOLDER/NAME made for it. Prints each
# run's output in turn, less the sound server's complaints; returns 1 where any run failed.
# Usage: run_side_by_side SCRIPT FOLDER KEY "NAME ..." [VARIABLE=VALUE ...]
run_side_by_side() {
    local script="$1" folder="$2" key="$3" name i status=0
    local -a names pids=()
    read -r -a names <<< "$4"
    shift 4
    for name in "${names[@]}"; do
        mkdir -p "$folder/$name"
        with_virtual_display 1920x1080 env LIB="$smoke_folder/lib.sh" WMLIB="$smoke_folder/wm-lib.sh" "$@" "$key=$name" \
            "$script" > "$folder/$name.out" 2>&1 &
        pids+=($!)
    done
    for i in "${!pids[@]}"; do
        wait "${pids[$i]}" || status=1
        grep -v -e '^Cannot connect' -e 'jack' -e '^Jack' "$folder/${names[$i]}.out"
    done
    return $status
}
