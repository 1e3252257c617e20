#!/usr/bin/env bash
# Hovers and clicks the real window's outlined buttons under a virtual display, at zoom
# 100 and 125, and after each action compares the window as its repaints left it with
# a whole paint of it (the window unmapped and mapped again): not one pixel of the
# editor may differ. The title and message bars above the editor are left out: they
# show whether the window has the focus, which mapping it again changes.
# Screenshots of a failure go to the folder given as the second argument.
# Usage: check-window-repaints.sh APP SCREENSHOT-FOLDER
set -u
app="$1"
shots="$2"
lib="$(cd "$(dirname "$0")/../tests/smoke" && pwd)/lib.sh"
. "$lib"
need_tools xvfb-run xdotool xwininfo import compare convert identify
mkdir -p "$shots"

cat > "${TMPDIR:-/tmp}/window-repaints-drive.$$.sh" <<'DRIVE'
#!/usr/bin/env bash
set -u
. "$LIB"
fail() { echo "$1"; kill $pid 2>/dev/null; exit 1; }
bars=57 # the title and message bars, not zoomed

open_app_window
sleep 3

# Places are window pixels at zoom 100; the editor below the bars grows with the zoom.
at() { echo $(( 1 + ($1 - 1) * ZOOM / 100 )) $(( bars + ($2 - bars) * ZOOM / 100 )); }
move() { eval "$(xdotool getwindowgeometry --shell "$window")"; read -r px py <<< "$(at "$1" "$2")"; xdotool mousemove $((X + px)) $((Y + py)); }
# The editor's part of the window as the screen shows it now.
editor_shot() {
    eval "$(xdotool getwindowgeometry --shell "$window")"
    import -window root "$SCRATCH/root.png"
    convert "$SCRATCH/root.png" -crop "${WIDTH}x$((HEIGHT - bars))+${X}+$((Y + bars))" +repage "$1"
}
# Takes the editor's picture once two in a row agree and show more than a blank.
settled_shot() {
    editor_shot "$1"
    # A loaded machine can take seconds to paint a window mapped again.
    for _ in $(seq 1 100); do
        sleep 0.3
        editor_shot "$SCRATCH/again.png"
        [ "$(compare -metric AE "$1" "$SCRATCH/again.png" null: 2>&1)" = 0 ] \
            && [ "$(identify -format '%k' "$1")" -gt 50 ] && return 0
        cp "$1" "$SCRATCH/before.png"
        mv "$SCRATCH/again.png" "$1"
    done
    cp "$SCRATCH/before.png" "$SHOTS/repaint-$ZOOM-unsettled-1.png"
    cp "$1" "$SHOTS/repaint-$ZOOM-unsettled-2.png"
    fail "zoom $ZOOM: the window's picture does not settle"
}
# The mouse leaves the window (no hover, no tooltip), the repaints settle, and the
# picture they left must be the whole paint's.
check() {
    xdotool mousemove 2 2
    settled_shot "$SCRATCH/partial.png"
    xdotool windowunmap --sync "$window"
    sleep 0.3
    xdotool windowmap --sync "$window"
    settled_shot "$SCRATCH/whole.png"
    differ=$(compare -metric AE "$SCRATCH/partial.png" "$SCRATCH/whole.png" "$SCRATCH/difference.png" 2>&1)
    if [ "$differ" != 0 ]; then
        cp "$SCRATCH/partial.png" "$SHOTS/repaint-$ZOOM-partial.png"
        cp "$SCRATCH/whole.png" "$SHOTS/repaint-$ZOOM-whole.png"
        cp "$SCRATCH/difference.png" "$SHOTS/repaint-$ZOOM-difference.png"
        fail "zoom $ZOOM, $1: $differ pixels differ from a whole paint"
    fi
}

check "as opened"
# Hovered and clicked more briefly than a tooltip takes to show.
for place in "222 74 undo" "282 74 register-A" "308 74 register-B" "400 74 previous-preset" "455 74 preset-name" \
             "790 74 POW" "944 74 bypass" "1018 74 settings" "960 128 next-IR" "78 622 HPF" "683 622 TRIM"; do
    read -r x y name <<< "$place"
    move "$x" "$y"; sleep 0.3
    check "hovered $name"
done
# Clicked, each toggle on and off again.
for place in "308 74 register-B" "282 74 register-A" "960 128 next-IR" "930 128 previous-IR" \
             "78 622 HPF" "78 622 HPF" "845 74 FX" "845 74 FX" "900 74 2IR" "900 74 2IR"; do
    read -r x y name <<< "$place"
    move "$x" "$y"; xdotool click 1; sleep 0.2
    check "clicked $name"
done
echo "zoom $ZOOM: every repaint gave a whole paint's pixels"
kill $pid; wait $pid 2>/dev/null
exit 0
DRIVE
drive="${TMPDIR:-/tmp}/window-repaints-drive.$$.sh"
chmod +x "$drive"

status=0
for zoom in 100 125; do
    (
        scratch_home
        window_settings "$zoom" 0
        LIB="$lib" APP="$app" SHOTS="$shots" SCRATCH="$scratch" ZOOM="$zoom" \
            xvfb-run -a -s "-screen 0 1920x1080x24" "$drive"
    ) || status=1
done
rm -f "$drive"
exit $status
