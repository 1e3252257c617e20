#!/usr/bin/env bash
# Drags the real window by its own title bar many times, as a user moves it, under each
# window manager named (none, icewm, metacity, openbox, fluxbox, i3), each on a 1920x1080
# virtual display of its own, side by side, and counts the drags that end where the
# button came up and stay there (still there 1 s later). A round is four drags, ten
# pointer steps each: partly off the screen's bottom-right corner (over a bottom panel),
# over the panel's part of the screen, partly off the left edge, and back to a place
# clear of every edge. Drag ends are kept far from every screen and work-area edge, where
# a window manager's own snapping and edge resistance would hold the window.
# Prints a line per drag that missed and a count per window manager. BUSY=N runs N busy
# loops beside the whole run.
# Usage: title-bar-drag-tries.sh APP ROUNDS WM...
set -u
app="$1"
rounds="$2"
shift 2
lib="$(cd "$(dirname "$0")/../tests/smoke" && pwd)/lib.sh"
. "$lib"
need_tools Xvfb xdotool xwininfo xprop xdpyinfo
for wm in "$@"; do
    case "$wm" in
        none) ;;
        i3) need_tools i3 i3-msg i3bar ;;
        *) need_tools "$wm" ;;
    esac
done

scratch_home
window_settings 100 0

cat > "$scratch/tries.sh" <<'TRIES'
#!/usr/bin/env bash
set -u
. "$LIB"
fail() { echo "$WM: $1"; }
. "$(dirname "$LIB")/wm-lib.sh"

place() { local x y w h; read -r x y w h <<< "$(outer_geometry)"; echo "$x,$y"; }
title_bar_drag() {
    local x y w h px py dx dy i moves=()
    read -r x y w h <<< "$(outer_geometry)"
    px=$((x + w / 3)); py=$((y + 12)); dx=$((${1%,*} - x)); dy=$((${1#*,} - y))
    for i in $(seq 1 10); do
        moves+=(mousemove $((px + dx * i / 10)) $((py + dy * i / 10)) sleep 0.05)
    done
    xdotool mousemove $px $py sleep 0.1 mousedown 1 sleep 0.1 "${moves[@]}" sleep 0.1 mouseup 1
}

SCREEN=1920x1080
if [ "$WM" != none ]; then
    HOME="$SCRATCH/wm-home"; mkdir -p "$HOME"
    open_window_manager
    HOME="$APP_HOME"
fi
"$APP" > "$SCRATCH/app.log" 2>&1 &
pid=$!
window=""
wait_for "xdotool search --onlyvisible --name '^Morrowgate Halvorne\$'" 240 \
    && window=$(xdotool search --onlyvisible --name '^Morrowgate Halvorne$' | head -1)
[ -n "$window" ] || { echo "$WM: no window appeared"; exit 1; }
settled
sleep 1
[ "$WM" = i3 ] && ! i3_floats && echo "$WM: i3 tiles the window"

ok=0 missed=0
for round in $(seq 1 "$ROUNDS"); do
    for to in 1520,830 300,480 -300,200 200,100; do
        from=$(place)
        title_bar_drag "$to"
        wait_for "[ \"\$(place)\" = '$to' ]" 20
        sleep 1
        now=$(place)
        if [ "$now" = "$to" ]; then ok=$((ok + 1))
        else missed=$((missed + 1)); echo "$WM: round $round: dragged from $from to $to: it stands at $now"; fi
    done
done
echo "$WM: $ok of $((ok + missed)) drags ended where the button came up"
kill $pid 2>/dev/null; wait $pid 2>/dev/null
[ "$WM" != none ] && stop_wm
exit 0
TRIES
chmod +x "$scratch/tries.sh"

busy=()
for _ in $(seq 1 "${BUSY:-0}"); do sh -c 'while :; do :; done' & busy+=($!); done
trap '[ ${#busy[@]} = 0 ] || kill "${busy[@]}" 2>/dev/null; rm -rf "$scratch"' EXIT

runs=()
for wm in "$@"; do
    mkdir -p "$scratch/$wm"
    LIB="$lib" APP="$app" WM="$wm" SCRATCH="$scratch/$wm" APP_HOME="$HOME" ROUNDS="$rounds" \
        with_virtual_display 1920x1080 "$scratch/tries.sh" > "$scratch/$wm.out" 2>&1 &
    runs+=($!)
    # Two displays must not pick their numbers at the same moment.
    sleep 2
done
wait "${runs[@]}"
for wm in "$@"; do cat "$scratch/$wm.out"; done
