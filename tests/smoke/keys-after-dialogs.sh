#!/usr/bin/env bash
# After any window of the program's own closes, the next value box the user clicks takes
# the digits typed into it, and the register keys 1 to 4 stay out of it. With "Chime"
# chosen, DEPTH's value box is clicked and a value typed with Return after each of these:
# the IR chooser cancelled by Escape, by its Cancel button, and confirmed with a file; the
# save dialog confirmed (the name typed into it, with no click into its field, must be the
# preset's name) and cancelled; the delete confirmation cancelled; the about panel; the
# settings call-out; the preset menu closed and a preset chosen from it; the reverb's
# drop-down; the window's Options menu. The value box must close on Return showing the value
# (held against the knob as it looked after the same value was typed before any dialog) and
# register A must stay lit. Without a window manager X gives the focus of a closed window to
# the root window, and the focus a click then asks for came back too late for the box.
# Each window manager named (none and metacity by default; icewm, fluxbox, i3 and openbox
# too) runs on a 1920x1080 virtual display of its own, side by side. ROUNDS=N goes through
# the cases N times in a row; SMOKE_LOAD=N runs N busy loops beside it.
# Screenshots of a failure go to the folder given as the second argument.
# Usage: keys-after-dialogs.sh APP SCREENSHOT-FOLDER [none|icewm|metacity|fluxbox|i3|openbox ...]
set -u
app="$1"
shots="$2"
shift 2
wms=("$@")
[ ${#wms[@]} -gt 0 ] || wms=(none metacity)
here="$(dirname "$0")"
lib="$here/lib.sh"
. "$lib"
need_tools Xvfb xdotool xwininfo xprop xdpyinfo import compare python3
mkdir -p "$shots"

runnable=()
for wm in "${wms[@]}"; do
    case "$wm" in
        none) runnable+=(none) ;;
        icewm|metacity|fluxbox|openbox) command -v "$wm" > /dev/null && runnable+=("$wm") || echo "$wm: not installed: skipped" ;;
        i3) command -v i3 > /dev/null && runnable+=(i3) || echo "i3: not installed: skipped" ;;
        *) echo "no such window manager here: $wm"; exit 2 ;;
    esac
done
[ ${#runnable[@]} -gt 0 ] || exit 77

scratch_home
busy=()
for _ in $(seq 1 "${SMOKE_LOAD:-0}"); do sh -c 'while :; do :; done' & busy+=($!); done
trap 'for p in "${busy[@]}"; do kill $p 2>/dev/null; done; rm -rf "$scratch"' EXIT

# The IR the chooser confirms: a short decay, alone in the folder the application starts in.
mkdir -p "$scratch/irs"
python3 - "$scratch/irs/Room.wav" <<'IR'
import math, struct, sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(48000)
    w.writeframes(b"".join(struct.pack("<h", int(20000 * math.exp(-i / 400) * math.cos(i * 0.7))) for i in range(4800)))
IR

cat > "$scratch/cases.sh" <<'CASES'
#!/usr/bin/env bash
set -u
. "$LIB"
. "$WMLIB"
export HOME="$SCRATCH/$WM" XDG_CONFIG_HOME="$SCRATCH/$WM/.config"
mkdir -p "$XDG_CONFIG_HOME"
SCRATCH="$SCRATCH/$WM"
failures=0
pid=""
fail() { echo "$WM: $1"; import -window root "$SHOTS/keys-after-dialogs-$WM-failure.png"; [ -n "$pid" ] && kill $pid 2>/dev/null; exit 1; }
case "$WM" in
    none) ;;
    openbox) openbox --sm-disable > "$SCRATCH/wm.log" 2>&1 & wm_pid=$!
             wait_for "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'" 120 || fail "openbox did not start" ;;
    *) SCREEN=1920x1080 open_window_manager ;;
esac

cd "$IRS"
open_app_window
sleep 3
[ "$(client_size | cut -d' ' -f1)" = 1042 ] || fail "the window did not open at 100 % ($(client_size))"
eval "$(xdotool getwindowgeometry --shell "$window")"

menu_shown="xdotool search --onlyvisible --name '^menu\$'"
chooser_shown="xdotool search --onlyvisible --name '^Select an IR'"
# On a busy machine a click can reach the window while the last menu is still going away,
# and a key can reach a new window before it has the keyboard: both are tried again.
open_menu_at() {
    for _ in 1 2 3; do
        click_editor "$1" "$2"
        wait_for "$menu_shown" 20 && { sleep 0.5; return 0; }
    done
    return 1
}
press_until_gone() {
    for _ in $(seq 1 10); do
        xdotool key "$1"
        wait_for "! $2" 4 && return 0
    done
    return 1
}
# Clicks a menu item given by its distance from the menu's top (positive) or bottom edge.
click_menu_item() {
    local menu MENU_X MENU_Y MENU_HEIGHT offset="$1"
    menu=$(xdotool search --onlyvisible --name '^menu$' | head -1)
    eval "$(xdotool getwindowgeometry --shell "$menu" | sed -n 's/^[XYH][A-Z]*=/MENU_&/p')"
    [ "$offset" -lt 0 ] && offset=$((MENU_HEIGHT + offset))
    xdotool mousemove $((MENU_X + 40)) $((MENU_Y + offset)); sleep 0.2; xdotool click 1
    wait_for "! $menu_shown" 20
}
# Clicks the chooser at a place given from its left or top edge, or (negative) from its
# right or bottom edge: a tiling window manager (i3) gives it the whole screen.
click_in_chooser() {
    local chooser CH_X CH_Y CH_WIDTH CH_HEIGHT x="$1" y="$2"
    chooser=$(xdotool search --onlyvisible --name '^Select an IR' | head -1)
    eval "$(xdotool getwindowgeometry --shell "$chooser" | sed -n 's/^[XYWH][A-Z]*=/CH_&/p')"
    [ "$x" -lt 0 ] && x=$((CH_WIDTH + x))
    [ "$y" -lt 0 ] && y=$((CH_HEIGHT + y))
    xdotool mousemove $((CH_X + x)) $((CH_Y + y)); sleep 0.2; xdotool click 1
}
open_chooser() { click_editor 426 71; wait_for "$chooser_shown" 40 || fail "the IR chooser did not open"; sleep 0.5; }
choose_chime() { open_menu_at 450 17 || fail "the preset menu did not open"; click_menu_item 156 || fail "the preset menu did not close on a choice"; sleep 1; }

# The register whose cell has the lit frame: the cells start 270 px into the header row,
# 26 px apart.
active_register() {
    local lit letters=ABCD
    lit=$(import -window root -crop 110x1+$((X + 260))+$((Y + 74)) -depth 8 txt:- | awk -F'[,:]' '/#9778FF/ {print $1; exit}')
    [ -n "$lit" ] && echo "${letters:$(((lit + 3) / 26)):1}"
}
knob() { xdotool mousemove $((X + 49)) $((Y + 321)); sleep 0.3; import -window root -crop 70x44+$((X + 658))+$((Y + 525)) "$1"; }
type_depth() {
    click_editor 691 489; sleep 0.5
    xdotool type --delay 50 "$1"; xdotool key Return; sleep 0.7
}
# DEPTH's value box takes the value typed (the knob then looks as it did after the same
# value before any dialog) and the register stays; after a miss the box is closed and
# register A lit again, and the next case goes on.
check_depth() {
    local value="$1" what="$2" register
    type_depth "$value"
    knob "$SCRATCH/knob.png"
    register=$(active_register)
    if [ "$register" = A ] && compare -metric AE "$SCRATCH/knob.png" "$SCRATCH/knob-$value.png" null: 2>/dev/null; then
        return 0
    fi
    failures=$((failures + 1))
    echo "$WM: after $what, $value typed into DEPTH's value box: register ${register:-none} lit, the box $(compare -metric AE "$SCRATCH/knob.png" "$SCRATCH/knob-$value.png" null: 2>/dev/null && echo took it || echo did not take it)"
    import -window root "$SHOTS/keys-after-dialogs-$WM-$failures.png"
    xdotool key Escape; sleep 0.3; click_editor 282 17; sleep 0.5
}

choose_chime
# The knob as each value leaves it, typed before any dialog.
for value in 3.3 2.2; do
    type_depth "$value"; knob "$SCRATCH/knob-$value.png"
    [ "$(active_register)" = A ] || fail "$value typed into DEPTH's value box before any dialog switched the register"
done

saved=0
value=3.3
next_value() { [ "$value" = 3.3 ] && value=2.2 || value=3.3; }
for round in $(seq 1 "${ROUNDS:-1}"); do
    open_chooser; press_until_gone Escape "$chooser_shown" || fail "the IR chooser did not close on Escape"
    sleep 0.5; check_depth $value "the IR chooser cancelled by Escape"; next_value

    open_chooser; click_in_chooser -148 -24; wait_for "! $chooser_shown" 20 || fail "the IR chooser did not close on Cancel"
    sleep 0.5; check_depth $value "the IR chooser cancelled by its button"; next_value

    open_chooser; click_in_chooser 54 92; sleep 0.5; click_in_chooser -58 -24
    wait_for "! $chooser_shown" 20 || fail "the IR chooser did not close on Open"
    sleep 1; check_depth $value "the IR chooser confirmed"; next_value

    # "Save as..." lies 93 px above the menu's bottom edge, "Delete" 75.
    saved=$((saved + 1))
    open_menu_at 450 17 || fail "the preset menu did not open"
    click_menu_item -93 || fail "the preset menu did not close on Save as"
    wait_for "xdotool search --onlyvisible --name '^Save preset\$'" 40 || fail "the save dialog did not open"
    sleep 0.3
    xdotool type --delay 30 "Keys $saved"; xdotool key Return
    if ! wait_for "[ -f '$XDG_CONFIG_HOME/Morrowgate/Halvorne/Presets/Keys $saved.halvorne' ]" 40; then
        failures=$((failures + 1))
        echo "$WM: the name typed into the save dialog was not taken: $(ls "$XDG_CONFIG_HOME/Morrowgate/Halvorne/Presets")"
        import -window root "$SHOTS/keys-after-dialogs-$WM-$failures.png"
    fi
    sleep 0.5; check_depth $value "the save dialog confirmed"; next_value

    open_menu_at 450 17 || fail "the preset menu did not open"
    click_menu_item -93 || fail "the preset menu did not close on Save as"
    wait_for "xdotool search --onlyvisible --name '^Save preset\$'" 40 || fail "the save dialog did not open"
    press_until_gone Escape "xdotool search --onlyvisible --name '^Save preset\$'" || fail "the save dialog did not close on Escape"
    sleep 0.5; check_depth $value "the save dialog cancelled"; next_value

    open_menu_at 450 17 || fail "the preset menu did not open"
    click_menu_item -75 || fail "the preset menu did not close on Delete"
    wait_for "xdotool search --onlyvisible --name '^Delete preset\$'" 40 || fail "the delete confirmation did not open"
    press_until_gone Escape "xdotool search --onlyvisible --name '^Delete preset\$'" || fail "the delete confirmation did not close on Escape"
    sleep 0.5; check_depth $value "the delete confirmation cancelled"; next_value

    click_editor 594 17; sleep 1.5; xdotool key Escape; sleep 0.5
    check_depth $value "the about panel"; next_value

    click_editor 1017 17; sleep 1.5; xdotool key Escape; sleep 0.5
    check_depth $value "the settings call-out"; next_value

    open_menu_at 450 17 || fail "the preset menu did not open"
    press_until_gone Escape "$menu_shown" || fail "the preset menu did not close on Escape"
    sleep 0.5; check_depth $value "the preset menu closed"; next_value

    choose_chime
    check_depth $value "a preset chosen from the menu"; next_value

    open_menu_at 789 553 || fail "the reverb's drop-down did not open"
    press_until_gone Escape "$menu_shown" || fail "the reverb's drop-down did not close on Escape"
    sleep 0.5; check_depth $value "the reverb's drop-down"; next_value

    for _ in 1 2 3; do
        xdotool mousemove $((X + 37)) $((Y + 14)); sleep 0.2; xdotool click 1
        wait_for "$menu_shown" 20 && break
    done
    wait_for "$menu_shown" 1 || fail "the Options menu did not open"
    sleep 0.5; press_until_gone Escape "$menu_shown" || fail "the Options menu did not close on Escape"
    sleep 0.5; check_depth $value "the Options menu"; next_value
done

kill $pid 2>/dev/null; wait $pid 2>/dev/null
[ -n "${wm_pid:-}" ] && stop_wm
[ $failures = 0 ] && echo "$WM: every value typed was taken, every name typed was saved, register A stayed"
exit $((failures > 0))
CASES
chmod +x "$scratch/cases.sh"

pids=()
for wm in "${runnable[@]}"; do
    mkdir -p "$scratch/$wm"
    LIB="$lib" WMLIB="$here/wm-lib.sh" APP="$app" WM="$wm" SHOTS="$shots" SCRATCH="$scratch" IRS="$scratch/irs" \
        with_virtual_display 1920x1080 "$scratch/cases.sh" > "$scratch/$wm.out" 2>&1 &
    pids+=($!)
done
status=0
for i in "${!pids[@]}"; do
    wait "${pids[$i]}" || status=1
    grep -v -e '^Cannot connect' -e 'jack' -e '^Jack' "$scratch/${runnable[$i]}.out"
done
exit $status
