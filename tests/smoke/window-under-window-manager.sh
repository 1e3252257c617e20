#!/usr/bin/env bash
# Starts the real window as users run it: under a window manager (IceWM with its taskbar,
# Metacity, Fluxbox with its toolbar, or i3 with its bar), on virtual displays of
# 1366x768, 1024x600 and 1920x1080, with a saved zoom of 200 % that none of them has room
# for. The window's faults with window managers are races, seen mostly on a busy machine:
# the three displays run side by side, with two busy loops beside them, and each display
# gets three starts, each with a scratch home folder.
# Every start checks that the window, with any frame the window manager draws, lies inside
# the work area (the one the window manager announces, or where it announces none, as i3
# does, the monitor less the struts its panels announce); that it opens centred across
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

# Each helper below starts as few programs as it can: on a busy machine every one of them
# costs tens of milliseconds, and they run in polling loops.

# A window's place and size as the X server has them: "left top width height".
geometry_of() {
    local line x=0 y=0 w=0 h=0
    while read -r line; do
        case "$line" in
            "Absolute upper-left X:"*) x=${line##* } ;;
            "Absolute upper-left Y:"*) y=${line##* } ;;
            "Width:"*) w=${line##* } ;;
            "Height:"*) h=${line##* } ;;
        esac
    done < <(xwininfo -id "$1" 2>/dev/null)
    echo "$x $y $w $h"
}
# The values of a property (xprop's arguments), without commas; nothing where it is not set.
property() {
    local out
    out=$(xprop "$@" 2>/dev/null)
    [[ $out == *' = '* ]] && { out=${out#*= }; echo "${out//,/}"; }
}
# The current desktop's work area: "left top width height"; where the window manager
# announces none, the one strut_work_area finds.
work_area() {
    local values desktop
    values=$(property -root _NET_WORKAREA)
    if [ -z "$values" ]; then strut_work_area; return; fi
    desktop=$(property -root _NET_CURRENT_DESKTOP)
    set -- $values
    shift $((4 * ${desktop:-0}))
    echo "$1 $2 $3 $4"
}
# The screen's size, its monitors and the struts the mapped windows (docks and panels)
# reserve: lines "screen W H", "monitor X Y W H" and "strut VALUES".
read_panels() {
    local id values
    xdpyinfo | awk '/dimensions:/ {split($2, s, "x"); print "screen", s[1], s[2]; exit}'
    xdpyinfo -ext XINERAMA | awk '/head #/ {split($3, s, "x"); split($5, p, ","); print "monitor", p[1], p[2], s[1], s[2]}'
    for id in $(xwininfo -root -tree | awk '$1 ~ /^0x/ {print $1}'); do
        values=$(property -id "$id" _NET_WM_STRUT_PARTIAL)
        [ -n "$values" ] || values=$(property -id "$id" _NET_WM_STRUT)
        [ -n "$values" ] && [[ $(xwininfo -id "$id") == *IsViewable* ]] && echo "strut $values"
    done
}
panels=""
# Reads the panels into $panels where the window manager announces no work area.
read_panels_once() { panels=""; [ -n "$(property -root _NET_WORKAREA)" ] || panels=$(read_panels); }
# The work area of the monitor the window lies on (the first before there is a window):
# the monitor less every strut a panel reserves along the screen's edges, where it overlaps
# the monitor. _NET_WM_STRUT_PARTIAL gives each edge's thickness and the stretch it covers;
# the older _NET_WM_STRUT the thickness only, along the whole edge. The panels are read
# once they show (read_panels_once): they stay put while the window comes and goes.
strut_work_area() {
    local x y w h
    [ -n "$panels" ] || panels=$(read_panels)
    read -r x y w h <<< "$([ -n "${window:-}" ] && geometry_of "$window")"
    printf '%s\ncentre %d %d\n' "$panels" $((${x:-0} + ${w:-0} / 2)) $((${y:-0} + ${h:-0} / 2)) | awk '
        function max(a, b) { return a > b ? a : b }
        function min(a, b) { return a < b ? a : b }
        # Whether the rectangle from x1,y1 to x2,y2 (exclusive) overlaps the monitor.
        function overlaps(x1, y1, x2, y2) { return x1 < R && x2 > L && y1 < B && y2 > T }
        $1 == "centre" { cx = $2; cy = $3 }
        $1 == "screen" { W = $2; H = $3 }
        $1 == "monitor" { n++; mx[n] = $2; my[n] = $3; mw[n] = $4; mh[n] = $5 }
        $1 == "strut" {
            k++
            for (i = 2; i <= 5; i++) s[k, i - 1] = $i
            if (NF >= 13) for (i = 6; i <= 13; i++) s[k, i - 1] = $i
            else { s[k, 5] = 0; s[k, 6] = H - 1; s[k, 7] = 0; s[k, 8] = H - 1
                   s[k, 9] = 0; s[k, 10] = W - 1; s[k, 11] = 0; s[k, 12] = W - 1 }
        }
        END {
            if (n == 0) { n = 1; mx[1] = 0; my[1] = 0; mw[1] = W; mh[1] = H }
            m = 1
            for (i = 1; i <= n; i++)
                if (cx >= mx[i] && cx < mx[i] + mw[i] && cy >= my[i] && cy < my[i] + mh[i]) { m = i; break }
            L = mx[m]; T = my[m]; R = mx[m] + mw[m]; B = my[m] + mh[m]
            l = L; t = T; r = R; b = B
            for (j = 1; j <= k; j++) {
                if (s[j, 1] > 0 && overlaps(0, s[j, 5], s[j, 1], s[j, 6] + 1)) l = max(l, s[j, 1])
                if (s[j, 2] > 0 && overlaps(W - s[j, 2], s[j, 7], W, s[j, 8] + 1)) r = min(r, W - s[j, 2])
                if (s[j, 3] > 0 && overlaps(s[j, 9], 0, s[j, 10] + 1, s[j, 3])) t = max(t, s[j, 3])
                if (s[j, 4] > 0 && overlaps(s[j, 11], H - s[j, 4], s[j, 12] + 1, H)) b = min(b, H - s[j, 4])
            }
            print l, t, r - l, b - t
        }'
}
# The window's ancestor just below the root window: the frame a window manager that does
# not announce its frame (i3) puts the window in.
frame_of() {
    local id="$1" parent
    while parent=$(xwininfo -children -id "$id" 2>/dev/null | grep 'Parent window id:'); \
          [ -n "$parent" ] && [[ $parent != *'(the root window)'* ]]; do
        parent=${parent#*: }; id=${parent%% *}
    done
    echo "$id"
}
# The window with the frame the window manager draws around it: "left top width height".
outer_geometry() {
    local l=0 r=0 t=0 b=0 extents x y w h
    extents=$(property -id "$window" _NET_FRAME_EXTENTS)
    if [ -n "$extents" ]; then
        read -r l r t b <<< "$extents"
        read -r x y w h <<< "$(geometry_of "$window")"
    else
        read -r x y w h <<< "$(geometry_of "$(frame_of "$window")")"
    fi
    echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
}
client_size() { local x y w h; read -r x y w h <<< "$(geometry_of "$window")"; echo "$w $h"; }
full_screen() { [[ $(xprop -id "$window" _NET_WM_STATE) == *_NET_WM_STATE_FULLSCREEN* ]]; }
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
        wait_for "[[ \$(xprop -id $window _NET_WM_STATE) == *_NET_WM_STATE_ABOVE* ]]" 120
    else
        wait_for "[[ \$(xprop -id $window _NET_WM_STATE) != *_NET_WM_STATE_ABOVE* ]]" 120
    fi
}

# The window manager, with a home of its own, announcing itself and its panel: IceWM's
# taskbar, Fluxbox's toolbar (its default configuration, written on its first start) or
# i3's bar (given no status line, so that it needs nothing more). Metacity has none.
export HOME="$SCRATCH/wm-home"; mkdir -p "$HOME"
start_wm() {
    case "$WM" in
        icewm) icewm > "$SCRATCH/wm.log" 2>&1 & ;;
        metacity) metacity --sm-disable > "$SCRATCH/wm.log" 2>&1 & ;;
        fluxbox)
            # Its default style sets the wallpaper through a helper that, finding no image
            # viewer, puts up a message window of its own.
            mkdir -p "$HOME/.fluxbox"; echo 'background: none' > "$HOME/.fluxbox/overlay"
            fluxbox > "$SCRATCH/wm.log" 2>&1 & ;;
        i3)
            printf '%s\n' '# i3 config file (v4)' 'font pango:DejaVu Sans 8' 'bar {' '}' > "$HOME/i3.conf"
            i3 -c "$HOME/i3.conf" > "$SCRATCH/wm.log" 2>&1 & ;;
    esac
    wm_pid=$!
}
# Fluxbox, told to end, can hang on its way out: it gets 5 s, then is killed.
stop_wm() {
    kill $wm_pid 2>/dev/null
    wait_for "! kill -0 $wm_pid" 20 || kill -9 $wm_pid 2>/dev/null
    wait $wm_pid 2>/dev/null
}
# i3 now and then finds the display it was given "cannot be opened" while every other
# client reaches it: it then exits at once and is started again.
for attempt in 1 2 3; do
    start_wm
    wait_for "! kill -0 \$wm_pid || xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'" 120
    kill -0 $wm_pid 2>/dev/null && xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' && break
    stop_wm
    echo "$WM $SCREEN: $WM did not start on $DISPLAY (attempt $attempt):"; tail -5 "$SCRATCH/wm.log"
    [ $attempt = 3 ] && exit 1
done
screen_height=${SCREEN#*x}
if [ "$WM" != metacity ]; then
    wait_for "read_panels_once; read -r _ _ _ height <<< \"\$(work_area)\"; [ \$height -lt $screen_height ]" 120 \
        || { echo "$WM $SCREEN: no panel announced:"; tail -5 "$SCRATCH/wm.log"; exit 1; }
fi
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

# Whether i3 floats the window: only a floating window takes a mark given to it so.
i3_floats() {
    i3-msg -q "[id=$window floating] mark --add window-floats" 2>/dev/null
    i3-msg -t get_marks | grep -q window-floats && i3-msg -q "unmark window-floats" 2>/dev/null
}
# Whether the settled window lies centred across the work area, as the application places
# a new window: its gaps left and right differ by no more than two frame borders.
centred() {
    local ax ay aw ah x y w h
    read -r ax ay aw ah <<< "$(work_area)"
    read -r x y w h <<< "$(outer_geometry)"
    local skew=$(((x - ax) - (ax + aw - x - w))); skew=${skew#-}
    [ "$skew" -le 16 ] || { fail "opened ${w}x${h} at $x,$y, not centred across the work area ${aw}x${ah} at $ax,$ay"; return 1; }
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
