#!/usr/bin/env bash
# Drives the real window under a virtual display the way a user would: opens the
# preset menu, types into the tempo box and a knob's value box right after choosing a
# preset from it, saves a preset through the save dialog, switches register with the
# keyboard, opens the settings call-out and the about panel, and closes the window.
# Then checks the preset on disk and the state the application saved on closing. Keys go
# where a user's go: after a click, never through a tool that hands a window the keyboard.
# Runs without a window manager and under Metacity (or the ones named), each on a virtual
# display of its own, side by side.
# Screenshots go to the folder given as the second argument (with the window manager's name
# after the first run's).
# Usage: real-use.sh APP SCREENSHOT-FOLDER [none|metacity ...]
set -u
app="$1"
shots="$2"
shift 2
wms=("$@")
[ ${#wms[@]} -gt 0 ] || wms=(none metacity)
here="$(dirname "$0")"
lib="$here/lib.sh"
. "$lib"
need_tools Xvfb xdotool import xwininfo xprop python3
mkdir -p "$shots"

scratch_home

cat > "$scratch/drive.sh" <<'DRIVE'
#!/usr/bin/env bash
set -u
. "$LIB"
. "$WMLIB"
export HOME="$SCRATCH" XDG_CONFIG_HOME="$SCRATCH/.config"
pid=""
fail() { echo "$WM: $1"; import -window root "$SHOTS/real-use-failure$SUFFIX.png"; kill $pid 2>/dev/null; exit 1; }
[ "$WM" = none ] || SCREEN=1280x800 open_window_manager
menu_shown="xdotool search --onlyvisible --name '^menu\$'"
# A key sent before a new menu has the keyboard is lost on a busy machine: send it again.
# A click that reaches the window while the last menu is still going away opens nothing
# on a busy machine: click again.
open_preset_menu() {
    for _ in 1 2 3; do
        click $preset_name 0
        wait_for "$menu_shown" 20 && return 0
    done
    return 1
}
close_menu() {
    for _ in $(seq 1 15); do
        xdotool key Escape
        wait_for "! $menu_shown" 4 && return 0
    done
    return 1
}

open_app_window
sleep 3
eval "$(xdotool getwindowgeometry --shell "$window")"

# Places in the window: the header row sits below the title and message bars.
click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; sleep "${3:-1}"; }
preset_name="451 74"; settings_cog="1018 74"; version_stamp="595 74"; close_button="1025 13"
quiet_spot="49 321"    # the window background between the input meter and slot I

import -window root "$SHOTS/real-window$SUFFIX.png"

open_preset_menu || fail "the preset menu did not open"
sleep 0.5
import -window root "$SHOTS/preset-menu$SUFFIX.png"
close_menu || fail "the preset menu did not close"

# A click on a menu item moves the keyboard focus to the menu's own window; a value box
# clicked right after must still take the keys typed into it, not the register keys 1 to 4.
# "Chime" is the seventh factory preset; it shows the amp and effect rows.
choose_chime() {
    local menu MENU_X MENU_Y
    open_preset_menu || fail "the preset menu did not open to choose a preset"
    sleep 1
    menu=$(xdotool search --onlyvisible --name '^menu$' | head -1)
    eval "$(xdotool getwindowgeometry --shell "$menu" | sed -n 's/^[XY]=/MENU_&/p')"
    xdotool mousemove $((MENU_X + 37)) $((MENU_Y + 156)) click 1
    wait_for "! $menu_shown" 20 || fail "the preset menu did not close on a choice"
    sleep 1
}
type_into() { click $1 $2 0.5; xdotool type --delay 50 "$3"; xdotool key Return; sleep 1; }
# The letter of the register whose cell has the lit frame: the cells start 270 px into the
# header row and lie 26 px apart.
active_register() {
    local lit letters=ABCD
    lit=$(import -window root -crop 110x1+$((X + 260))+$((Y + 74)) -depth 8 txt:- | awk -F'[,:]' '/#9778FF/ {print $1; exit}')
    [ -n "$lit" ] && echo "${letters:$(((lit + 3) / 26)):1}"
}
tempo_box="432 609"; tight_value="541 545"
choose_chime    # lays the window out as the choices below leave it
choose_chime
type_into $tempo_box 140
import -window root "$SHOTS/tempo-typed$SUFFIX.png"
[ "$(active_register)" = A ] || fail "digits typed into the tempo box switched the register to $(active_register)"
choose_chime
type_into $tight_value 2.5
import -window root "$SHOTS/tight-typed$SUFFIX.png"
[ "$(active_register)" = A ] || fail "digits typed into TIGHT's value box switched the register to $(active_register)"

# "Save as..." lies 93 px above the menu's bottom edge; the name is typed as soon as the
# dialog shows, with no click into its field.
open_preset_menu || fail "the preset menu did not open again"
sleep 1
menu=$(xdotool search --onlyvisible --name '^menu$' | head -1)
eval "$(xdotool getwindowgeometry --shell "$menu" | sed -n 's/^[XYH][A-Z]*=/MENU_&/p')"
xdotool mousemove $((MENU_X + 40)) $((MENU_Y + MENU_HEIGHT - 93)); sleep 0.2; xdotool click 1
wait_for "xdotool search --onlyvisible --name '^Save preset\$'" 40 || fail "the save dialog did not open"
sleep 0.3
xdotool type --delay 20 "Real Use"; sleep 0.5
import -window root "$SHOTS/save-dialog$SUFFIX.png"
xdotool key Return
wait_for "[ -f '$XDG_CONFIG_HOME/Morrowgate/Halvorne/Presets/Real Use.halvorne' ]" || fail "the preset file was not written"

# Keys go to the window once it was clicked, as after any use of it.
click $quiet_spot 0.5
xdotool key 2; sleep 1
import -window root "$SHOTS/register-b$SUFFIX.png"

click $settings_cog 2
import -window root "$SHOTS/settings-callout-window$SUFFIX.png"
xdotool key Escape; sleep 0.5

click $version_stamp 2
import -window root "$SHOTS/about-window$SUFFIX.png"
xdotool key Escape; sleep 0.5

click $close_button 0
for _ in $(seq 1 20); do kill -0 $pid 2>/dev/null || break; sleep 0.5; done
kill -0 $pid 2>/dev/null && fail "the application did not close"
exit 0
DRIVE
chmod +x "$scratch/drive.sh"

pids=()
for wm in "${wms[@]}"; do
    suffix=""; [ "$wm" = "${wms[0]}" ] || suffix="-$wm"
    mkdir -p "$scratch/$wm/.config"
    LIB="$lib" WMLIB="$here/wm-lib.sh" APP="$app" SHOTS="$shots" SCRATCH="$scratch/$wm" WM="$wm" SUFFIX="$suffix" \
        with_virtual_display 1280x800 "$scratch/drive.sh" > "$scratch/$wm.out" 2>&1 &
    pids+=($!)
done
status=0
for i in "${!pids[@]}"; do
    wait "${pids[$i]}" || status=1
    cat "$scratch/${wms[$i]}.out"
done
[ $status = 0 ] || exit 1

# The state the standalone application saved when its window closed, and the preset saved
# right after the values were typed.
for wm in "${wms[@]}"; do
config="$scratch/$wm/.config"
echo -n "$wm: "
python3 - "$config/Halvorne.settings" "$config/Morrowgate/Halvorne/Presets/Real Use.halvorne" <<'CHECK' || exit 1
import re, sys, xml.etree.ElementTree as tree

# The framework's own base64: "<size>." then 6-bit groups, low bits first.
alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
def decode(text):
    size, _, chars = text.partition(".")
    bits = 0
    for i, c in enumerate(chars):
        bits |= alphabet.index(c) << (6 * i)
    return bits.to_bytes((6 * len(chars) + 7) // 8, "little")[: int(size)]

values = {v.get("name"): v.get("val") for v in tree.parse(sys.argv[1]).getroot().iter("VALUE")}
state = decode(values["filterState"]).decode("utf-8")
problems = []
if not re.search(r'^name = "Real Use"$', state, re.M):
    problems.append("the saved state does not name the preset")
if not re.search(r'^active = "B"$', state, re.M):
    problems.append("the saved state does not have register B active")
if not re.search(r'^tempo = 140(\.0*)?$', state, re.M):
    problems.append("the tempo typed into its box after choosing a preset was not taken")
preset = open(sys.argv[2], encoding="utf-8").read()
if not re.search(r'^tight = 2\.50*$', preset, re.M):
    problems.append("the TIGHT value typed into its box after choosing a preset was not taken")
if problems:
    print("\n".join(problems)); print(state[:2000]); sys.exit(1)
print("values typed after the preset menu taken, preset saved, register B active, state saved on closing")
CHECK
done
