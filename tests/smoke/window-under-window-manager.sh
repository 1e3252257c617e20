#!/usr/bin/env bash
# Starts the real window as users run it: under a window manager (IceWM with its taskbar,
# Metacity, Fluxbox with its toolbar, or i3 with its bar), on virtual displays of
# 1366x768, 1024x600 and 1920x1080, with a saved zoom of 200 % that none of them has room
# for. The window's faults with window managers are races, seen mostly on a busy machine:
# the three displays run side by side, with two busy loops beside them, and each display
# gets three starts, each with a scratch home folder.
# Every start checks that the window, with any frame the window manager draws, lies inside
# the work area (the one the window manager announces, or where it announces none, as i3
# does, the monitor less the struts its panels announce); that it opens centred in
# the work area; that its size is the editor's shape at one zoom plus the window's chrome
# (a 1-pixel border each side, the 26-pixel title bar and the 30-pixel "input muted" bar),
# fitted to the work area; that it is not full screen; and under i3 that it floats (by its
# own size hints: i3 floats a window whose minimum size equals its maximum at the map).
# Every start then asks the window manager to maximise the window (the window keeps its
# one size, but under Fluxbox, which maximises any window) and to restore it, where the
# window manager can maximise (i3 cannot), and goes full screen and back with Escape,
# checking the window after each step; at 1366x768 the first start also chooses the zoom
# steps 100 % and 75 % in the settings call-out. A start whose window opened misshapen
# (tiled, say) ends there: its clicks would land elsewhere and repeat the failure.
# Screenshots of a failure go to the folder given as the second argument.
# Usage: window-under-window-manager.sh APP SCREENSHOT-FOLDER icewm|metacity|fluxbox|i3
set -u
app="$1"
shots="$2"
wm="$3"
lib="$(dirname "$0")/lib.sh"
. "$lib"
need_tools Xvfb xdotool xwininfo xprop xdpyinfo wmctrl import "$wm"
[ "$wm" = i3 ] && need_tools i3-msg i3bar
mkdir -p "$shots"

scratch_home

cat > "$scratch/starts.sh" <<'STARTS'
#!/usr/bin/env bash
set -u
. "$LIB"
failures=0
pid=""
fail() {
    failures=$((failures + 1))
    echo "$WM $SCREEN start $start: $1"
    import -window root "$SHOTS/$WM-$SCREEN-start-$start-failure-$failures.png" 2>/dev/null
}

. "$(dirname "$LIB")/wm-lib.sh"

export HOME="$SCRATCH/wm-home"; mkdir -p "$HOME"
open_window_manager
screen_height=${SCREEN#*x}
can_maximise=0
xprop -root _NET_SUPPORTED | grep -q _NET_WM_STATE_MAXIMIZED_VERT && can_maximise=1

# Checks the settled window; a second argument "fitted" also asks that it fill the work
# area's width or height (the saved zoom is larger than the display), "any-size" lets the
# window manager choose the window's size around the editor.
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
    if [ "$fitted" != any-size ] && { [ "$skew" -gt 1625 ] || [ "$ew" -lt 779 ] || [ "$ew" -gt 2081 ]; }; then
        fail "$what: the window is ${cw}x${ch}, not the editor's shape at one zoom"; ok=0; misshapen=1
    fi
    if full_screen; then fail "$what: the window is full screen unasked"; ok=0; fi
    if [ "$WM" = i3 ] && ! i3_floats; then fail "$what: i3 tiles the window"; ok=0; misshapen=1; fi
    if [ "$fitted" = fitted ] && [ "$w" -lt $((aw - 2)) ] && [ "$h" -lt $((ah - 2)) ]; then
        fail "$what: ${w}x${h} is smaller than the work area ${aw}x${ah} asks"; ok=0
    fi
    [ $ok = 1 ] && echo "$WM $SCREEN start $start: $what: ${cw}x${ch} at $x,$y inside ${aw}x${ah} at $ax,$ay, zoom $((ew * 100 / 1040)) %"
    [ $ok = 1 ]
}

# Whether the settled window lies centred in the work area, as the application places a
# new window: its gaps left and right, and above and below, differ by no more than 16 px.
centred() {
    local ax ay aw ah x y w h
    read -r ax ay aw ah <<< "$(work_area)"
    read -r x y w h <<< "$(outer_geometry)"
    local skew=$(((x - ax) - (ax + aw - x - w))); skew=${skew#-}
    local drop=$(((y - ay) - (ay + ah - y - h))); drop=${drop#-}
    [ "$skew" -le 16 ] && [ "$drop" -le 16 ] \
        || { fail "opened ${w}x${h} at $x,$y, not centred in the work area ${aw}x${ah} at $ax,$ay"; return 1; }
}

for start in 1 2 3; do
    export HOME="$SCRATCH/home-$start" XDG_CONFIG_HOME="$SCRATCH/home-$start/.config"
    mkdir -p "$XDG_CONFIG_HOME"
    window_settings 200 0
    "$APP" > "$SCRATCH/app-$start.log" 2>&1 &
    pid=$!
    window=""
    wait_for "xdotool search --onlyvisible --name '^Morrowgate Halvorne\$'" 240 \
        && window=$(xdotool search --onlyvisible --name '^Morrowgate Halvorne$' | head -1)
    if [ -z "$window" ]; then
        fail "no window appeared"; kill $pid 2>/dev/null; wait $pid 2>/dev/null; continue
    fi

    # A window opened in another shape takes the clicks below in other places: its
    # further steps would only repeat the failure.
    misshapen=0
    check_window "opened at 200 %" fitted && centred
    if [ $misshapen = 1 ]; then kill $pid; wait $pid 2>/dev/null; continue; fi
    before=$(outer_geometry)
    if [ $can_maximise = 1 ]; then
        wmctrl -i -r "$window" -b add,maximized_vert,maximized_horz
        wm_done add
        # Fluxbox maximises even a window whose minimum size equals its maximum to the
        # whole work area.
        check_window "maximised by the window manager" "$([ "$WM" = fluxbox ] && echo any-size)"
        wmctrl -i -r "$window" -b remove,maximized_vert,maximized_horz
        wm_done remove
        check_window "restored by the window manager" \
            && { [ "$(outer_geometry)" = "$before" ] || fail "restored to $(outer_geometry), not $before"; }
    fi

    # Full screen covers the whole display, above the panel; Escape brings the window back.
    # A click that reaches a busy application before the pointer's move is lost: once
    # more then, only while the window has not changed at all.
    before=$(outer_geometry)
    covers="full_screen && [ \"\$(outer_geometry)\" = '0 0 ${SCREEN%x*} $screen_height' ]"
    click_editor 981 17
    if ! wait_for "$covers" 40 && [ "$(outer_geometry)" = "$before" ]; then click_editor 981 17; fi
    wait_for "$covers" 40 || fail "full screen gives $(outer_geometry), $(xprop -id "$window" _NET_WM_STATE)"
    # The key, like the click, can be lost on a busy machine: once more, only while the
    # window is still full screen and covers the display as before.
    back="! full_screen && [ \"\$(outer_geometry)\" = '$before' ]"
    xdotool windowfocus "$window"; sleep 0.3
    xdotool key Escape
    if ! wait_for "$back" 40 && eval "$covers"; then
        xdotool windowfocus "$window"; sleep 0.3
        xdotool key Escape
    fi
    wait_for "$back" 40 || fail "leaving full screen gives $(outer_geometry), not $before"
    check_window "back from full screen"

    if [ "$start" = 1 ] && [ "$SCREEN" = 1366x768 ]; then
        choose_zoom 840 1042 && check_window "100 % chosen" || fail "100 % gave $(client_size)"
        choose_zoom 792 782 && check_window "75 % chosen" || fail "75 % gave $(client_size)"
    fi
    kill $pid; wait $pid 2>/dev/null
done
stop_wm
exit $((failures > 0))
STARTS
chmod +x "$scratch/starts.sh"

# Two busy loops for the whole test, stopped by their process ids when it ends.
busy=()
for _ in 1 2; do sh -c 'while :; do :; done' & busy+=($!); done
trap 'kill "${busy[@]}" 2>/dev/null; rm -rf "$scratch"' EXIT

# Each line the displays print names its display and start.
runs=()
for screen in 1366x768 1024x600 1920x1080; do
    (
        export LIB="$lib" APP="$app" SHOTS="$shots" SCRATCH="$(mktemp -d -p "$scratch")" WM="$wm" SCREEN="$screen"
        with_virtual_display "$screen" "$scratch/starts.sh"
    ) &
    runs+=($!)
done
status=0
for run in "${runs[@]}"; do wait "$run" || status=1; done
exit $status
