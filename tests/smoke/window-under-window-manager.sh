#!/usr/bin/env bash
# Starts the real window as users run it: under a window manager (IceWM with its taskbar,
# or Metacity), on virtual displays of 1366x768, 1024x600 and 1920x1080, with a saved zoom
# of 200 % that none of them has room for. Each display gets three starts, each with a
# scratch home folder, so that a race with the window manager's own placement shows.
# Every start checks that the window, with any frame the window manager draws, lies inside
# the work area the window manager announces; that its size is the editor's shape at one
# zoom plus the window's chrome (a 1-pixel border each side, the 26-pixel title bar and
# the 30-pixel "input muted" bar), fitted to the work area; and that it is not full screen.
# The first start on each display then asks the window manager to maximise the window
# (the window keeps its one size) and to restore it, and tries full screen and Escape;
# at 1366x768 it also chooses the zoom steps 100 % and 75 % in the settings call-out.
# Screenshots of a failure go to the folder given as the second argument.
# Usage: window-under-window-manager.sh APP SCREENSHOT-FOLDER icewm|metacity
set -u
app="$1"
shots="$2"
wm="$3"
lib="$(dirname "$0")/lib.sh"
. "$lib"
need_tools xvfb-run xdotool xwininfo xprop wmctrl import "$wm"
mkdir -p "$shots"

scratch_home

cat > "$scratch/starts.sh" <<'STARTS'
#!/usr/bin/env bash
set -u
. "$LIB"
failures=0
pid=""
fail() {
    echo "$WM $SCREEN start $start: $1"
    import -window root "$SHOTS/$WM-$SCREEN-start-$start-failure.png" 2>/dev/null
    failures=$((failures + 1))
}

# The current desktop's work area: "left top width height".
work_area() {
    local desktop
    desktop=$(xprop -root _NET_CURRENT_DESKTOP | awk -F' = ' '{print $2+0}')
    xprop -root _NET_WORKAREA | sed 's/.*= //; s/,//g' | awk -v d="$desktop" '{print $(4*d+1), $(4*d+2), $(4*d+3), $(4*d+4)}'
}
# The window with the frame the window manager draws around it: "left top width height".
outer_geometry() {
    local l=0 r=0 t=0 b=0
    read -r l r t b <<< "$(xprop -id "$window" _NET_FRAME_EXTENTS | grep -o '[0-9, ]*$' | tr -d ',')"
    xwininfo -id "$window" | awk -v l="${l:-0}" -v r="${r:-0}" -v t="${t:-0}" -v b="${b:-0}" \
        '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4} /Width:/ {w=$2} /Height:/ {h=$2}
         END {print x - l, y - t, w + l + r, h + t + b}'
}
client_size() { xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}'; }
full_screen() { xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN; }
# Waits until the window's place and size have held still for 1.5 s (up to 40 s).
settled() {
    local last="" same=0 now
    for _ in $(seq 1 160); do
        now="$(outer_geometry) $(xprop -id "$window" _NET_WM_STATE)"
        if [ "$now" = "$last" ]; then same=$((same + 1)); else same=0; last="$now"; fi
        [ $same -ge 6 ] && return 0
        sleep 0.25
    done
    return 1
}
# Waits until the window manager has handled every request sent before this one: the
# window's "above" state, set or cleared, shows only after the requests ahead of it.
wm_done() {
    wmctrl -i -r "$window" -b "$1",above
    if [ "$1" = add ]; then
        wait_for "xprop -id $window _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE" 120
    else
        wait_for "! xprop -id $window _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE" 120
    fi
}

# The window manager, with a home of its own, announcing itself and (IceWM) its taskbar.
export HOME="$SCRATCH/wm-home"; mkdir -p "$HOME"
case "$WM" in
    icewm) icewm > "$SCRATCH/wm.log" 2>&1 & ;;
    metacity) metacity --sm-disable > "$SCRATCH/wm.log" 2>&1 & ;;
esac
wm_pid=$!
screen_height=${SCREEN#*x}
wait_for "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'" 120 || { echo "$WM did not start"; exit 1; }
if [ "$WM" = icewm ]; then
    wait_for "[ \$(work_area | cut -d' ' -f4) -lt $screen_height ]" 120 || { echo "no taskbar announced"; exit 1; }
fi

# Checks the settled window; a third argument "fitted" also asks that it fill the work
# area's width or height (the saved zoom is larger than the display).
check_window() {
    local what="$1" fitted="${2:-}" ax ay aw ah x y w h cw ch ew eh
    settled || { fail "$what: the window never settled: $(outer_geometry)"; return 1; }
    read -r ax ay aw ah <<< "$(work_area)"
    read -r x y w h <<< "$(outer_geometry)"
    read -r cw ch <<< "$(client_size)"
    local ok=1
    if [ "$x" -lt "$ax" ] || [ "$y" -lt "$ay" ] || [ $((x + w)) -gt $((ax + aw)) ] || [ $((y + h)) -gt $((ay + ah)) ]; then
        fail "$what: ${w}x${h} at $x,$y is not inside the work area ${aw}x${ah} at $ax,$ay"; ok=0
    fi
    # The editor's size on the screen: 1040x585 at one zoom, each side within a pixel.
    ew=$((cw - 2)); eh=$((ch - 58))
    local skew=$((ew * 585 - eh * 1040)); skew=${skew#-}
    if [ "$skew" -gt 1625 ] || [ "$ew" -lt 779 ] || [ "$ew" -gt 2081 ]; then
        fail "$what: the window is ${cw}x${ch}, not the editor's shape at one zoom"; ok=0
    fi
    if full_screen; then fail "$what: the window is full screen unasked"; ok=0; fi
    if [ "$fitted" = fitted ] && [ "$w" -lt $((aw - 2)) ] && [ "$h" -lt $((ah - 2)) ]; then
        fail "$what: ${w}x${h} is smaller than the work area ${aw}x${ah} asks"; ok=0
    fi
    [ $ok = 1 ] && echo "$WM $SCREEN start $start: $what: ${cw}x${ch} at $x,$y inside ${aw}x${ah} at $ax,$ay, zoom $((ew * 100 / 1040)) %"
    [ $ok = 1 ]
}

# Clicks a place of the editor given in its own pixels at zoom 1, at the window's zoom.
click_editor() {
    local cw ch WINDOW X Y WIDTH HEIGHT SCREEN
    read -r cw ch <<< "$(client_size)"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    xdotool mousemove $((X + 1 + $1 * (cw - 2) / 1040)) $((Y + 57 + $2 * (cw - 2) / 1040))
    sleep 0.2
    xdotool click 1
}
# Chooses a zoom step in the settings call-out until the window is the given width; on a
# busy machine the call-out may open later than the click meant for it.
choose_zoom() {
    local x="$1" width="$2"
    for _ in 1 2 3; do
        click_editor 1017 17; sleep 1.5
        click_editor "$x" 214
        wait_for "[ \$(client_size | cut -d' ' -f1) = $width ]" 40 && { xdotool key Escape; sleep 0.5; return 0; }
        xdotool key Escape; sleep 0.5
    done
    return 1
}

for start in 1 2 3; do
    export HOME="$SCRATCH/home-$start" XDG_CONFIG_HOME="$SCRATCH/home-$start/.config"
    mkdir -p "$XDG_CONFIG_HOME"
    window_settings 200 0
    "$APP" > "$SCRATCH/app-$start.log" 2>&1 &
    pid=$!
    window=""
    wait_for "xdotool search --onlyvisible --name '^Morrowgate Halvorne\$'" 120 \
        && window=$(xdotool search --onlyvisible --name '^Morrowgate Halvorne$' | head -1)
    if [ -z "$window" ]; then
        fail "no window appeared"; kill $pid 2>/dev/null; wait $pid 2>/dev/null; continue
    fi

    check_window "opened at 200 %" fitted
    if [ "$start" = 1 ]; then
        before=$(outer_geometry)
        wmctrl -i -r "$window" -b add,maximized_vert,maximized_horz
        wm_done add
        check_window "maximised by the window manager"
        wmctrl -i -r "$window" -b remove,maximized_vert,maximized_horz
        wm_done remove
        check_window "restored by the window manager" \
            && { [ "$(outer_geometry)" = "$before" ] || fail "restored to $(outer_geometry), not $before"; }

        # Full screen covers the whole display, above the taskbar; Escape brings the window back.
        # A click that reaches a busy application before the pointer's move is lost: once
        # more then, only while the window has not changed at all.
        covers="full_screen && [ \"\$(outer_geometry)\" = '0 0 ${SCREEN%x*} $screen_height' ]"
        click_editor 981 17
        if ! wait_for "$covers" 40 && [ "$(outer_geometry)" = "$before" ]; then click_editor 981 17; fi
        wait_for "$covers" 40 || fail "full screen gives $(outer_geometry), $(xprop -id "$window" _NET_WM_STATE)"
        xdotool windowfocus "$window"; sleep 0.3
        xdotool key Escape
        wait_for "! full_screen && [ \"\$(outer_geometry)\" = '$before' ]" 40 \
            || fail "leaving full screen gives $(outer_geometry), not $before"
        check_window "back from full screen"

        if [ "$SCREEN" = 1366x768 ]; then
            choose_zoom 840 1042 && check_window "100 % chosen" || fail "100 % gave $(client_size)"
            choose_zoom 792 782 && check_window "75 % chosen" || fail "75 % gave $(client_size)"
        fi
    fi
    kill $pid; wait $pid 2>/dev/null
done
kill $wm_pid 2>/dev/null
exit $((failures > 0))
STARTS
chmod +x "$scratch/starts.sh"

status=0
for screen in 1366x768 1024x600 1920x1080; do
    LIB="$lib" APP="$app" SHOTS="$shots" SCRATCH="$(mktemp -d -p "$scratch")" WM="$wm" SCREEN="$screen" \
        xvfb-run -a -s "-screen 0 ${screen}x24" "$scratch/starts.sh" || status=1
done
exit $status
