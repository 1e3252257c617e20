#!/usr/bin/env bash
# The desktop's file chooser (zenity) takes the keys typed into it. The preset menu's
# "Export preset..." is clicked four times in a program started once, on a new home folder;
# each time zenity shows, a name is typed and Return: at once, after a pause of 1.5 s, and
# both again after a click into its name field (then Ctrl+A, as a user replaces the name
# there). Each name must be written as a preset into the presets folder. Under i3 the
# window manager's focus for zenity was refused by the X server after the program had taken
# the focus back as the menu closed: zenity showed as focused while the keys went to the
# main window, from the second chooser on and whatever was clicked.
# Each window manager named (i3 and openbox by default; metacity, icewm and fluxbox too) runs
# on a 1920x1080 virtual display of its own, side by side. SMOKE_LOAD=N runs N busy loops
# beside it; ROUNDS=N opens the four choosers N times (1 by default). Screenshots of a failure
# go to the folder given as the second argument.
# Usage: desktop-chooser-keys.sh APP SCREENSHOT-FOLDER [i3|openbox|metacity|icewm|fluxbox ...]
set -u
app="$1"
shots="$2"
shift 2
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/lib.sh"
need_tools zenity Xvfb xdotool xwininfo xprop xdpyinfo wmctrl import
mkdir -p "$shots"
choose_window_managers "icewm metacity fluxbox openbox i3" "i3 openbox" "$@"

scratch_home
start_smoke_load

cat > "$scratch/choosers.sh" <<'CHOOSERS'
#!/usr/bin/env bash
set -u
. "$LIB"
. "$WMLIB"
own_home "$WM"
failures=0
pid=""
fail() { echo "$WM: $1"; tail -5 "$SCRATCH/app.log"; import -window root "$SHOTS/desktop-chooser-keys-$WM-failure.png"; [ -n "$pid" ] && kill $pid 2>/dev/null; exit 1; }
open_window_manager_if_any 1920x1080
presets="$XDG_CONFIG_HOME/Morrowgate/Halvorne/Presets"

shown="xdotool search --onlyvisible --name '^Export preset'"
open_app_window
sleep 3

# Usage: export_as NAME PAUSE CLICK (CLICK: 1 clicks into the name field first)
export_as() {
    local name="$1" pause="$2" click="$3" chooser x y w h
    click_preset_menu_item "$EXPORT_FROM_BOTTOM" || fail "the preset menu did not open"
    wait_for "$shown" 80 || fail "zenity did not show for \"Export preset...\""
    chooser=$(eval "$shown" | head -1)
    if [ "$click" = 1 ]; then
        # The name field runs along the top of zenity's window.
        read -r x y w h <<< "$(geometry_of "$chooser")"
        xdotool mousemove $((x + w / 2)) $((y + 26)); sleep 0.2; xdotool click 1
        xdotool key ctrl+a
    fi
    sleep "$pause"
    xdotool type --delay 30 "$name"; xdotool key Return
    if ! wait_for "[ -f '$presets/$name.halvorne' ]" 40; then
        failures=$((failures + 1))
        echo "$WM: \"$name\" typed into zenity $([ "$click" = 1 ] && echo "after a click into it, ")$([ "$pause" = 0 ] && echo "at once" || echo "after $pause s") was not written (focus: $(xdotool getwindowfocus getwindowname 2>/dev/null), zenity $chooser)"
        import -window root "$SHOTS/desktop-chooser-keys-$WM-$failures.png"
    fi
    # A chooser the keys never reached is closed as the window manager closes it.
    wait_for "! $shown" 8 || wmctrl -i -c "$chooser"
    wait_for "! $shown" 40 || fail "zenity could not be closed"
    sleep 0.5
}

for round in $(seq 1 "$ROUNDS"); do
    export_as "Take ${round}a" 0 0
    export_as "Take ${round}b" 1.5 0
    export_as "Take ${round}c" 0 1
    export_as "Take ${round}d" 1.5 1
done

kill $pid 2>/dev/null; wait $pid 2>/dev/null
[ -n "${wm_pid:-}" ] && stop_wm
echo "$WM: zenity took $((4 * ROUNDS - failures)) of $((4 * ROUNDS)) names typed, at once and after a pause, with and without a click into it"
exit $((failures > 0))
CHOOSERS
chmod +x "$scratch/choosers.sh"

run_side_by_side "$scratch/choosers.sh" "$scratch" WM "${runnable[*]}" \
    APP="$(realpath "$app")" SHOTS="$(realpath "$shots")" SCRATCH="$scratch" EXPORT_FROM_BOTTOM="${EXPORT_FROM_BOTTOM:-29}" ROUNDS="${ROUNDS:-1}"
