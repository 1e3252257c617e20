#!/usr/bin/env bash
# The window draws its own title bar and must never get the window manager's frame, with a
# second title bar, on top of it: whether the window manager starts 2 s after the
# application or the application 2 s after the window manager. The framework asks for no
# frame only where the X server already knew the hint's name, which the application now
# makes itself. Both orders run side by side, under Metacity, on 1920x1080 virtual displays
# of their own: the top of _NET_FRAME_EXTENTS must stay below a title bar's height.
# Screenshots of a failure go to the folder given as the second argument.
# Usage: window-frame-late-window-manager.sh APP SCREENSHOT-FOLDER
set -u
app="$1"
shots="$2"
here="$(dirname "$0")"
. "$here/lib.sh"
need_tools Xvfb xdotool xwininfo xprop xdpyinfo import metacity
mkdir -p "$shots"
scratch_home

cat > "$scratch/order.sh" <<'ORDER'
#!/usr/bin/env bash
set -u
. "$LIB"
. "$WMLIB"
own_home "$ORDER"
WM=metacity
pid=""
fail() { echo "$ORDER: $1"; import -window root "$SHOTS/window-frame-$ORDER-failure.png"; kill $pid 2>/dev/null; [ -n "${wm_pid:-}" ] && stop_wm; exit 1; }

if [ "$ORDER" = application-first ]; then
    open_app_window; sleep 2; start_wm_and_wait
else
    start_wm_and_wait; sleep 2; open_app_window
fi
# The window manager marks a window it manages (WM_STATE), and announces the frame it gives
# it, if any.
wait_for "xprop -id $window WM_STATE | grep -q 'window state'" 80 || fail "metacity never managed the window"
sleep 1
read -r left right top bottom <<< "$(property -id "$window" _NET_FRAME_EXTENTS)"
left=${left:-0} right=${right:-0} top=${top:-0} bottom=${bottom:-0}
# A title bar is 37 px high here; a thin border is all a frameless window may get.
[ "$top" -lt 16 ] || fail "the window got a frame with a title bar: _NET_FRAME_EXTENTS $left $right $top $bottom, $(xprop -id "$window" _MOTIF_WM_HINTS)"
echo "$ORDER: no frame over the window's own title bar (_NET_FRAME_EXTENTS $left $right $top $bottom)"
kill $pid 2>/dev/null; wait $pid 2>/dev/null
stop_wm
ORDER
chmod +x "$scratch/order.sh"

run_side_by_side "$scratch/order.sh" "$scratch" ORDER "application-first window-manager-first" \
    APP="$app" SHOTS="$shots" SCRATCH="$scratch"
