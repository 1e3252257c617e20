# Helpers for the smoke scripts that drive the real window under a virtual display and
# a window manager: sourced after lib.sh, by a script that sets $window (the application's
# X window), $WM (icewm, metacity, openbox, fluxbox or i3), $SCRATCH and defines fail().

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
# i3's bar (given no status line, so that it needs nothing more). Metacity and Openbox
# have none.
# It keeps its files in $HOME, which the caller points at a folder of its own.
start_wm() {
    case "$WM" in
        icewm) icewm > "$SCRATCH/wm.log" 2>&1 & ;;
        metacity) metacity --sm-disable > "$SCRATCH/wm.log" 2>&1 & ;;
        openbox) openbox --sm-disable > "$SCRATCH/wm.log" 2>&1 & ;;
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
# Starts $WM on $DISPLAY (a display of $SCREEN, "1366x768") and waits until it runs
# and, where it has one, until its panel is announced; exits the script where it never does.
open_window_manager() {
    local attempt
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
    if [ "$WM" != metacity ] && [ "$WM" != openbox ]; then
        wait_for "read_panels_once; read -r _ _ _ height <<< \"\$(work_area)\"; [ \$height -lt ${SCREEN#*x} ]" 120 \
            || { echo "$WM $SCREEN: no panel announced:"; tail -5 "$SCRATCH/wm.log"; exit 1; }
    fi
}

# Starts $WM and waits until it runs (not for its panel); fails where it never does.
start_wm_and_wait() {
    start_wm
    wait_for "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'" 120 || fail "$WM did not start"
}
# Starts $WM on $DISPLAY, a display of the given size ("1920x1080"), where there is one to
# start ("none" starts none): Openbox, which has no panel, through start_wm_and_wait, the
# others through open_window_manager.
open_window_manager_if_any() {
    case "$WM" in
        none) ;;
        openbox) start_wm_and_wait ;;
        *) SCREEN="$1" open_window_manager ;;
    esac
}

# Points HOME, XDG_CONFIG_HOME and SCRATCH at a folder of this run's own below $SCRATCH,
# by the run's name, so that runs side by side keep apart.
own_home() {
    export HOME="$SCRATCH/$1" XDG_CONFIG_HOME="$SCRATCH/$1/.config"
    mkdir -p "$XDG_CONFIG_HOME"
    SCRATCH="$SCRATCH/$1"
}

# Whether i3 floats the window: only a floating window takes a mark given to it so.
i3_floats() {
    i3-msg -q "[id=$window floating] mark --add window-floats" 2>/dev/null
    i3-msg -t get_marks | grep -q window-floats && i3-msg -q "unmark window-floats" 2>/dev/null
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
# Clicks the item of the preset menu that lies the given number of pixels above the menu's
# bottom edge at zoom 100, the menu opened by a click on the preset name; returns 1 where
# the menu never opens.
click_preset_menu_item() {
    local menu MENU_X MENU_Y MENU_HEIGHT _
    for _ in 1 2 3; do
        click_editor 450 17
        wait_for "xdotool search --onlyvisible --name '^menu\$'" 20 && break
    done
    sleep 0.5
    menu=$(xdotool search --onlyvisible --name '^menu$' | head -1)
    [ -n "$menu" ] || return 1
    eval "$(xdotool getwindowgeometry --shell "$menu" | sed -n 's/^[XYH][A-Z]*=/MENU_&/p')"
    xdotool mousemove $((MENU_X + 40)) $((MENU_Y + MENU_HEIGHT - $1)); sleep 0.2; xdotool click 1
}
# The text of the state the application saved last, in $XDG_CONFIG_HOME/Halvorne.settings.
saved_state() {
    python3 - "$XDG_CONFIG_HOME/Halvorne.settings" <<'STATE'
import sys, xml.etree.ElementTree as tree
# The framework's own base64: "<size>." then 6-bit groups, low bits first.
alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
values = {v.get("name"): v.get("val") for v in tree.parse(sys.argv[1]).getroot().iter("VALUE")}
size, _, chars = values["filterState"].partition(".")
bits = 0
for i, c in enumerate(chars):
    bits |= alphabet.index(c) << (6 * i)
print(bits.to_bytes((6 * len(chars) + 7) // 8, "little")[: int(size)].decode("utf-8"))
STATE
}
