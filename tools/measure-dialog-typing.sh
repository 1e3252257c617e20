#!/usr/bin/env bash
# Counts the names lost in the save dialog when a user types into it: on a new home folder
# each time, the preset name is clicked, then "Save as...", and once "Save preset" shows
# the name is typed after the given wait, with no click into the field, and Return pressed.
# The wait "now" types the name right after the click on "Save as...", before the dialog
# shows, as a quick typist does. SMOKE_LOAD=N runs N busy loops beside the series.
# A try whose preset file carries another name lost its name. Each window manager runs on
# a 1920x1080 virtual display of its own, side by side with the others.
# Prints one line per window manager and wait: "WM WAIT: lost N of TRIES".
# Usage: measure-dialog-typing.sh APP TRIES "WAITS" [none|icewm|metacity|fluxbox|i3|openbox ...]
#   e.g. measure-dialog-typing.sh build/Halvorne_artefacts/Release/Standalone/Halvorne 20 "now 0.3 1"
set -u
app="$(realpath "$1")"
tries="$2"
waits="$3"
shift 3
wms=("$@")
[ ${#wms[@]} -gt 0 ] || wms=(none icewm metacity fluxbox i3 openbox)
here="$(cd "$(dirname "$0")/../tests/smoke" && pwd)"
. "$here/lib.sh"
need_tools Xvfb xdotool xwininfo xprop xdpyinfo

out=$(mktemp -d)
busy=()
for _ in $(seq 1 "${SMOKE_LOAD:-0}"); do sh -c 'while :; do :; done' & busy+=($!); done
trap 'for p in "${busy[@]}"; do kill $p 2>/dev/null; done; rm -rf "$out"' EXIT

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
case "$WM" in
    none) ;;
    openbox) openbox --sm-disable > "$SCRATCH/wm.log" 2>&1 & wm_pid=$!
             wait_for "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'" 120 || fail "openbox did not start" ;;
    *) SCREEN=1920x1080 open_window_manager ;;
esac
menu_shown="xdotool search --onlyvisible --name '^menu\$'"
dialog_shown="xdotool search --onlyvisible --name '^Save preset\$'"
for wait in $WAITS; do
    lost=0; names=""
    for try in $(seq 1 "$TRIES"); do
        rm -rf "$XDG_CONFIG_HOME"; mkdir -p "$XDG_CONFIG_HOME"
        presets="$XDG_CONFIG_HOME/Morrowgate/Halvorne/Presets"
        open_app_window
        sleep 3
        name=""
        for _ in 1 2 3; do
            click_editor 450 17
            wait_for "$menu_shown" 20 && break
        done
        sleep 0.5
        menu=$(xdotool search --onlyvisible --name '^menu$' | head -1)
        if [ -n "$menu" ]; then
            eval "$(xdotool getwindowgeometry --shell "$menu" | sed -n 's/^[XYH][A-Z]*=/MENU_&/p')"
            # "Save as..." lies this far above the menu's bottom edge, at the window's zoom.
            read -r cw _ <<< "$(client_size)"
            xdotool mousemove $((MENU_X + 40)) $((MENU_Y + MENU_HEIGHT - SAVE_AS_FROM_BOTTOM * (cw - 2) / 1040))
            sleep 0.2
            if [ "$wait" = now ]; then
                # One xdotool for the click (held as long as a hand holds it) and the keys:
                # no pause between the button going up and the first key.
                xdotool mousedown 1 sleep 0.08 mouseup 1 type --delay 30 "Take 1"
                xdotool key Return
                wait_for "ls '$presets'/*.halvorne" 40
                name=$(cd "$presets" 2>/dev/null && ls *.halvorne 2>/dev/null | head -1)
            elif xdotool click 1 && wait_for "$dialog_shown" 40; then
                sleep "$wait"
                xdotool type --delay 30 "Take 1"
                xdotool key Return
                wait_for "ls '$presets'/*.halvorne" 40
                name=$(cd "$presets" 2>/dev/null && ls *.halvorne 2>/dev/null | head -1)
            fi
        fi
        [ -z "$name" ] && name="(none)"
        if [ "$name" != "Take 1.halvorne" ]; then lost=$((lost + 1)); names="$names [$try: $name]"; fi
        kill $pid 2>/dev/null; wait $pid 2>/dev/null
        # A dialog left open keeps the application up: it goes with the kill above.
        sleep 0.5
    done
    echo "$WM $wait: lost $lost of $TRIES$names"
done
[ -n "${wm_pid:-}" ] && { kill $wm_pid 2>/dev/null; wait $wm_pid 2>/dev/null; }
exit 0
SERIES
chmod +x "$out/series.sh"

series=()
for wm in "${wms[@]}"; do
    LIB="$here/lib.sh" WMLIB="$here/wm-lib.sh" APP="$app" WM="$wm" OUT="$out" TRIES="$tries" WAITS="$waits" \
        SAVE_AS_FROM_BOTTOM="${SAVE_AS_FROM_BOTTOM:-93}" \
        with_virtual_display 1920x1080 "$out/series.sh" > "$out/$wm.result" 2> "$out/$wm.log" &
    series+=($!)
done
wait "${series[@]}"
for wm in "${wms[@]}"; do
    cat "$out/$wm.result"
    [ -s "$out/$wm.log" ] && sed "s/^/$wm: /" "$out/$wm.log" | tail -5
done
exit 0
