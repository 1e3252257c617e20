#!/usr/bin/env bash
# Counts the names lost in the file choosers when a user types into them: on a new home
# folder each time, with zenity and kdialog hidden from the application (so that export and
# import show the program's own chooser too), each chooser is opened by a click and, once it
# shows, the name is typed after the given wait, with no click into its field, and Return
# pressed.
# - IR: from a folder holding Other.wav and Room.wav, "Room.wav"; lost unless the slot then
#   holds Room.wav (read from the state saved on quitting).
# - export: "Take 1", on a home folder without a presets folder; lost unless
#   "Take 1.halvorne" is written there.
# - import: "Imported.halvorne" (a factory preset renamed, in the presets folder); lost unless
#   the preset's name is the sound's when the application quits.
# Each window manager runs on a 1920x1080 virtual display of its own, side by side.
# Prints one line per window manager and wait:
#   "WM WAIT: IR lost N, export lost N, import lost N, of TRIES".
# Usage: measure-chooser-typing.sh APP TRIES "WAITS" [none|icewm|metacity|fluxbox|openbox ...]
#   e.g. measure-chooser-typing.sh build/Halvorne_artefacts/Release/Standalone/Halvorne 20 "0 1"
set -u
app="$(realpath "$1")"
tries="$2"
waits="$3"
shift 3
wms=("$@")
[ ${#wms[@]} -gt 0 ] || wms=(none icewm metacity fluxbox openbox)
root="$(cd "$(dirname "$0")/.." && pwd)"
here="$root/tests/smoke"
. "$here/lib.sh"
need_tools Xvfb xdotool xwininfo xprop xdpyinfo python3

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
hide_desktop_choosers "$out/bin"
write_test_irs "$out/irs" Other.wav Room.wav

cat > "$out/series.sh" <<'SERIES'
#!/usr/bin/env bash
# One window manager's series on the display given: every wait, every try.
set -u
. "$LIB"
. "$WMLIB"
fail() { echo "$WM: $1" >&2; exit 1; }
export HOME="$OUT/$WM-home" XDG_CONFIG_HOME="$OUT/$WM-home/.config"
mkdir -p "$XDG_CONFIG_HOME"
SCRATCH="$OUT/$WM-scratch"; mkdir -p "$SCRATCH"
open_window_manager_if_any 1920x1080
shown() { echo "xdotool search --onlyvisible --name '^$1'"; }
new_home() { rm -rf "$HOME"; mkdir -p "$XDG_CONFIG_HOME"; }
start_app() { cd "$IRS"; PATH="$NO_CHOOSERS" open_app_window; sleep 3; }
# Closes a chooser or notice left open, by Escape.
close_left_open() {
    local _
    for _ in 1 2 3; do
        wait_for "! $(shown "$1")" 2 && return 0
        xdotool key Escape
    done
}
quit_and_read_state() {
    kill -TERM $pid
    wait_for "! kill -0 $pid" 60 || kill -9 $pid
    wait $pid 2>/dev/null
    saved_state 2>/dev/null
}
type_when_shown() {
    wait_for "$(shown "$1")" 40 || return 1
    sleep "$2"
    xdotool type --delay 30 "$3"
    xdotool key Return
}

for wait in $WAITS; do
    ir=0; export_lost=0; import_lost=0; notes=""
    for try in $(seq 1 "$TRIES"); do
        new_home
        start_app
        for _ in 1 2 3; do
            click_editor 885 71
            wait_for "$(shown 'Select an IR')" 20 && break
        done
        type_when_shown "Select an IR" "$wait" "Room.wav"
        wait_for "! $(shown 'Select an IR')" 20; close_left_open "Select an IR"
        sleep 1
        loaded=$(quit_and_read_state | awk '/^\[.*slotA\]/ {on = 1; next} /^\[/ {on = 0} on && /^path = / {sub(/^path = /, ""); print; exit}')
        [[ $loaded == *'/Room.wav"' ]] || { ir=$((ir + 1)); notes="$notes [$try IR: ${loaded:-none}]"; }

        new_home
        presets="$XDG_CONFIG_HOME/Morrowgate/Halvorne/Presets"
        start_app
        click_preset_menu_item "$EXPORT_FROM_BOTTOM" && type_when_shown "Export preset" "$wait" "Take 1"
        if ! wait_for "[ -f '$presets/Take 1.halvorne' ]" 20; then
            export_lost=$((export_lost + 1))
            notes="$notes [$try export: $( (ls "$presets" 2>/dev/null || echo "no folder") | tr '\n' ' ')]"
        fi
        close_left_open "Export preset"; close_left_open "Preset not exported"
        mkdir -p "$presets"
        sed 's/^name = .*/name = "Imported Chime"/' "$PRESET" > "$presets/Imported.halvorne"
        click_preset_menu_item "$IMPORT_FROM_BOTTOM" && type_when_shown "Import preset" "$wait" "Imported.halvorne"
        wait_for "! $(shown 'Import preset')" 20; close_left_open "Import preset"
        sleep 1
        quit_and_read_state | grep -q '^name = "Imported Chime"$' || { import_lost=$((import_lost + 1)); notes="$notes [$try import]"; }
        sleep 0.5
    done
    echo "$WM $wait: IR lost $ir, export lost $export_lost, import lost $import_lost, of $TRIES$notes"
done
[ -n "${wm_pid:-}" ] && stop_wm
exit 0
SERIES
chmod +x "$out/series.sh"

for wm in "${wms[@]}"; do
    LIB="$here/lib.sh" WMLIB="$here/wm-lib.sh" APP="$app" WM="$wm" OUT="$out" TRIES="$tries" WAITS="$waits" \
        IRS="$out/irs" NO_CHOOSERS="$out/bin" PRESET="$root/resources/presets/Chime.halvorne" \
        EXPORT_FROM_BOTTOM="${EXPORT_FROM_BOTTOM:-29}" IMPORT_FROM_BOTTOM="${IMPORT_FROM_BOTTOM:-11}" \
        with_virtual_display 1920x1080 "$out/series.sh" > "$out/$wm.result" 2> "$out/$wm.log" &
done
wait
for wm in "${wms[@]}"; do
    cat "$out/$wm.result"
    [ -s "$out/$wm.log" ] && sed "s/^/$wm: /" "$out/$wm.log" | tail -5
done
exit 0
