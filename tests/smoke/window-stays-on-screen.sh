#!/usr/bin/env bash
# Grows the real window near the bottom and the middle of a 1920x1080 virtual display
# through the settings call-out (the low window back to 16:9, then 150 % zoom) and
# checks that it still lies inside the display each time; in between, full screen and
# Escape must bring the window back to where and how large it was.
# Screenshots of a failure go to the folder given as the second argument.
# Usage: window-stays-on-screen.sh APP SCREENSHOT-FOLDER
set -u
app="$1"
shots="$2"
lib="$(dirname "$0")/lib.sh"
. "$lib"
need_tools xvfb-run xdotool xwininfo import
mkdir -p "$shots"

scratch_home
window_settings 100 1

cat > "$scratch/drive.sh" <<'DRIVE'
#!/usr/bin/env bash
set -u
. "$LIB"
fail() { echo "$1"; import -window root "$SHOTS/on-screen-failure.png"; kill $pid 2>/dev/null; exit 1; }

open_app_window
sleep 3

# The window's place and size as the X server has them: "left top width height".
geometry() {
    xwininfo -id "$window" | awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4}
                                  /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}
inside() {
    read -r x y w h <<< "$(geometry)"
    [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le 1920 ] && [ $((y + h)) -le 1080 ]
}
place() {
    xdotool windowmove "$window" "$1" "$2"
    wait_for "[ \"\$(geometry | cut -d' ' -f1-2)\" = '$1 $2' ]" || fail "the window could not be placed at $1,$2"
}
# Places in the window at zoom 1: the header row sits below the title and message bars;
# the settings call-out opens below the cog, always at the same place.
click() { eval "$(xdotool getwindowgeometry --shell "$window")"; xdotool mousemove $((X + $1)) $((Y + $2)) click 1; sleep "${3:-1}"; }
settings_cog="1018 74"; full_screen="982 74"
zoom150="936 271"; wide="872 301"
# Opens the settings and clicks a choice in them until a condition on the window holds:
# on a busy machine the call-out may open later than the click meant for it.
choose() {
    for _ in 1 2 3; do
        click $settings_cog 2
        click $1 $2 1
        wait_for "$3" 40 && { xdotool key Escape; sleep 0.5; return 0; }
        xdotool key Escape; sleep 0.5
    done
    return 1
}

# The low window near the bottom grows back to 16:9.
place 440 500
choose $wide "[ \$(geometry | cut -d' ' -f4) -gt 600 ]" || fail "the window did not become 16:9"
import -window root "$SHOTS/on-screen-16-9.png"
inside || fail "16:9 from the low window runs off the screen: $(geometry)"
echo "16:9 from the low window: $(geometry)"

# Full screen and back: the same place and size as before.
place 440 222
before=$(geometry)
click $full_screen 2
# Full screen covers the display, never past it; a zoomed layout that cannot land on the
# last pixel rounds down.
covers() {
    read -r x y w h <<< "$(geometry)"
    [ "$x" -eq 0 ] && [ "$y" -eq 0 ] && [ "$w" -ge 1919 ] && [ "$w" -le 1920 ] && [ "$h" -ge 1079 ] && [ "$h" -le 1080 ]
}
wait_for covers || fail "full screen does not cover the display: $(geometry)"
xdotool windowfocus "$window"; sleep 0.3
xdotool key Escape
wait_for "[ \"\$(geometry)\" = '$before' ]" || fail "leaving full screen gives $(geometry), not $before"
echo "full screen and back: $(geometry)"

# 150 % from the middle of the display.
choose $zoom150 "[ \$(geometry | cut -d' ' -f3) -gt 1500 ]" || fail "the window did not grow to 150 %"
import -window root "$SHOTS/on-screen-150.png"
inside || fail "150 % runs off the screen: $(geometry)"
echo "150 % from the middle: $(geometry)"

kill $pid; wait $pid 2>/dev/null
exit 0
DRIVE
chmod +x "$scratch/drive.sh"

LIB="$lib" APP="$app" SHOTS="$shots" SCRATCH="$scratch" xvfb-run -a -s "-screen 0 1920x1080x24" "$scratch/drive.sh"
