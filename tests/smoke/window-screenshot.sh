#!/usr/bin/env bash
# Starts the built application under a virtual display with the given window
# preferences, waits for its window, checks the window's size and that the
# picture is neither blank nor one colour, and saves the screenshot.
#   window-screenshot.sh APP OUTPUT.png ZOOM_PERCENT WINDOW_LOW(true|false)
set -u
app="$1"
output="$2"
zoom="$3"
low="$4"
for tool in xvfb-run xwininfo import identify; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 1; }
done

. "$(dirname "$0")/lib.sh"
scratch_home
window_settings "$zoom" "$([ "$low" = true ] && echo 1 || echo 0)"

base_height=585
[ "$low" = true ] && base_height=492
want_width=$(( 1040 * zoom / 100 ))
want_height=$(( base_height * zoom / 100 ))

cat > "$scratch/shoot.sh" <<SHOOT
#!/usr/bin/env bash
"$app" > "$scratch/app.log" 2>&1 &
pid=\$!
for _ in \$(seq 1 60); do
    window=\$(xwininfo -root -tree 2>/dev/null | grep 'Halvorne"' | head -1 | awk '{print \$1}')
    [ -n "\$window" ] && break
    kill -0 \$pid 2>/dev/null || { echo "application exited early"; cat "$scratch/app.log"; exit 1; }
    sleep 0.5
done
[ -n "\$window" ] || { echo "no window appeared"; kill \$pid; exit 1; }
sleep 3   # the first refresh fits and paints the window
xwininfo -id "\$window" > "$scratch/window.txt"
import -window root "$scratch/root.png"
kill \$pid; wait \$pid 2>/dev/null
exit 0
SHOOT
chmod +x "$scratch/shoot.sh"
xvfb-run -a -s "-screen 0 2560x1600x24" "$scratch/shoot.sh" || exit 1

width=$(awk '/Width:/ {print $2}' "$scratch/window.txt")
height=$(awk '/Height:/ {print $2}' "$scratch/window.txt")
left=$(awk '/Absolute upper-left X:/ {print $4}' "$scratch/window.txt")
top=$(awk '/Absolute upper-left Y:/ {print $4}' "$scratch/window.txt")
convert "$scratch/root.png" -crop "${width}x${height}+${left}+${top}" +repage "$output"
colours=$(identify -format '%k' "$output")
echo "window ${width}x${height} (editor ${want_width}x${want_height} wanted), ${colours} colours in $output"

# The window holds the editor at its zoom; a title bar may add height.
[ $(( width - want_width )) -ge -2 ] && [ $(( width - want_width )) -le 2 ] || { echo "wrong window width"; exit 1; }
[ "$height" -ge $(( want_height - 2 )) ] && [ "$height" -le $(( want_height + 60 )) ] || { echo "wrong window height"; exit 1; }
[ "$colours" -gt 50 ] || { echo "the picture is blank or uniform"; exit 1; }
