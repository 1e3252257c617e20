#!/usr/bin/env bash
# Screenshots of the application's own dialogs at zoom 100, 150 and 200, each under a virtual
# display (2560x1600) with a scratch home folder and no window manager: the notice that a
# preset was not saved (its folder's place is taken by a file), the save dialog, the
# warning that a name is in use, the delete confirmation, the settings call-out and the
# about panel. Each dialog is cut out with 12 pixels of the desktop around it, to be looked
# at; a line per picture gives the dialog's size. Keys go to a dialog after a click on it.
#   dialog-screenshots.sh APP OUTPUT_FOLDER [ZOOM ...]
set -u
app="$1"
out="$2"
shift 2
zooms=("$@")
[ ${#zooms[@]} -gt 0 ] || zooms=(100 150 200)
here="$(cd "$(dirname "$0")" && pwd)"
lib="$here/../tests/smoke/lib.sh"
. "$lib"
need_tools Xvfb xdotool xwininfo import convert
mkdir -p "$out"

cat > "/tmp/dialog-screenshots-$$.sh" <<'DRIVE'
#!/usr/bin/env bash
set -u
. "$LIB"
fail() { echo "zoom $ZOOM: $1"; import -window root "$OUT/failure-$ZOOM.png"; kill $pid 2>/dev/null; exit 1; }
presets="$XDG_CONFIG_HOME/Morrowgate/Halvorne/Presets"

open_app_window
sleep 3
eval "$(xdotool getwindowgeometry --shell "$window")"
z=$ZOOM
# Places in the window at zoom 100; the title and message bars above the editor (57 pixels)
# do not grow with the zoom.
at() { echo $((X + $1 * z / 100)) $((Y + 57 + ($2 - 57) * z / 100)); }
click_at() { xdotool mousemove $(at "$1" "$2") click 1; sleep "${3:-1}"; }
menu_shown="xdotool search --onlyvisible --name '^menu\$'"
open_preset_menu() {
    for _ in 1 2 3; do
        click_at 451 74 0
        wait_for "$menu_shown" 20 && return 0
    done
    return 1
}
# Chooses the menu item so many enabled items up from the bottom; waits for a dialog by title.
choose_from_bottom() {
    local ups=() i
    for ((i = 0; i < $1; ++i)); do ups+=(Up); done
    for _ in 1 2 3; do
        open_preset_menu || fail "the preset menu did not open"
        sleep 1
        xdotool key "${ups[@]}" Return
        wait_for "xdotool search --onlyvisible --name '^$2\$'" 20 && return 0
        xdotool key Escape; sleep 1
    done
    fail "\"$2\" did not open"
}
# The dialog by title: its window, place and size (DX, DY, DW, DH).
find_dialog() {
    dialog=$(xdotool search --onlyvisible --name "^$1\$" | head -1)
    [ -n "$dialog" ] || fail "no dialog \"$1\""
    local info
    info=$(xwininfo -id "$dialog")
    DX=$(awk '/Absolute upper-left X:/ {print $4}' <<< "$info")
    DY=$(awk '/Absolute upper-left Y:/ {print $4}' <<< "$info")
    DW=$(awk '/Width:/ {print $2}' <<< "$info")
    DH=$(awk '/Height:/ {print $2}' <<< "$info")
}
shoot_dialog() {
    sleep 1
    find_dialog "$1"
    import -window root "$SCRATCH/root.png"
    convert "$SCRATCH/root.png" -crop "$((DW + 24))x$((DH + 24))+$((DX - 12))+$((DY - 12))" +repage "$OUT/$2-$ZOOM.png"
    echo "zoom $ZOOM: $2 ${DW}x${DH} at $DX,$DY"
}
# A click on the dialog's top middle (its title), then the keys.
keys_to_dialog() {
    find_dialog "$1"
    xdotool mousemove $((DX + DW / 2)) $((DY + 24)) click 1; sleep 0.5
    shift
    xdotool key "$@"; sleep 1
}
# Types a name into the save dialog's field: a click on it, then the keys.
type_name() {
    find_dialog "Save preset"
    xdotool mousemove $((DX + DW / 2)) $((DY + DH * 103 / 200)) click 1; sleep 0.5
    xdotool key ctrl+a; xdotool type --delay 30 "$1"; sleep 0.5
}

# The presets folder's place is taken by a file: saving fails and says so.
choose_from_bottom 4 "Save preset"
shoot_dialog "Save preset" save
keys_to_dialog "Save preset" Return
wait_for "xdotool search --onlyvisible --name '^Preset not saved\$'" 20 || fail "no notice of the failed save"
shoot_dialog "Preset not saved" notice
keys_to_dialog "Preset not saved" Return
rm -f "$presets"

choose_from_bottom 4 "Save preset"
type_name "Dialog Look"
keys_to_dialog "Save preset" Return
wait_for "[ -f '$presets/Dialog Look.halvorne' ]" || fail "the preset was not saved"

# The same name again: the warning that it is in use.
choose_from_bottom 5 "Save preset"
type_name "Dialog Look"
keys_to_dialog "Save preset" Return
wait_for "xdotool search --onlyvisible --name '^Name already in use\$'" 20 || fail "no warning about the name"
shoot_dialog "Name already in use" name-in-use
keys_to_dialog "Name already in use" Return
wait_for "xdotool search --onlyvisible --name '^Save preset\$'" 20 && keys_to_dialog "Save preset" Escape

choose_from_bottom 4 "Delete preset"
shoot_dialog "Delete preset" delete
keys_to_dialog "Delete preset" Escape

# The settings call-out and the about panel, inside the window.
click_at 1018 74 2
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$OUT/settings-$ZOOM.png"
xdotool key Escape; sleep 0.5
click_at 595 74 2
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$OUT/about-$ZOOM.png"
xdotool key Escape; sleep 0.5
kill $pid; wait $pid 2>/dev/null
exit 0
DRIVE
chmod +x "/tmp/dialog-screenshots-$$.sh"

status=0
for zoom in "${zooms[@]}"; do
    (
        scratch_home
        window_settings "$zoom" 0
        presets="$XDG_CONFIG_HOME/Morrowgate/Halvorne/Presets"
        echo "not a folder" > "$presets"
        LIB="$lib" APP="$app" OUT="$out" SCRATCH="$scratch" ZOOM="$zoom" \
            with_virtual_display 2560x1600 "/tmp/dialog-screenshots-$$.sh"
    ) || status=1
done
rm -f "/tmp/dialog-screenshots-$$.sh"
exit $status
