#!/usr/bin/env bash
# The real window keeps every move the user or another program makes: to any place, at any
# moment, by any means, back to a place it had before too. Once, under a window manager
# (IceWM, Metacity, Fluxbox or i3) or under none, on a 1920x1080 virtual display, the
# window opened at 100 % is moved
# The window must open in the middle of the work area. Then it is moved
#  - with xdotool to A, to B, back to A and back to where it opened;
#  - to C, elsewhere, and to C again;
#  - by the window manager's keyboard move (Metacity, IceWM) left and back right, and by
#    an Alt+drag back to where it opened (Fluxbox);
#  - within half a second after the application moved the window itself, to keep it on
#    the screen as it grew from 100 % to 150 % near the bottom-right corner: with xdotool,
#    with wmctrl, and under i3 with i3-msg.
# After each move the window must reach the place the move puts it at and still be there
# 3 s later. A place is that of the window with any frame the window manager draws; none
# of these draws one (the window has its own title bar), so every means of moving puts
# the window exactly at the place it names.
# Screenshots of a failure go to the folder given as the second argument. SMOKE_LOAD=N
# runs N busy loops beside it, to try it on a busy machine.
# Usage: window-user-moves.sh APP SCREENSHOT-FOLDER none|icewm|metacity|fluxbox|i3
set -u
app="$1"
shots="$2"
wm="$3"
lib="$(dirname "$0")/lib.sh"
. "$lib"
case "$wm" in
    none) ;;
    icewm|metacity|fluxbox) need_tools wmctrl "$wm" ;;
    i3) need_tools wmctrl i3 i3-msg i3bar ;;
    *) echo "no such window manager here: $wm"; exit 2 ;;
esac
need_tools Xvfb xdotool xwininfo xprop xdpyinfo import
mkdir -p "$shots"

scratch_home
window_settings 100 0

cat > "$scratch/moves.sh" <<'MOVES'
#!/usr/bin/env bash
set -u
. "$LIB"
failures=0
fail() {
    failures=$((failures + 1))
    echo "$WM: $1"
    import -window root "$SHOTS/user-moves-$WM-failure-$failures.png" 2>/dev/null
}
. "$(dirname "$LIB")/wm-lib.sh"

# The window's place: "left,top".
place() { local x y w h; read -r x y w h <<< "$(outer_geometry)"; echo "$x,$y"; }

# Runs the command after the move's name and the place ("left,top") it puts the window
# at: the window must get there and still be there 3 s later.
moved() {
    local what="$1" to="$2" from now
    shift 2
    from=$(place)
    "$@"
    if ! wait_for "[ \"\$(place)\" = '$to' ]" 12; then
        now=$(place)
        if [ "$now" = "$from" ]; then fail "$what: moved from $from to $to: never seen there, it stays at $from"
        else fail "$what: moved from $from to $to: never seen there, it is at $now"; fi
        return 1
    fi
    sleep 3
    now=$(place)
    [ "$now" = "$to" ] || { fail "$what: moved from $from to $to: it got there, 3 s later it is at $now"; return 1; }
    echo "$WM: $what: from $from to $to, still there 3 s later"
}
# The same for a move whose end the window manager chooses (a keyboard move): the place
# the window first reaches away from where it was.
moved_somewhere() {
    local what="$1" from to now
    shift
    from=$(place)
    "$@"
    if ! wait_for "[ \"\$(place)\" != '$from' ]" 12; then
        fail "$what: it never left $from"
        return 1
    fi
    to=$(place)
    sleep 3
    now=$(place)
    [ "$now" = "$to" ] || { fail "$what: moved from $from to $to: 3 s later it is at $now"; return 1; }
    echo "$WM: $what: from $from to $to, still there 3 s later"
}

xdotool_to() { xdotool windowmove "$window" "${1%,*}" "${1#*,}"; }
wmctrl_to() { wmctrl -i -r "$window" -e "0,${1%,*},${1#*,},-1,-1"; }
i3_to() { i3-msg -q "[id=$window] move position ${1%,*} px ${1#*,} px"; }
# Microseconds since the epoch, whatever the locale's decimal sign.
now_us() { echo "${EPOCHREALTIME//[.,]/}"; }

# The window manager's keyboard move: Alt+F7, the arrow key three times, Return.
keyboard_move() {
    xdotool windowactivate --sync "$window" 2>/dev/null; sleep 0.3
    xdotool key alt+F7; sleep 0.3
    for _ in 1 2 3; do xdotool key "$1"; sleep 0.15; done
    xdotool key Return
}
# Drags the window with Alt and the left button held, in ten steps, to put it at the place.
alt_drag_to() {
    local x y w h px py dx dy i
    read -r x y w h <<< "$(outer_geometry)"
    px=$((x + w / 2)); py=$((y + h / 2)); dx=$((${1%,*} - x)); dy=$((${1#*,} - y))
    xdotool mousemove $px $py; sleep 0.2
    xdotool keydown alt mousedown 1; sleep 0.2
    for i in $(seq 1 10); do xdotool mousemove $((px + dx * i / 10)) $((py + dy * i / 10)); sleep 0.05; done
    xdotool mouseup 1 keyup alt
}

# Grows the window from 100 % to 150 % through the settings call-out from near the
# bottom-right corner, where the application moves it to keep it on the screen, and as
# soon as it has, moves it to the given place by the given means: a name for the reports
# and the function that makes the move ("xdotool" xdotool_to ...).
# The call-out may open later than the click meant for it on a busy machine: it is
# tried three times.
move_after_zoom() {
    local name="$1" means="$2" near="$3" to="$4" grown="" seen start x y w h
    if [ "$(client_size)" != "1042 643" ]; then
        choose_zoom 840 1042 || { fail "100 % gave $(client_size)"; return 1; }
    fi
    moved "placed near the bottom-right for the zoom" "$near" xdotool_to "$near" || return 1
    for _ in 1 2 3; do
        click_editor 1017 17; sleep 1.5
        click_editor 935 214
        start=$(now_us)
        # No pause: the move must come within half a second of the application's.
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
    moved "$name $((($(now_us) - seen) / 1000)) ms after 150 % moved the window" "$to" "$means" "$to"
    xdotool windowfocus "$window" 2>/dev/null; sleep 0.3
    xdotool key Escape; sleep 0.5
}

# Ends the application and the window manager and exits: failed where any check failed.
finish() {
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
if [ "$WM" = i3 ] && ! i3_floats; then fail "i3 tiles the window"; finish; fi
# Clear of the window manager's answers to the window's opening.
sleep 1
opening=$(place)
echo "$WM: opened $(client_size | tr ' ' x) at $opening"
# A window that fits opens in the middle of the work area (the display less its panels).
read -r ax ay aw ah <<< "$(work_area)"
read -r x y w h <<< "$(outer_geometry)"
gaps="$((x - ax)) $((ax + aw - x - w)) $((y - ay)) $((ay + ah - y - h))"
read -r left right above below <<< "$gaps"
skew=$((left - right)); drop=$((above - below))
[ ${skew#-} -le 1 ] && [ ${drop#-} -le 1 ] \
    || fail "opened at $opening, not centred in the work area ${aw}x${ah} at $ax,$ay (gaps left, right, above, below: $gaps)"

moved "xdotool to A" 200,100 xdotool_to 200,100
moved "xdotool to B" 600,300 xdotool_to 600,300
moved "xdotool back to A" 200,100 xdotool_to 200,100
moved "xdotool back to where it opened" "$opening" xdotool_to "$opening"

moved "xdotool to C" 300,250 xdotool_to 300,250
# Under no window manager, wmctrl has no one to ask.
other=wmctrl; [ "$WM" = none ] && other=xdotool
moved "$other to D" 500,150 ${other}_to 500,150
moved "xdotool to C again" 300,250 xdotool_to 300,250

case "$WM" in
    metacity|icewm)
        start=$(place)
        moved_somewhere "keyboard move left" keyboard_move Left
        moved "keyboard move back right" "$start" keyboard_move Right
        ;;
    fluxbox) moved "Alt+drag back to where it opened" "$opening" alt_drag_to "$opening" ;;
esac

# At 100 % (1042x643) the window fits the work area at each place near the corner; at
# 150 % (1562x936) it would run past its right and bottom edges.
move_after_zoom xdotool xdotool_to 850,400 100,40
[ "$WM" != none ] && move_after_zoom wmctrl wmctrl_to 860,390 120,50
[ "$WM" = i3 ] && move_after_zoom i3-msg i3_to 870,380 140,60

finish
MOVES
chmod +x "$scratch/moves.sh"

# Busy loops asked for, stopped by their process ids when the test ends.
busy=()
for _ in $(seq 1 "${SMOKE_LOAD:-0}"); do sh -c 'while :; do :; done' & busy+=($!); done
trap '[ ${#busy[@]} = 0 ] || kill "${busy[@]}" 2>/dev/null; rm -rf "$scratch"' EXIT

LIB="$lib" APP="$app" SHOTS="$shots" WM="$wm" SCRATCH="$scratch" APP_HOME="$HOME" \
    with_virtual_display 1920x1080 "$scratch/moves.sh"
