#!/usr/bin/env bash
# Types into the program's own dialogs as a quick typist does: the click on the menu item
# that opens the dialog, then the keys at once, before the dialog shows. Each round:
# - preset menu, "Save as...", then "Quick N" and Return: the preset file written must be
#   "Quick N.halvorne", not the name cut short nor the name proposed, and no dialog stays;
# - preset menu, "Delete", then Return: the preset just saved goes to the trash.
# Each window manager named (none, metacity and fluxbox by default; openbox too) runs on a
# 1920x1080 virtual display of its own, side by side. ROUNDS=N runs N rounds (3 by default);
# SMOKE_LOAD=N runs N busy loops beside it. Screenshots of a failure go to the folder given
# as the second argument.
# Usage: names-typed-at-once.sh APP SCREENSHOT-FOLDER [none|metacity|fluxbox|openbox ...]
set -u
app="$1"
shots="$2"
shift 2
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/lib.sh"
need_tools Xvfb xdotool xwininfo xprop xdpyinfo import
mkdir -p "$shots"
choose_window_managers "none metacity fluxbox openbox" "none metacity fluxbox" "$@"

scratch_home
start_smoke_load

cat > "$scratch/cases.sh" <<'CASES'
#!/usr/bin/env bash
set -u
. "$LIB"
. "$WMLIB"
own_home "$WM"
failures=0
pid=""
fail() { echo "$WM: $1"; import -window root "$SHOTS/names-typed-at-once-$WM-failure.png"; [ -n "$pid" ] && kill $pid 2>/dev/null; exit 1; }
miss() {
    failures=$((failures + 1))
    echo "$WM: $1"
    import -window root "$SHOTS/names-typed-at-once-$WM-$failures.png"
}
open_window_manager_if_any 1920x1080

presets="$XDG_CONFIG_HOME/Morrowgate/Halvorne/Presets"
dialog_shown() { echo "xdotool search --onlyvisible --name '^$1\$'"; }
# Closes a dialog a case left open, so that the next round starts clean.
close_left_open() {
    wait_for "! $(dialog_shown "$1")" 1 && return 0
    for _ in 1 2 3; do xdotool key Escape; wait_for "! $(dialog_shown "$1")" 8 && return 0; done
    fail "the dialog \"$1\" could not be closed"
}
# Opens the preset menu and clicks the item the given number of pixels above its bottom
# edge as a hand does (the button held a moment), then at once types what follows.
choose_then_type() {
    local from_bottom="$1" text="$2" menu MENU_X MENU_Y MENU_HEIGHT _
    for _ in 1 2 3; do
        click_editor 450 17
        wait_for "xdotool search --onlyvisible --name '^menu\$'" 20 && break
    done
    sleep 0.5
    menu=$(xdotool search --onlyvisible --name '^menu$' | head -1)
    [ -n "$menu" ] || fail "the preset menu did not open"
    eval "$(xdotool getwindowgeometry --shell "$menu" | sed -n 's/^[XYH][A-Z]*=/MENU_&/p')"
    xdotool mousemove $((MENU_X + 40)) $((MENU_Y + MENU_HEIGHT - from_bottom)); sleep 0.3
    xdotool mousedown 1 sleep 0.08 mouseup 1 ${text:+type --delay 30 "$text"}
    xdotool key Return
}

open_app_window
sleep 3
[ "$(client_size | cut -d' ' -f1)" = 1042 ] || fail "the window did not open at 100 % ($(client_size))"

for round in $(seq 1 "${ROUNDS:-3}"); do
    # "Save as..." lies 93 px above the menu's bottom edge, "Delete" 75.
    choose_then_type 93 "Quick $round"
    if ! wait_for "[ -f '$presets/Quick $round.halvorne' ]" 40; then
        miss "round $round: \"Quick $round\" typed at once after \"Save as...\" saved: $(ls "$presets" 2>/dev/null | tr '\n' ' ')"
    fi
    close_left_open "Save preset"
    close_left_open "Name already in use"
    sleep 0.5

    [ -f "$presets/Quick $round.halvorne" ] || continue
    choose_then_type 75 ""
    if ! wait_for "[ ! -f '$presets/Quick $round.halvorne' ]" 40; then
        miss "round $round: Return typed at once after \"Delete\" left \"Quick $round\" in place"
    fi
    close_left_open "Delete preset"
    sleep 0.5
done

kill $pid 2>/dev/null; wait $pid 2>/dev/null
[ -n "${wm_pid:-}" ] && stop_wm
[ $failures = 0 ] && echo "$WM: every name typed at once was saved whole, every Return typed at once deleted"
exit $((failures > 0))
CASES
chmod +x "$scratch/cases.sh"

run_side_by_side "$scratch/cases.sh" "$scratch" WM "${runnable[*]}" APP="$app" SHOTS="$shots" SCRATCH="$scratch"
