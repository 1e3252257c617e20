#!/usr/bin/env bash
# Types into every file chooser of the program as a user does: a click on what opens it,
# then the keys at once, with no click into its name field, and zenity and kdialog hidden
# from the application so that export and import show the program's own chooser too.
# - The IR chooser, opened from a folder holding Other.wav and Room.wav: "Room.wav" and
#   Return must load Room.wav into the slot (read from the state saved on quitting), not the
#   folder's first IR.
# - The IR chooser again: a click on Other.wav in its list, then "Room.wav" and Return must
#   load Room.wav: the name clicked is typed over, not added to.
# - On a new home folder (no presets folder yet): "Take 1" and Return in the export chooser
#   must write "Take 1.halvorne" into the presets folder, and "Mr. Crunch" then
#   "Mr. Crunch.halvorne"; "Imported.halvorne" and Return in the import chooser must load
#   that preset.
# - The IR chooser closes on Escape typed as it shows, on the window manager's close request
#   (wmctrl -c) and on Alt+F4, and Escape still closes the next one after Alt+F4.
# Each window manager named (none, metacity and icewm by default) runs on a 1920x1080
# virtual display of its own, side by side. SMOKE_LOAD=N runs N busy loops beside it.
# Screenshots of a failure go to the folder given as the second argument.
# Usage: file-choosers.sh APP SCREENSHOT-FOLDER [none|metacity|icewm|openbox|fluxbox|i3 ...]
set -u
app="$1"
shots="$2"
shift 2
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/lib.sh"
need_tools Xvfb xdotool xwininfo xprop xdpyinfo wmctrl import python3
mkdir -p "$shots"
choose_window_managers "none icewm metacity fluxbox openbox i3" "none metacity icewm" "$@"

scratch_home
start_smoke_load
hide_desktop_choosers "$scratch/bin"
# Other.wav sorts first, so a chooser that returns the folder loads it.
write_test_irs "$scratch/irs" Other.wav Room.wav

cat > "$scratch/cases.sh" <<'CASES'
#!/usr/bin/env bash
set -u
. "$LIB"
. "$WMLIB"
own_home "$WM"
failures=0
pid=""
fail() { echo "$WM: $1"; tail -5 "$SCRATCH/app.log"; import -window root "$SHOTS/file-choosers-$WM-failure.png"; [ -n "$pid" ] && kill $pid 2>/dev/null; exit 1; }
miss() {
    failures=$((failures + 1))
    echo "$WM: $1"
    import -window root "$SHOTS/file-choosers-$WM-$failures.png"
}
open_window_manager_if_any 1920x1080

shown() { echo "xdotool search --onlyvisible --name '^$1'"; }
chooser_id() { xdotool search --onlyvisible --name "^$1" 2>/dev/null | head -1; }
# Closes a chooser a case left open: Escape, then its Cancel button.
close_left_open() {
    local title="$1" id X Y WIDTH HEIGHT WINDOW SCREEN
    wait_for "! $(shown "$title")" 1 && return 0
    xdotool key Escape
    wait_for "! $(shown "$title")" 8 && return 0
    id=$(chooser_id "$title")
    eval "$(xdotool getwindowgeometry --shell "$id")"
    xdotool mousemove $((X + WIDTH - 148)) $((Y + HEIGHT - 24)); sleep 0.2; xdotool click 1
    wait_for "! $(shown "$title")" 20 || fail "the chooser \"$title\" could not be closed"
}
start_app() {
    cd "$IRS"
    PATH="$NO_CHOOSERS" open_app_window
    sleep 3
}
# Quits as a signal does, which saves the state, and prints the state's text.
quit_and_read_state() {
    kill -TERM $pid
    wait_for "! kill -0 $pid" 60 || fail "the application did not quit on SIGTERM"
    wait $pid 2>/dev/null
    saved_state
}
open_ir_chooser() {
    local _
    for _ in 1 2 3; do
        click_editor 885 71
        wait_for "$(shown 'Select an IR')" 20 && return 0
    done
    fail "the IR chooser did not open"
}
open_menu_item() { click_preset_menu_item "$1" || fail "the preset menu did not open"; }
# Clicks a row of the chooser's list, counted from 0 at its top, below its folder box.
click_row() {
    local id X Y WIDTH HEIGHT WINDOW SCREEN
    id=$(chooser_id "$1")
    eval "$(xdotool getwindowgeometry --shell "$id")"
    xdotool mousemove $((X + 100)) $((Y + LIST_TOP + 11 + 22 * $2)); sleep 0.2; xdotool click 1; sleep 0.3
}

# The IR typed as the chooser shows.
rm -rf "$XDG_CONFIG_HOME"; mkdir -p "$XDG_CONFIG_HOME"
start_app
open_ir_chooser
xdotool type --delay 30 "Room.wav"; xdotool key Return
wait_for "! $(shown 'Select an IR')" 40 || miss "the IR chooser stayed open after \"Room.wav\" and Return"
close_left_open "Select an IR"
sleep 1
state=$(quit_and_read_state)
loaded=$(printf '%s\n' "$state" | awk '/^\[.*slotA\]/ {on = 1; next} /^\[/ {on = 0} on && /^path = / {sub(/^path = /, ""); print; exit}')
[[ $loaded == *'/Room.wav"' ]] || miss "\"Room.wav\" typed into the IR chooser: the slot loaded ${loaded:-no file from a folder}"

# A file clicked in the list, then another name typed over it.
rm -rf "$XDG_CONFIG_HOME"; mkdir -p "$XDG_CONFIG_HOME"
start_app
open_ir_chooser
sleep 0.5
click_row "Select an IR" 0
xdotool type --delay 30 "Room.wav"; xdotool key Return
wait_for "! $(shown 'Select an IR')" 40 || miss "the IR chooser stayed open after a click on Other.wav, \"Room.wav\" and Return"
close_left_open "Select an IR"
sleep 1
state=$(quit_and_read_state)
loaded=$(printf '%s\n' "$state" | awk '/^\[.*slotA\]/ {on = 1; next} /^\[/ {on = 0} on && /^path = / {sub(/^path = /, ""); print; exit}')
[[ $loaded == *'/Room.wav"' ]] || miss "a click on Other.wav, then \"Room.wav\" typed into the IR chooser: the slot loaded ${loaded:-no file}"

# A new home folder again: the choosers that cancel, then export and import.
rm -rf "$XDG_CONFIG_HOME"; mkdir -p "$XDG_CONFIG_HOME"
presets="$XDG_CONFIG_HOME/Morrowgate/Halvorne/Presets"
start_app

open_ir_chooser
xdotool key Escape
wait_for "! $(shown 'Select an IR')" 20 || miss "the IR chooser did not close on Escape typed as it showed"
close_left_open "Select an IR"

if [ "$WM" != none ]; then
    open_ir_chooser; sleep 0.5
    wmctrl -i -c "$(chooser_id 'Select an IR')"
    wait_for "! $(shown 'Select an IR')" 20 || miss "the IR chooser did not close on the window manager's close (wmctrl -c)"
    close_left_open "Select an IR"

    # i3 binds no Alt+F4 of its own.
    if [ "$WM" != i3 ]; then
        open_ir_chooser; sleep 0.5
        xdotool key alt+F4
        wait_for "! $(shown 'Select an IR')" 20 || miss "the IR chooser did not close on Alt+F4"
        open_ir_chooser; sleep 0.5
        xdotool key Escape
        wait_for "! $(shown 'Select an IR')" 20 || miss "after Alt+F4, the next IR chooser did not close on Escape"
        close_left_open "Select an IR"
    fi
fi

[ -e "$presets" ] && fail "the presets folder exists before any save"
open_menu_item "$EXPORT_FROM_BOTTOM"
wait_for "$(shown 'Export preset')" 40 || fail "the export chooser did not open"
xdotool type --delay 30 "Take 1"; xdotool key Return
if ! wait_for "[ -f '$presets/Take 1.halvorne' ]" 40; then
    miss "\"Take 1\" typed into the export chooser on a new home folder was not written: $([ -d "$presets" ] && { ls "$presets" | tr '\n' ' '; } || echo "no presets folder")"
    wait_for "$(shown 'Preset not exported')" 1 && { xdotool key Escape; sleep 0.5; }
fi
close_left_open "Export preset"

# A name with a dot in it is the name written.
open_menu_item "$EXPORT_FROM_BOTTOM"
wait_for "$(shown 'Export preset')" 40 || fail "the export chooser did not open"
xdotool type --delay 30 "Mr. Crunch"; xdotool key Return
if ! wait_for "[ -f '$presets/Mr. Crunch.halvorne' ]" 40; then
    miss "\"Mr. Crunch\" typed into the export chooser was not written as \"Mr. Crunch.halvorne\": $(ls "$presets" | tr '\n' ' ')"
    wait_for "$(shown 'Preset not exported')" 1 && { xdotool key Escape; sleep 0.5; }
fi
close_left_open "Export preset"

mkdir -p "$presets"
sed 's/^name = .*/name = "Imported Chime"/' "$PRESET" > "$presets/Imported.halvorne"
open_menu_item "$IMPORT_FROM_BOTTOM"
wait_for "$(shown 'Import preset')" 40 || fail "the import chooser did not open"
xdotool type --delay 30 "Imported.halvorne"; xdotool key Return
wait_for "! $(shown 'Import preset')" 40 || miss "the import chooser stayed open after \"Imported.halvorne\" and Return"
close_left_open "Import preset"
sleep 1
state=$(quit_and_read_state)
grep -q '^name = "Imported Chime"$' <<< "$state" || miss "\"Imported.halvorne\" typed into the import chooser was not loaded"

[ -n "${wm_pid:-}" ] && stop_wm
[ $failures = 0 ] && echo "$WM: every name typed as a chooser showed was taken, also over a name clicked, dots and all; Escape and the window manager's close closed the IR chooser"
exit $((failures > 0))
CASES
chmod +x "$scratch/cases.sh"

run_side_by_side "$scratch/cases.sh" "$scratch" WM "${runnable[*]}" \
    APP="$(realpath "$app")" SHOTS="$shots" SCRATCH="$scratch" IRS="$scratch/irs" NO_CHOOSERS="$scratch/bin" \
    PRESET="$here/../../resources/presets/Chime.halvorne" \
    LIST_TOP="${LIST_TOP:-83}" EXPORT_FROM_BOTTOM="${EXPORT_FROM_BOTTOM:-29}" IMPORT_FROM_BOTTOM="${IMPORT_FROM_BOTTOM:-11}"
