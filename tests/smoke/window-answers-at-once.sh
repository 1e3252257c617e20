#!/usr/bin/env bash
# The real window answers what happens to it at once, however long the machine was quiet
# before. The message loop reads X events only when a connection's socket is readable:
# events a round trip has already read into Xlib's queue would wait for the next X traffic,
# seconds or minutes on a quiet desktop. MessageLoopProbe.c, preloaded into the application,
# times every sleep the loop takes with events waiting on any X connection of the process.
# Under no window manager, Metacity and Openbox (skipped where it is not installed), side by
# side on 1920x1080 virtual displays, the window opened at 100 % is
#  - moved ten times by other programs (xdotool, and wmctrl where a window manager takes
#    its requests): the framework must take each move's ConfigureNotify within 1 s;
#  - taken to full screen by its button and back with Escape, five times;
#  - clicked and given keys: register keys, the settings call-out, the about panel;
# with the machine left quiet for a few seconds after each step. Any sleep of 0.25 s or
# more with events waiting fails the test, with the probe's lines for it; each window
# manager's count of such sleeps and the longest are printed in any case.
# Screenshots of a failure go to the folder given as the second argument. SMOKE_LOAD=N
# runs N busy loops beside it, to try it on a busy machine.
# Usage: window-answers-at-once.sh APP SCREENSHOT-FOLDER [none|metacity|openbox ...]
set -u
app="$1"
shots="$2"
shift 2
wms=("$@")
[ ${#wms[@]} -gt 0 ] || wms=(none metacity openbox)
here="$(dirname "$0")"
lib="$here/lib.sh"
. "$lib"
need_tools cc Xvfb xdotool xwininfo xprop xdpyinfo import
echo '#include <X11/Xlibint.h>' | cc -E - > /dev/null 2>&1 || { echo "the X11 headers are not installed (libx11-dev)"; exit 77; }
mkdir -p "$shots"

scratch_home
cc -shared -fPIC -O1 -o "$scratch/MessageLoopProbe.so" "$here/MessageLoopProbe.c" -ldl \
    || { echo "the probe did not build"; exit 1; }
# A sanitized build wants its runtime first among the libraries.
preload="$scratch/MessageLoopProbe.so"
asan_runtime=$(ldd "$app" | awk '/libasan/ {print $3}')
[ -n "$asan_runtime" ] && preload="$asan_runtime:$preload"

runnable=()
for wm in "${wms[@]}"; do
    case "$wm" in
        none) runnable+=(none) ;;
        metacity|openbox)
            if command -v "$wm" > /dev/null && command -v wmctrl > /dev/null; then runnable+=("$wm")
            else echo "$wm: not installed (or wmctrl missing): skipped"; fi ;;
        *) echo "no such window manager here: $wm"; exit 2 ;;
    esac
done
[ ${#runnable[@]} -gt 0 ] || exit 77

cat > "$scratch/answers.sh" <<'ANSWERS'
#!/usr/bin/env bash
set -u
. "$LIB"
failures=0
pid=""
fail() {
    failures=$((failures + 1))
    echo "$WM: $1"
    [ -n "$pid" ] && import -window root "$SHOTS/answers-at-once-$WM-failure-$failures.png" 2>/dev/null
}
. "$(dirname "$LIB")/wm-lib.sh"
SCREEN=1920x1080
probe_log="$SCRATCH/probe.log"

# Microseconds since the epoch, whatever the locale's decimal sign.
now_us() { echo "${EPOCHREALTIME//[.,]/}"; }
# Seconds since the application started, for the step lines.
since_start() { awk -v t="$1" -v s="$started" 'BEGIN { printf "+%.1f s", t / 1e6 - s / 1e6 }'; }
step() { echo "$WM $(since_start "$(now_us)"): $1"; }
# The machine left quiet: events left waiting in a queue now wait as long as this lasts.
rest() { sleep 2.5; }

# The time (s) the framework took its first ConfigureNotify for the place "X,Y" at or after
# the given time (µs); nothing before then.
taken_at() {
    awk -v since="$1" -v place="$2" '$2 == "configure" && $3 == place && $1 * 1e6 >= since { print $1; exit }' "$probe_log"
}
# Moves the window by the given means to "X,Y" and waits (up to 15 s) for the framework to
# take the move from its queue: it must within 1 s.
delays=()
move_to() {
    local means="$1" place="$2" start taken delay
    start=$(now_us)
    case "$means" in
        xdotool) xdotool windowmove "$window" "${place%,*}" "${place#*,}" ;;
        wmctrl) wmctrl -i -r "$window" -e "0,${place%,*},${place#*,},-1,-1" ;;
    esac
    if ! wait_for "[ -n \"\$(taken_at $start $place)\" ]" 60; then
        fail "$means to $place: the framework took no ConfigureNotify for it in 15 s; the server has it at $(geometry_of "$window")"
        delays+=(never)
        return 1
    fi
    taken=$(taken_at "$start" "$place")
    delay=$(awk -v t="$taken" -v s="$start" 'BEGIN { printf "%d", (t * 1e6 - s) / 1000 }')
    delays+=("$delay")
    [ "$delay" -le 1000 ] || { fail "$means to $place: the framework took it $delay ms after the move"; return 1; }
    step "$means to $place: taken after $delay ms"
}

# Whether the window covers the display, never past it: a zoomed layout that cannot land on
# the last pixel rounds down.
covers_display() {
    local x y w h
    read -r x y w h <<< "$(outer_geometry)"
    [ "$x" = 0 ] && [ "$y" = 0 ] && [ "$w" -ge 1919 ] && [ "$w" -le 1920 ] && [ "$h" -ge 1079 ] && [ "$h" -le 1080 ]
}
# Full screen by the editor's button, then Escape back to the place and size before. A click
# or key lost on a busy machine is given once more, only while the window has not changed.
full_screen_and_back() {
    local before back
    before=$(outer_geometry)
    click_editor 981 17
    if ! wait_for covers_display 40 && [ "$(outer_geometry)" = "$before" ]; then click_editor 981 17; fi
    wait_for covers_display 40 || { fail "full screen $1 gives $(outer_geometry)"; return 1; }
    rest
    back="[ \"\$(outer_geometry)\" = '$before' ]"
    xdotool windowfocus "$window"; sleep 0.3
    xdotool key Escape
    if ! wait_for "$back" 40 && covers_display; then
        xdotool windowfocus "$window"; sleep 0.3
        xdotool key Escape
    fi
    wait_for "$back" 40 || { fail "leaving full screen $1 gives $(outer_geometry), not $before"; return 1; }
    step "full screen $1 and back"
    rest
}

# Ends the application as Ctrl+C would, so that the probe writes its summary; reads the
# probe's log; ends the window manager and exits: failed where any check failed.
finish() {
    local summary stale
    if [ -n "$pid" ]; then
        kill -INT $pid 2>/dev/null
        wait_for "! kill -0 $pid" 120 || { fail "the application did not end on SIGINT in 30 s"; kill -9 $pid 2>/dev/null; }
        wait $pid 2>/dev/null
        pid=""
    fi
    [ "$WM" != none ] && stop_wm
    summary=$(grep '^stale sleeps' "$probe_log" 2>/dev/null | tail -1)
    [ -n "$summary" ] || fail "the probe wrote no summary: the application did not end normally"
    stale=$(awk '$2 == "stale" && $3 >= 0.25' "$probe_log" 2>/dev/null)
    if [ -n "$stale" ]; then
        fail "the message loop slept with X events waiting, for 0.25 s or more:"
        # From when each stretch began, to set beside the steps above.
        awk -v wm="$WM" -v s="$started" '{ printf "%s   from +%.1f s: %s\n", wm, $1 - $3 - s / 1e6, substr($0, index($0, $2)) }' <<< "$stale"
    fi
    echo "$WM: ${summary:-no summary}; moves taken after ${delays[*]:-no} ms" | tee "$SCRATCH/summary"
    exit $((failures > 0))
}

if [ "$WM" != none ]; then
    export HOME="$SCRATCH/wm-home"; mkdir -p "$HOME"
    case "$WM" in
        metacity) open_window_manager ;;
        openbox)
            openbox --sm-disable > "$SCRATCH/wm.log" 2>&1 &
            wm_pid=$!
            wait_for "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'" 120 \
                || { echo "$WM: openbox did not start:"; tail -5 "$SCRATCH/wm.log"; exit 1; } ;;
    esac
fi
export HOME="$SCRATCH/home" XDG_CONFIG_HOME="$SCRATCH/home/.config"
mkdir -p "$XDG_CONFIG_HOME"
window_settings 100 0

started=$(now_us)
LD_PRELOAD="$PRELOAD" LOOP_PROBE_LOG="$probe_log" "$APP" > "$SCRATCH/app.log" 2>&1 &
pid=$!
window=""
wait_for "xdotool search --onlyvisible --name '^Morrowgate Halvorne\$'" 240 \
    && window=$(xdotool search --onlyvisible --name '^Morrowgate Halvorne$' | head -1)
[ -n "$window" ] || { fail "no window appeared"; finish; }
settled || fail "the window never settled: $(outer_geometry)"
step "opened $(client_size | tr ' ' x) at $(outer_geometry | cut -d' ' -f1-2 | tr ' ' ,)"
rest

# Each place differs from the one before, so that every move is one.
means=(xdotool wmctrl); [ "$WM" = none ] && means=(xdotool)
i=0
for place in 200,100 600,300 200,100 350,250 700,150 120,400 600,300 300,60 500,350 250,200; do
    move_to "${means[$((i % ${#means[@]}))]}" "$place"
    i=$((i + 1))
    rest
done

for cycle in 1 2 3 4 5; do full_screen_and_back "$cycle" || break; done

# Keys reach the window once it was clicked, as after any use of it.
xdotool windowfocus "$window"; sleep 0.3
click_editor 48 264; rest
xdotool key 2; step "register key 2"; rest
xdotool key 1; step "register key 1"; rest
click_editor 1017 17; step "settings call-out"; rest
xdotool key Escape; rest
click_editor 594 17; step "about panel"; rest
xdotool key Escape; rest

finish
ANSWERS
chmod +x "$scratch/answers.sh"

# Busy loops asked for, stopped by their process ids when the test ends.
busy=()
for _ in $(seq 1 "${SMOKE_LOAD:-0}"); do sh -c 'while :; do :; done' & busy+=($!); done
trap '[ ${#busy[@]} = 0 ] || kill "${busy[@]}" 2>/dev/null; rm -rf "$scratch"' EXIT

# The window managers run side by side, each on a display of its own; their summaries
# follow in order at the end.
runs=()
for wm in "${runnable[@]}"; do
    mkdir -p "$scratch/$wm"
    LIB="$lib" APP="$app" SHOTS="$shots" WM="$wm" SCRATCH="$scratch/$wm" PRELOAD="$preload" \
        with_virtual_display 1920x1080 "$scratch/answers.sh" &
    runs+=($!)
done
status=0
for run in "${runs[@]}"; do wait "$run" || status=1; done
echo "---"
for wm in "${runnable[@]}"; do cat "$scratch/$wm/summary" 2>/dev/null || echo "$wm: no summary"; done
exit $status
