#!/usr/bin/env bash
# The program's dialogs tell the window manager that they are dialogs and whose they are.
# Under a window manager ("i3" case, or icewm, metacity, openbox, fluxbox) each dialog named
# stays at its own size (under i3: floats), centred over the main window (moved off the
# screen's centre first, as a user does), above it in _NET_CLIENT_LIST_STACKING,
# WM_TRANSIENT_FOR the main window, of the dialog window type:
# save (the "Save preset" dialog), notice ("Name already in use"), delete (the delete
# confirmation), settings (Options, then "Audio/MIDI Settings...", SETTINGS_OPENINGS times
# in a row, 4 unless given), muted (the same
# dialog from the muted input notice's "Settings...") and chooser (the IR chooser, a
# slot's "Open"); "i3" alone checks them all, "i3:save,delete" those named.
# With EVIDENCE=FOLDER a screenshot of each goes there.
# "drop-none", "drop-metacity" (or another window manager): a broken preset dropped on the window from another
# program's window (a stand-in for a file manager, clicked first so that it is the active
# one) opens "Preset not loaded" centred over the main window, which the user moved off
# the screen's centre.
# Each case runs on a 1920x1080 virtual display of its own, side by side; SMOKE_LOAD=N runs
# N busy loops beside them. Screenshots of a failure go to the folder given second.
# Usage: dialogs-belong-to-the-window.sh APP SCREENSHOT-FOLDER [WM[:DIALOG,...]|drop-WM ...]
#   (WM: i3, icewm, metacity, openbox or fluxbox; drop-WM also none)
set -u
app="$1"
shots="$2"
shift 2
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(i3 drop-none drop-metacity)
here="$(cd "$(dirname "$0")" && pwd)"
lib="$here/lib.sh"
. "$lib"
need_tools cc Xvfb xdotool xwininfo xprop xdpyinfo import
echo '#include <X11/Xlib.h>' | cc -E - > /dev/null 2>&1 || { echo "the X11 headers are not installed (libx11-dev)"; exit 77; }
for case in "${cases[@]}"; do
    wm=${case#drop-}; wm=${wm%%:*}
    case "$wm" in
        i3) need_tools i3 i3-msg ;;
        icewm|metacity|openbox|fluxbox) need_tools "$wm" ;;
        none) ;;
        *) echo "no such case: $case"; exit 2 ;;
    esac
done
mkdir -p "$shots"
[ -n "${EVIDENCE:-}" ] && mkdir -p "$EVIDENCE"

scratch_home
busy=()
for _ in $(seq 1 "${SMOKE_LOAD:-0}"); do sh -c 'while :; do :; done' & busy+=($!); done
trap 'for p in "${busy[@]}"; do kill $p 2>/dev/null; done; rm -rf "$scratch"' EXIT
cc -O1 -o "$scratch/DropFiles" "$here/DropFiles.c" -lX11 || { echo "the drop helper did not build"; exit 1; }

cat > "$scratch/case.sh" <<'CASE'
#!/usr/bin/env bash
set -u
. "$LIB"
. "$WMLIB"
name="$CASE"
export HOME="$SCRATCH/$name" XDG_CONFIG_HOME="$SCRATCH/$name/.config"
SCRATCH="$SCRATCH/$name"
mkdir -p "$XDG_CONFIG_HOME"
pid=""
wm_pid=""
failures=0
fail() { echo "$name: $1"; import -window root "$SHOTS/dialogs-$name-failure.png"; [ -n "$pid" ] && kill $pid 2>/dev/null; exit 1; }
miss() { failures=$((failures + 1)); echo "$name: $1"; import -window root "$SHOTS/dialogs-$name-$failures.png"; }

case "$name" in
    drop-none) WM=none ;;
    drop-*) WM=${name#drop-} ;;
    *) WM=${name%%:*} ;;
esac
[ "$WM" = none ] || SCREEN=1920x1080 open_window_manager

open_app_window
main="$window"
sleep 3
settled || fail "the main window did not settle"
# Off the screen's centre, where a dialog centred on the screen would not be over it.
if [ "$WM" = i3 ]; then
    i3-msg -q "[id=$main] move position 60 90"
else
    xdotool windowmove "$main" 60 90
fi
sleep 1; settled || fail "the main window did not settle after the move"
eval "$(xdotool getwindowgeometry --shell "$main")"

# A window's centre as the window manager shows it (its frame included): "x y".
centre_of() { local x y w h; window="$1"; read -r x y w h <<< "$(outer_geometry)"; window="$main"; echo "$((x + w / 2)) $((y + h / 2))"; }
# The windows a property names ("window id # 0x1, 0x2"), as numbers.
window_ids() { xprop "$@" 2>/dev/null | sed -n 's/.*window id # //p' | tr -d ',' | tr ' ' '\n' | while read -r id; do [ -n "$id" ] && echo $((id)); done; }
# The windows, bottom up: the window manager's stacking list, or the server's own order
# of the top-level windows where no window manager runs.
stacking() {
    if [ "$WM" = none ]; then
        xwininfo -root -children | awk '$1 ~ /^0x/ {print $1}' | tac | while read -r id; do echo $((id)); done
    else
        window_ids -root _NET_CLIENT_LIST_STACKING
    fi
}
# A window's index in that order; -1 where it is not in it.
stacking_index() { stacking | awk -v id=$(($1)) '$1 == id {print NR - 1; found = 1; exit} END {if (!found) print -1}'; }
# Checks the dialog window given (its title, for the report) as the window manager has it.
check_dialog() {
    local dialog="$1" what="$2" owner type mx my dx dy w h sx sy
    sleep 1
    window="$dialog"; settled; window="$main"
    [ -n "${EVIDENCE:-}" ] && import -window root "$EVIDENCE/$3.png"
    owner=$(window_ids -id "$dialog" WM_TRANSIENT_FOR)
    [ "$owner" = $((main)) ] || miss "$what: WM_TRANSIENT_FOR is '${owner:-not set}', not the main window $main"
    type=$(property -id "$dialog" _NET_WM_WINDOW_TYPE)
    [ "$type" = _NET_WM_WINDOW_TYPE_DIALOG ] || miss "$what: the window type is ${type:-not set}"
    read -r _ _ w h <<< "$(geometry_of "$dialog")"
    if [ "$WM" = i3 ]; then
        window="$dialog"; i3_floats; local floats=$?; window="$main"
        [ $floats = 0 ] || miss "$what: i3 tiles it (${w}x${h})"
    fi
    [ "$w" -lt 1700 ] && [ "$h" -lt 950 ] || miss "$what: it has the screen's size (${w}x${h}), not its own"
    # The framework centres the window itself; a window manager puts the frame's corner or
    # the window's own where the window asked its corner to be, so a dialog with a title bar
    # of the window manager's may stand higher or lower by up to that title bar. i3 does so
    # with its normal border also for a window that wants no decorations, then takes the
    # border away, leaving the window 2 px right and 18 px lower (i3 4.22).
    read -r mx my <<< "$(centre_of "$main")"
    read -r dx dy <<< "$(centre_of "$dialog")"
    local lowest top frame_y client_y
    top=$(property -id "$dialog" _NET_FRAME_EXTENTS | cut -d' ' -f3)
    if [ -z "$top" ]; then
        read -r _ frame_y _ _ <<< "$(geometry_of "$(frame_of "$dialog")")"
        read -r _ client_y _ _ <<< "$(geometry_of "$dialog")"
        top=$((client_y - frame_y))
    fi
    lowest=$((4 + top))
    [ "$WM" = i3 ] && [ $lowest -lt 22 ] && lowest=22
    [ $((dx - mx <= 4 && mx - dx <= 4 && dy - my <= lowest && my - dy <= lowest)) = 1 ] \
        || miss "$what: centred at $dx,$dy, not over the main window's centre $mx,$my"
    sx=$(stacking_index "$dialog"); sy=$(stacking_index "$main")
    [ "$sx" -gt "$sy" ] || miss "$what: at $sx in the stacking list, not above the main window at $sy"
    echo "$name: $what: ${w}x${h} centred at $dx,$dy (main $mx,$my), in the stacking order (bottom up, of $(stacking | wc -l)): main $sy, dialog $sx"
}
shown() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }
# Opens a dialog by the steps given (tried again on a busy machine) and sets $dialog.
open_dialog() {
    local title="$1" steps="$2"
    dialog=""
    for _ in 1 2 3; do
        eval "$steps"
        wait_for "[ -n \"\$(shown '$title')\" ]" 40 && { dialog=$(shown "$title"); return 0; }
        xdotool key Escape; sleep 0.5
    done
    fail "no window '$title' opened"
}
close_dialog() {
    for _ in 1 2 3 4 5; do
        xdotool key "$2"
        wait_for "[ -z \"\$(shown '$1')\" ]" 12 && return 0
    done
    fail "'$1' did not close on $2"
}
menu_item() {
    local menu MENU_X MENU_Y MENU_HEIGHT offset="$1"
    wait_for "[ -n \"\$(shown '^menu\$')\" ]" 20 || return 1
    sleep 0.5
    menu=$(shown '^menu$')
    eval "$(xdotool getwindowgeometry --shell "$menu" | sed -n 's/^[XYH][A-Z]*=/MENU_&/p')"
    [ "$offset" -lt 0 ] && offset=$((MENU_HEIGHT + offset))
    xdotool mousemove $((MENU_X + 40)) $((MENU_Y + offset)); sleep 0.2; xdotool click 1
}
preset_menu_item() { click_editor 450 17; menu_item "$1"; }

if [[ $name != drop-* ]]; then
    wanted=",${name#*:},"
    [[ $name == *:* ]] || wanted=",save,notice,delete,settings,muted,chooser,"
    # "Save as..." lies 93 px above the preset menu's bottom edge, "Delete" 75.
    open_dialog '^Save preset$' "preset_menu_item -93"
    [[ $wanted == *,save,* ]] && check_dialog "$dialog" "Save preset" save-preset
    xdotool type --delay 30 "Mine"; xdotool key Return
    wait_for "[ -f '$XDG_CONFIG_HOME/Morrowgate/Halvorne/Presets/Mine.halvorne' ]" 40 || fail "the preset was not saved"
    if [[ $wanted == *,notice,* ]]; then
        open_dialog '^Save preset$' "preset_menu_item -93"
        xdotool type --delay 30 "Mine"; xdotool key Return
        wait_for "[ -n \"\$(shown '^Name already in use\$')\" ]" 40 || fail "no notice that the name is in use"
        check_dialog "$(shown '^Name already in use$')" "Name already in use" notice-name-in-use
        close_dialog '^Name already in use$' Return
        wait_for "[ -n \"\$(shown '^Save preset\$')\" ]" 40 && close_dialog '^Save preset$' Escape
    fi
    if [[ $wanted == *,delete,* ]]; then
        open_dialog '^Delete preset$' "preset_menu_item -75"
        check_dialog "$dialog" "Delete preset" delete-preset
        close_dialog '^Delete preset$' Escape
    fi
    if [[ $wanted == *,settings,* ]]; then
        # Several times in a row: each opening makes a new window, placed anew.
        for opening in $(seq 1 "${SETTINGS_OPENINGS:-4}"); do
            open_dialog '^Audio/MIDI Settings$' "xdotool mousemove $((X + 38)) $((Y + 13)); sleep 0.2; xdotool click 1; menu_item 12"
            check_dialog "$dialog" "Audio/MIDI Settings ($opening)" audio-midi-settings-$opening
            close_dialog '^Audio/MIDI Settings$' Escape
        done
    fi
    if [[ $wanted == *,muted,* ]]; then
        # The "Settings..." button on the notice that the audio input is muted.
        open_dialog '^Audio/MIDI Settings$' "xdotool mousemove $((X + WIDTH - 42)) $((Y + 42)); sleep 0.2; xdotool click 1"
        check_dialog "$dialog" "Audio/MIDI Settings from the muted input notice" audio-midi-settings-from-notice
        close_dialog '^Audio/MIDI Settings$' Escape
    fi
    if [[ $wanted == *,chooser,* ]]; then
        open_dialog '^Select an IR' "click_editor 887 71"
        check_dialog "$dialog" "the IR chooser" ir-chooser
        close_dialog '^Select an IR' Escape
    fi
else
    printf 'not a preset' > "$SCRATCH/Broken.halvorne"
    "$DROP" "$SCRATCH/Broken.halvorne" "$main" $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) > "$SCRATCH/drop.out" 2> "$SCRATCH/drop.err" &
    drop_pid=$!
    # The user worked in the program before going to the file manager.
    click_editor 282 17; sleep 0.5
    wait_for "grep -q ready '$SCRATCH/drop.out'" 60 || fail "the file manager's stand-in did not show"
    files=$(xdotool search --name '^Files$' | head -1)
    read -r fx fy _ _ <<< "$(geometry_of "$files")"
    xdotool mousemove $((fx + 100)) $((fy + 60)); sleep 0.2; xdotool click 1
    wait $drop_pid || fail "the drop did not finish: $(cat "$SCRATCH/drop.err")"
    wait_for "[ -n \"\$(shown '^Preset not loaded\$')\" ]" 40 || fail "no 'Preset not loaded' after the drop"
    check_dialog "$(shown '^Preset not loaded$')" "Preset not loaded" preset-not-loaded
    close_dialog '^Preset not loaded$' Return
fi

kill $pid 2>/dev/null; wait $pid 2>/dev/null; pid=""
[ -n "$wm_pid" ] && stop_wm
[ $failures = 0 ] && echo "$name: every dialog belongs to the main window"
exit $((failures > 0))
CASE
chmod +x "$scratch/case.sh"

pids=()
for case in "${cases[@]}"; do
    mkdir -p "$scratch/$case"
    LIB="$lib" WMLIB="$here/wm-lib.sh" APP="$app" CASE="$case" SHOTS="$shots" SCRATCH="$scratch" DROP="$scratch/DropFiles" \
        with_virtual_display 1920x1080 "$scratch/case.sh" > "$scratch/$case.out" 2>&1 &
    pids+=($!)
done
status=0
for i in "${!pids[@]}"; do
    wait "${pids[$i]}" || status=1
    grep -v -e '^Cannot connect' -e 'jack' -e '^Jack' "$scratch/${cases[$i]}.out"
done
exit $status
