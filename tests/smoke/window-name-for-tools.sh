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
here="$(dirname "$0")"
. "$here/lib.sh"
need_tools Xvfb xdotool xwininfo xprop xdpyinfo import wmctrl
mkdir -p "$shots"
choose_window_managers "icewm metacity fluxbox openbox" "metacity openbox" "$@"
scratch_home

cat > "$scratch/names.sh" <<'NAMES'
#!/usr/bin/env bash
set -u
. "$LIB"
. "$WMLIB"
own_home "$WM"
pid=""
fail() { echo "$WM: $1"; import -window root "$SHOTS/window-name-$WM-failure.png"; kill $pid 2>/dev/null; [ -n "${wm_pid:-}" ] && stop_wm; exit 1; }
open_window_manager_if_any 1920x1080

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

run_side_by_side "$scratch/names.sh" "$scratch" WM "${runnable[*]}" APP="$app" SHOTS="$shots" SCRATCH="$scratch"
