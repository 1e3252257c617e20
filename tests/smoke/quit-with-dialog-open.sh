#!/usr/bin/env bash
# The application quits cleanly with the framework's audio settings dialog open, each way a
# user or the desktop ends it: the main window's close button (refused while the dialog is
# up, then after the dialog is closed), the window manager's close of the main window (as a
# taskbar's Close or a logout does), Ctrl+C (SIGINT) and SIGTERM. Each way runs under
# valgrind on a virtual display of its own, side by side, under IceWM or Openbox: the
# application must exit with status 0, valgrind must find no invalid read or write (a
# dialog deleted after the audio device manager writes into it as its device selector stops
# listening), and the user's state must be in the saved settings. Uninitialised-value checks
# are off: they are slow and only the X libraries' noise shows there. A sanitized build runs
# without valgrind and checks itself. SMOKE_LOAD=N runs N busy loops beside it.
# Screenshots of a failure go to the folder given as the second argument.
# Usage: quit-with-dialog-open.sh APP SCREENSHOT-FOLDER [WAY...]
set -u
app="$1"
shots="$2"
shift 2
ways=("$@")
[ ${#ways[@]} -gt 0 ] || ways=(close-button wm-close sigint sigterm)
lib="$(dirname "$0")/lib.sh"
. "$lib"
need_tools Xvfb xdotool xwininfo xprop wmctrl icewm openbox valgrind import
mkdir -p "$shots"
scratch_home

cat > "$scratch/quit.sh" <<'QUIT'
#!/usr/bin/env bash
set -u
. "$LIB"
way="$1"
wm="$2"
export HOME="$SCRATCH" XDG_CONFIG_HOME="$SCRATCH/.config"
mkdir -p "$XDG_CONFIG_HOME"
pid=""
wm_pid=""
fail() {
    echo "$way ($wm): $1"
    import -window root "$SHOTS/quit-$way-failure.png" 2>/dev/null
    [ -n "$pid" ] && kill -9 $pid 2>/dev/null
    [ -n "$wm_pid" ] && kill $wm_pid 2>/dev/null
    [ -f "$SCRATCH/valgrind.log" ] && tail -40 "$SCRATCH/valgrind.log" | sed "s/^/$way: /"
    [ -f "$SCRATCH/app.log" ] && tail -20 "$SCRATCH/app.log" | sed "s/^/$way app: /"
    exit 1
}
step() { echo "$way ($wm) +$((SECONDS - started)) s: $1"; }
started=$SECONDS

case "$wm" in
    icewm) icewm > "$SCRATCH/wm.log" 2>&1 & ;;
    openbox) openbox --sm-disable > "$SCRATCH/wm.log" 2>&1 & ;;
esac
wm_pid=$!
wait_for "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'" 120 || fail "$wm did not start"

# No JACK server is started for the application: it would only slow the start down. A
# sanitized build checks itself: valgrind cannot run it.
checker=(valgrind --error-exitcode=99 --undef-value-errors=no --leak-check=no --log-file="$SCRATCH/valgrind.log")
ldd "$APP" | grep -q libasan && checker=()
JACK_NO_START_SERVER=1 "${checker[@]}" "$APP" > "$SCRATCH/app.log" 2>&1 &
pid=$!
window=""
wait_for "window=\$(xdotool search --onlyvisible --name '^Morrowgate Halvorne\$' | head -1); [ -n \"\$window\" ]" 400 \
    || fail "no window appeared in 100 s"
step "the window is up"
sleep 2
eval "$(xdotool getwindowgeometry --shell "$window")"
click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; }

# Options, then its first item. On a busy machine a click can come before the menu is up,
# and a menu that finds no window of the program focused closes itself: all of it is tried
# again.
dialog=""
dialog_shown="dialog=\$(xdotool search --onlyvisible --name '^Audio/MIDI Settings\$' | head -1); [ -n \"\$dialog\" ]"
for _ in 1 2 3 4 5; do
    eval "$dialog_shown" && break
    click 38 13
    menu=""
    wait_for "menu=\$(xdotool search --onlyvisible --name '^menu\$' | head -1); [ -n \"\$menu\" ]" 60 || continue
    sleep 1
    place=$(xdotool getwindowgeometry --shell --prefix MENU_ "$menu" 2>/dev/null) || continue
    eval "$place"
    xdotool mousemove $((MENU_X + 40)) $((MENU_Y + 12)); sleep 0.5; xdotool click 1
    wait_for "$dialog_shown" 160 && break
    xdotool search --onlyvisible --name '^menu$' > /dev/null 2>&1 && xdotool key Escape
done
[ -n "$dialog" ] || fail "the audio settings dialog did not open"
step "the audio settings dialog is up"
sleep 2

case "$way" in
    close-button)
        # Refused while the dialog is up: the dialog comes to the front and stays.
        click $((WIDTH - 14)) 13
        sleep 4
        kill -0 $pid 2>/dev/null || fail "the close button quit past the open dialog"
        xdotool search --onlyvisible --name '^Audio/MIDI Settings$' > /dev/null || fail "the dialog went on the main window's close button"
        wmctrl -i -c "$dialog"
        wait_for "! xdotool search --onlyvisible --name '^Audio/MIDI Settings\$'" 80 || fail "the dialog did not close"
        sleep 1
        click $((WIDTH - 14)) 13 ;;
    wm-close) wmctrl -i -c "$window" ;;
    sigint) kill -INT $pid ;;
    sigterm) kill -TERM $pid ;;
esac
step "asked to quit"
wait_for "! kill -0 $pid" 240 || fail "the application did not quit within 60 s"
wait $pid
status=$?
pid=""
step "quit with status $status"
kill $wm_pid 2>/dev/null; wait $wm_pid 2>/dev/null; wm_pid=""

errors=$(cat "$SCRATCH/valgrind.log" 2>/dev/null | grep -E 'Invalid (read|write|free)|freed|ERROR SUMMARY: [1-9]')
[ -z "$errors" ] || fail "valgrind found errors (status $status):$(grep -oE 'Invalid (read|write|free)[a-z ]*[0-9]*' "$SCRATCH/valgrind.log" | sort | uniq -c | tr -s ' \n' ' ')
$(grep -m1 -A8 'Invalid' "$SCRATCH/valgrind.log")"
grep -q 'ERROR: AddressSanitizer' "$SCRATCH/app.log" && fail "$(grep -m1 -A12 'ERROR: AddressSanitizer' "$SCRATCH/app.log")"
[ "$status" = 0 ] || fail "the application exited with status $status"
settings="$HOME/.config/Halvorne.settings"
grep -q 'name="filterState"' "$settings" 2>/dev/null || fail "the user's state was not saved in $settings"
echo "$way ($wm): quit cleanly, state saved, no invalid memory access"
QUIT
chmod +x "$scratch/quit.sh"

busy=()
for _ in $(seq 1 "${SMOKE_LOAD:-0}"); do sh -c 'while :; do :; done' & busy+=($!); done

# The ways side by side, half under IceWM and half under Openbox.
pids=()
index=0
for way in "${ways[@]}"; do
    wm=icewm; [ $((index % 2)) = 1 ] && wm=openbox
    mkdir -p "$scratch/$way"
    LIB="$lib" APP="$app" SHOTS="$shots" SCRATCH="$scratch/$way" \
        with_virtual_display 1366x768 "$scratch/quit.sh" "$way" "$wm" > "$scratch/$way.log" 2>&1 &
    pids+=($!)
    index=$((index + 1))
done
failed=0
for i in "${!pids[@]}"; do
    wait "${pids[$i]}" || failed=1
    cat "$scratch/${ways[$i]}.log"
done
[ ${#busy[@]} -gt 0 ] && kill "${busy[@]}"
exit $failed
