#!/usr/bin/env bash
# The first key after the user comes back from another program reaches the window's
# shortcuts. The application is started, another program's window (FocusTakingClient.c,
# which takes the keyboard focus when clicked, as programs do) is clicked, then the
# application's background (left of the IR slot), and `2` is typed at once: register B must
# light. Then the same with `1` and register A, three rounds in all. Without a window manager
# (and under Fluxbox) the click reached the window before the X focus did, and the focus
# that came after it went to the window itself, whose keys no control hears.
# Each window manager named (none and fluxbox by default; metacity, icewm, openbox, i3 too)
# runs on a 1920x1080 virtual display of its own, side by side. SMOKE_LOAD=N runs N busy
# loops beside it. Screenshots of a failure go to the folder given as the second argument.
# Usage: keys-after-another-program.sh APP SCREENSHOT-FOLDER [none|fluxbox|metacity|icewm|openbox|i3 ...]
set -u
app="$1"
shots="$2"
shift 2
here="$(dirname "$0")"
. "$here/lib.sh"
need_tools cc Xvfb xdotool xwininfo xprop xdpyinfo import
echo '#include <X11/Xlib.h>' | cc -E - > /dev/null 2>&1 || { echo "the X11 headers are not installed (libx11-dev)"; exit 77; }
mkdir -p "$shots"
choose_window_managers "none icewm metacity fluxbox openbox i3" "none fluxbox" "$@"

scratch_home
start_smoke_load
cc -O1 -o "$scratch/FocusTakingClient" "$here/FocusTakingClient.c" -lX11 || { echo "the other program did not build"; exit 1; }

cat > "$scratch/rounds.sh" <<'ROUNDS'
#!/usr/bin/env bash
set -u
. "$LIB"
. "$WMLIB"
own_home "$WM"
pid=""
other=""
fail() { echo "$WM: $1"; import -window root "$SHOTS/keys-after-another-program-$WM-failure.png"; kill $pid $other 2>/dev/null; exit 1; }
open_window_manager_if_any 1920x1080

open_app_window
sleep 3
[ "$(client_size | cut -d' ' -f1)" = 1042 ] || fail "the window did not open at 100 % ($(client_size))"

# The other program's window, away from the application's, in the screen's lower right.
"$CLIENT" "Another program" 1560 780 &
other=$!
wait_for "xdotool search --onlyvisible --name '^Another program\$'" 40 || fail "the other program's window did not show"
sleep 1
other_window=$(xdotool search --onlyvisible --name '^Another program$' | head -1)

# The register whose cell has the lit frame: the cells start 270 px into the header row,
# 26 px apart.
active_register() {
    local lit letters=ABCD X Y WIDTH HEIGHT WINDOW SCREEN
    eval "$(xdotool getwindowgeometry --shell "$window")"
    lit=$(import -window root -crop 110x1+$((X + 260))+$((Y + 74)) -depth 8 txt:- | awk -F'[,:]' '/#9778FF/ {print $1; exit}')
    [ -n "$lit" ] && echo "${letters:$(((lit + 3) / 26)):1}"
}

failures=0
[ "$(active_register)" = A ] || fail "register A is not lit at the start"
for round in 1 2 3; do
    if [ $((round % 2)) = 1 ]; then key=2; expected=B; else key=1; expected=A; fi
    eval "$(xdotool getwindowgeometry --shell "$other_window" | sed -n 's/^[XYWH][A-Z]*=/OTHER_&/p')"
    xdotool mousemove $((OTHER_X + OTHER_WIDTH / 2)) $((OTHER_Y + OTHER_HEIGHT / 2)); sleep 0.2; xdotool click 1
    wait_for "[ \"\$(xdotool getwindowfocus)\" = $other_window ]" 20 || fail "the other program did not take the focus"
    sleep 0.5
    # The left column's background, between the input fader and the IR slot; the key right after.
    click_editor 56 200
    xdotool key "$key"
    if ! wait_for "[ \"\$(active_register)\" = $expected ]" 12; then
        failures=$((failures + 1))
        echo "$WM: round $round: $key typed after coming back: register $(active_register) lit, not $expected"
        import -window root "$SHOTS/keys-after-another-program-$WM-$round.png"
        # The next round starts from the register it expects.
        click_editor 56 200; sleep 0.3; xdotool key "$key"; sleep 0.5
    fi
done

kill $pid $other 2>/dev/null; wait $pid 2>/dev/null
[ -n "${wm_pid:-}" ] && stop_wm
[ $failures = 0 ] && echo "$WM: the first key after coming back reached the window's shortcuts, 3 rounds of 3"
exit $((failures > 0))
ROUNDS
chmod +x "$scratch/rounds.sh"

run_side_by_side "$scratch/rounds.sh" "$scratch" WM "${runnable[*]}" \
    APP="$app" SHOTS="$shots" SCRATCH="$scratch" CLIENT="$scratch/FocusTakingClient"
