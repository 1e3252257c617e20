#!/usr/bin/env bash
# The desktop's tools know the window by its title: under a window manager (Metacity and
# Openbox by default, side by side on virtual displays of their own), `wmctrl -l` lists the
# window as "Morrowgate Halvorne", its _NET_WM_NAME is that title in UTF-8, and
# `wmctrl -c "Morrowgate Halvorne"` closes it, which quits the application with status 0.
# Screenshots of a failure go to the folder given as the second argument.
# Usage: window-name-for-tools.sh APP SCREENSHOT-FOLDER [metacity|openbox|icewm|fluxbox ...]
set -u
app="$1"
shots="$2"
shift 2
wms=("$@")
[ ${#wms[@]} -gt 0 ] || wms=(metacity openbox)
here="$(dirname "$0")"
lib="$here/lib.sh"
. "$lib"
need_tools Xvfb xdotool xwininfo xprop xdpyinfo import wmctrl
mkdir -p "$shots"

runnable=()
for wm in "${wms[@]}"; do
    case "$wm" in
        icewm|metacity|fluxbox|openbox) command -v "$wm" > /dev/null && runnable+=("$wm") || echo "$wm: not installed: skipped" ;;
        *) echo "no such window manager here: $wm"; exit 2 ;;
    esac
done
[ ${#runnable[@]} -gt 0 ] || exit 77
scratch_home

cat > "$scratch/names.sh" <<'NAMES'
#!/usr/bin/env bash
set -u
. "$LIB"
. "$WMLIB"
export HOME="$SCRATCH/$WM" XDG_CONFIG_HOME="$SCRATCH/$WM/.config"
mkdir -p "$XDG_CONFIG_HOME"
SCRATCH="$SCRATCH/$WM"
pid=""
fail() { echo "$WM: $1"; import -window root "$SHOTS/window-name-$WM-failure.png"; kill $pid 2>/dev/null; [ -n "${wm_pid:-}" ] && stop_wm; exit 1; }
if [ "$WM" = openbox ]; then
    start_wm
    wait_for "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'" 120 || fail "openbox did not start"
else
    SCREEN=1920x1080 open_window_manager
fi

open_app_window
wait_for "wmctrl -l | grep -q \"^$(printf '0x%08x' "$window") \"" 40 || fail "wmctrl does not list the window: $(wmctrl -l)"
sleep 1
listed=$(wmctrl -l | grep "^$(printf '0x%08x' "$window") ")
[[ $listed == *" Morrowgate Halvorne" ]] || fail "wmctrl lists the window as: $listed"
name=$(xprop -id "$window" _NET_WM_NAME)
[ "$name" = '_NET_WM_NAME(UTF8_STRING) = "Morrowgate Halvorne"' ] || fail "its _NET_WM_NAME: $name"
icon_name=$(xprop -id "$window" _NET_WM_ICON_NAME)
[ "$icon_name" = '_NET_WM_ICON_NAME(UTF8_STRING) = "Morrowgate Halvorne"' ] || fail "its _NET_WM_ICON_NAME: $icon_name"

wmctrl -c "Morrowgate Halvorne" || fail "wmctrl -c found no window by the title"
wait_for "! kill -0 $pid" 80 || fail "the application did not quit when wmctrl closed its window"
wait $pid
status=$?
[ $status = 0 ] || fail "the application quit with status $status"
echo "$WM: wmctrl lists the window by its title and closes it by that title"
stop_wm
NAMES
chmod +x "$scratch/names.sh"

pids=()
for wm in "${runnable[@]}"; do
    mkdir -p "$scratch/$wm"
    LIB="$lib" WMLIB="$here/wm-lib.sh" APP="$app" WM="$wm" SHOTS="$shots" SCRATCH="$scratch" \
        with_virtual_display 1920x1080 "$scratch/names.sh" > "$scratch/$wm.out" 2>&1 &
    pids+=($!)
done
status=0
for i in "${!pids[@]}"; do
    wait "${pids[$i]}" || status=1
    grep -v -e '^Cannot connect' -e 'jack' -e '^Jack' "$scratch/${runnable[$i]}.out"
done
exit $status
