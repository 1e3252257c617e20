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
