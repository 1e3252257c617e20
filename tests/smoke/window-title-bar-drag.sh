#!/usr/bin/env bash
# The real window follows the pointer that drags it by its own title bar, as a user moves
# it: the window manager draws no frame around it, so the framework's title bar is the
# only handle there is. Where the window manager moves windows for their programs (it
# announces _NET_WM_MOVERESIZE), the press hands the move to it, and the window moves as
# every window moves there: partly off the screen and over a panel too, where IceWM and
# Metacity keep a window that moves itself. Under no window manager the framework moves
# the window itself, step by step, while the button is held. Once, under the window
# manager named or none, on a 1920x1080 virtual display, the window opened at 100 % is
# dragged with xdotool (the button pressed a third of the way across the title bar,
# eight steps, released)
#  - to A, to B, back to A, partly off the screen's bottom-right corner over IceWM's
#    taskbar (where it must stay when, after a pause, another window opens and closes),
#    partly off its left edge, and back to where it opened;
#  - beside eight busy loops, in ten steps each (a busy application hears a step late),
#    to B, partly off the screen and back to where it opened;
#  - as soon as it is back from full screen (Escape);
#  - within a few tenths of a second after the application moved the window itself, to
#    keep it on the screen as it grew from 100 % to 150 % near the bottom-right corner.
# Each drag follows the one before it: the framework must hold no button as still pressed
# once the window manager's move is over, or the next press in the window is no press.
# After each drag the window must stand where the button was released, that is where it
# started plus the pointer's travel, and still be there 3 s later.
# Screenshots of a failure go to the folder given as the second argument. SMOKE_LOAD=N
# runs N busy loops beside the whole run, to try it on a busy machine.
# Usage: window-title-bar-drag.sh APP SCREENSHOT-FOLDER none|icewm|metacity|openbox|fluxbox|i3
set -u
app="$1"
shots="$2"
wm="$3"
lib="$(dirname "$0")/lib.sh"
. "$lib"
case "$wm" in
    none) ;;
    icewm|metacity|openbox|fluxbox) need_tools "$wm" ;;
    i3) need_tools i3 i3-msg i3bar ;;
    *) echo "no such window manager here: $wm"; exit 2 ;;
esac
need_tools Xvfb xdotool xwininfo xprop xdpyinfo import xmessage
mkdir -p "$shots"

scratch_home
window_settings 100 0

cat > "$scratch/drags.sh" <<'DRAGS'
#!/usr/bin/env bash
set -u
. "$LIB"
failures=0
fail() {
    failures=$((failures + 1))
    echo "$WM: $1"
    import -window root "$SHOTS/title-bar-drag-$WM-failure-$failures.png" 2>/dev/null
}
. "$(dirname "$LIB")/wm-lib.sh"

# The window's place: "left,top".
place() { local x y w h; read -r x y w h <<< "$(outer_geometry)"; echo "$x,$y"; }
# Microseconds since the epoch, whatever the locale's decimal sign.
now_us() { echo "${EPOCHREALTIME//[.,]/}"; }
# Waits up to the given number of seconds for a command to succeed, polling every quarter
# second. The limit is in time, not in polls: on a busy machine a poll itself takes long.
within() {
    local end=$(($(now_us) + $1 * 1000000))
    while :; do
        eval "$2" >/dev/null 2>&1 && return 0
        [ "$(now_us)" -lt $end ] || return 1
        sleep 0.25
    done
}

# Drags the window, which stands as "left top width height" says, by its title bar so
# that it ends at the place ("left,top"): the button goes down a third of the way across
# the title bar, clear of its buttons, and 12 px below its top; the pointer then travels
# in $steps steps and the button comes up where the last one ends. One xdotool run makes
# the whole drag, so that a busy machine cannot stretch the pauses between its events.
steps=8
title_bar_drag() {
    local x y w h px py dx dy i moves=()
    read -r x y w h <<< "$1"
    px=$((x + w / 3)); py=$((y + 12)); dx=$((${2%,*} - x)); dy=$((${2#*,} - y))
    for i in $(seq 1 $steps); do
        moves+=(mousemove $((px + dx * i / steps)) $((py + dy * i / steps)) sleep 0.05)
    done
    xdotool mousemove $px $py sleep 0.1 mousedown 1 sleep 0.1 "${moves[@]}" sleep 0.1 mouseup 1
}

# Drags the window from where it stands ("left top width height", read now where not
# given) to the place: it must get there and still be there 3 s later. The first
# argument names the drag in the reports.
dragged() {
    local what="$1" to="$2" from_geometry="${3:-}" from now
    [ -n "$from_geometry" ] || from_geometry=$(outer_geometry)
    from=$(cut -d' ' -f1-2 <<< "$from_geometry" | tr ' ' ,)
    title_bar_drag "$from_geometry" "$to"
    if ! within 15 "[ \"\$(place)\" = '$to' ]"; then
        now=$(place)
        if [ "$now" = "$from" ]; then fail "$what: dragged from $from to $to: it stands at $now, back where it started"
        else fail "$what: dragged from $from to $to: it stands at $now"; fi
        return 1
    fi
    sleep 3
    now=$(place)
    [ "$now" = "$to" ] || { fail "$what: dragged from $from to $to: it got there, 3 s later it stands at $now"; return 1; }
    echo "$WM: $what: dragged from $from to $to, still there 3 s later"
}

# After a pause with nothing to paint, another window opens (it takes the focus, and the
# window paints its title bar afresh) and closes: the window must still stand at the place.
# The framework must not ask its place again at that paint: IceWM pulls a window that
# moves itself back inside the work area.
still_there_when_another_window_opens() {
    local at="$1" other now
    sleep 4
    xmessage -geometry +20+20 "another window" 2>/dev/null & other=$!
    within 10 "xdotool search --onlyvisible --name '^xmessage\$'"
    sleep 2
    kill $other 2>/dev/null; wait $other 2>/dev/null
    sleep 2
    now=$(place)
    [ "$now" = "$at" ] || { fail "another window opened after a pause: the window moved from $at to $now"; return 1; }
    echo "$WM: another window opened after a pause: the window still stands at $at"
}

# Goes full screen by the editor's button and comes back with Escape, then drags the
# window to the place as soon as it is back where it was before.
drag_after_full_screen() {
    local to="$1" before back seen geometry escapes=1
    before=$(outer_geometry)
    # Full screen covers the display; a zoomed layout that cannot land on the last pixel
    # rounds down.
    local covers="read -r x y w h <<< \"\$(outer_geometry)\"; [ \$x = 0 ] && [ \$y = 0 ] && [ \$w -ge 1919 ] && [ \$h -ge 1079 ]"
    # A click or a key that reaches a busy application before the pointer's move or the
    # focus can be lost: once more then, only while the window has not changed.
    click_editor 981 17
    if ! wait_for "$covers" 40 && [ "$(outer_geometry)" = "$before" ]; then click_editor 981 17; fi
    wait_for "$covers" 40 || { fail "full screen gives $(outer_geometry)"; return 1; }
    xdotool windowfocus "$window" 2>/dev/null; sleep 0.3
    xdotool key Escape
    back=$(($(now_us) + 10000000))
    # No pause: the drag must begin as soon as the window is back.
    while geometry=$(outer_geometry); seen=$(now_us); [ "$geometry" != "$before" ]; do
        if [ "$seen" -gt "$back" ]; then
            if [ $escapes = 1 ] && eval "$covers"; then
                escapes=2
                xdotool windowfocus "$window" 2>/dev/null; sleep 0.3
                xdotool key Escape
                back=$(($(now_us) + 10000000)); continue
            fi
            fail "leaving full screen gives $geometry, not $before"; return 1
        fi
    done
    dragged "$((($(now_us) - seen) / 1000)) ms after it left full screen" "$to" "$geometry"
}

# Grows the window from 100 % to 150 % through the settings call-out from near the
# bottom-right corner ("left,top"), where the application moves it to keep it on the
# screen, and as soon as it has, drags it to the place. The button going down on the
# title bar closes the call-out, and the drag goes on. The call-out may open later than
# the click meant for it on a busy machine: it is tried three times.
drag_after_zoom() {
    local near="$1" to="$2" grown="" seen start x y w h
    xdotool windowmove "$window" "${near%,*}" "${near#*,}"
    wait_for "[ \"\$(place)\" = '$near' ]" 40 \
        || { fail "the window could not be placed at $near for the zoom: it stands at $(place)"; return 1; }
    settled
    for _ in 1 2 3; do
        click_editor 1017 17; sleep 1.5
        click_editor 935 214
        start=$(now_us)
        # No pause: the drag must begin within a few tenths of a second of the
        # application's move.
        while :; do
            read -r x y w h <<< "$(outer_geometry)"
            seen=$(now_us)
            [ "$w" = 1562 ] && [ -z "$grown" ] && grown=$seen
            [ -n "$grown" ] && [ "$x,$y" != "$near" ] && break
            [ -n "$grown" ] && [ $((seen - grown)) -gt 1000000 ] && break
            [ -z "$grown" ] && [ $((seen - start)) -gt 5000000 ] && break
        done
        [ -n "$grown" ] && break
        xdotool key Escape; sleep 0.5
    done
    if [ -z "$grown" ] || [ "$x,$y" = "$near" ]; then
        fail "150 % from $near gave ${w}x${h} at $x,$y: the application did not move the window"
        xdotool key Escape; sleep 0.5
        return 1
    fi
    dragged "$((($(now_us) - seen) / 1000)) ms after 150 % moved it from $near to $x,$y" "$to" "$x $y $w $h"
}

# Ends the busy loops, the application and the window manager and exits: failed where
# any check failed.
loops=()
finish() {
    [ ${#loops[@]} = 0 ] || kill "${loops[@]}" 2>/dev/null
    [ -n "$pid" ] && { kill $pid 2>/dev/null; wait $pid 2>/dev/null; }
    [ "$WM" != none ] && stop_wm
    exit $((failures > 0))
}

SCREEN=1920x1080
pid=""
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
[ -n "$window" ] || { fail "no window appeared"; finish; }
settled || fail "the window never settled: $(outer_geometry)"
# Clear of the window manager's answers to the window's opening.
sleep 1
opening=$(place)
if [ "$WM" = i3 ] && ! i3_floats; then fail "i3 tiles the window"; finish; fi
echo "$WM: opened $(client_size | tr ' ' x) at $opening"

dragged "to A" 200,100
dragged "to B" 600,300
dragged "back to A" 200,100
# The window 1042x643 at 100 %: past the screen's right and bottom edges by 642 and 393 px,
# over IceWM's taskbar; then past its left edge by 300 px.
dragged "partly off the screen, over the taskbar" 1520,830
still_there_when_another_window_opens 1520,830
dragged "partly off the left edge" -300,200
dragged "back to where it opened" "$opening"

# A busy machine, in ten steps a drag: the application hears each step late.
for _ in 1 2 3 4 5 6 7 8; do sh -c 'while :; do :; done' & loops+=($!); done
steps=10
dragged "busy: to B" 600,300
dragged "busy: partly off the screen" 1520,830
dragged "busy: back to where it opened" "$opening"
kill "${loops[@]}" 2>/dev/null; loops=()
steps=8

drag_after_full_screen 300,200

# At 100 % (1042x643) the window fits the work area near the corner; at 150 % (1562x936)
# it would run past its right and bottom edges.
drag_after_zoom 850,400 100,40


finish
DRAGS
chmod +x "$scratch/drags.sh"

# Busy loops asked for, stopped by their process ids when the test ends.
busy=()
for _ in $(seq 1 "${SMOKE_LOAD:-0}"); do sh -c 'while :; do :; done' & busy+=($!); done
trap '[ ${#busy[@]} = 0 ] || kill "${busy[@]}" 2>/dev/null; rm -rf "$scratch"' EXIT

LIB="$lib" APP="$app" SHOTS="$shots" WM="$wm" SCRATCH="$scratch" APP_HOME="$HOME" \
    with_virtual_display 1920x1080 "$scratch/drags.sh"
