#!/usr/bin/env bash
# Starts the real window on small virtual displays with a saved zoom too large for them,
# in both window shapes, and checks that the fitted window (title bar and "input muted"
# bar included) lies inside the display and is not shrunk further than it must be.
# Screenshots of a failure go to the folder given as the second argument.
# Usage: window-fits-small-screens.sh APP SCREENSHOT-FOLDER
set -u
app="$1"
shots="$2"
lib="$(dirname "$0")/lib.sh"
. "$lib"
need_tools xvfb-run xdotool xwininfo import
mkdir -p "$shots"

scratch_home

cat > "$scratch/check.sh" <<'CHECK'
#!/usr/bin/env bash
set -u
. "$LIB"
fail() { echo "$1"; import -window root "$SHOTS/small-screen-failure-$NAME.png"; kill $pid 2>/dev/null; exit 1; }

open_app_window
# The first refresh after the window shows fits it to the display.
geometry() {
    xwininfo -id "$window" | awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4}
                                  /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}
wait_for "[ \$(geometry | cut -d' ' -f3) -le $SCREEN_WIDTH ] && [ \$(geometry | cut -d' ' -f4) -le $SCREEN_HEIGHT ]" 20
sleep 1
read -r x y w h <<< "$(geometry)"
echo "$NAME: window ${w}x${h} at $x,$y"
[ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le "$SCREEN_WIDTH" ] && [ $((y + h)) -le "$SCREEN_HEIGHT" ] \
    || fail "$NAME: the window runs off the display: ${w}x${h} at $x,$y"
[ "$w" -ge $((SCREEN_WIDTH - 2)) ] || [ "$h" -ge $((SCREEN_HEIGHT - 2)) ] \
    || fail "$NAME: the window was shrunk further than the display asks: ${w}x${h}"
kill $pid; wait $pid 2>/dev/null
exit 0
CHECK
chmod +x "$scratch/check.sh"

status=0
for screen in 1366x768 1280x720 1920x1080; do
    for low in 0 1; do
        window_settings 200 "$low"
        name="$screen-$([ "$low" = 1 ] && echo low || echo wide)"
        LIB="$lib" APP="$app" SHOTS="$shots" SCRATCH="$scratch" NAME="$name" \
            SCREEN_WIDTH="${screen%x*}" SCREEN_HEIGHT="${screen#*x}" \
            xvfb-run -a -s "-screen 0 ${screen}x24" "$scratch/check.sh" || status=1
    done
done
exit $status
