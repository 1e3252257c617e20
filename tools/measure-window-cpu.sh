#!/usr/bin/env bash
# Measures what the standalone window costs in CPU: starts the application under a
# virtual display with a scratch home folder, lets it settle, then reads the
# process's own CPU time (user + system, from /proc) over 10 s, three times, and
# prints the median in percent of one core, for the whole process and for its
# message thread (which paints the window) alone. CPU time rather than wall time,
# so a busy machine changes the figure little.
#   measure-window-cpu.sh APP [idle|playing] [ZOOM_PERCENT]
# idle:    no audio device, default sound, nothing touched.
# playing: a dummy-backend JACK server of its own, a generated DI loop playing,
#          the spectrum analyser on (the default) and the power amp switched on
#          (zoom 100 only; SHOT=FILE.png saves a screenshot once it plays).
set -u
app="$(realpath "$1")"
mode="${2:-idle}"
zoom="${3:-100}"
case "$mode" in idle|playing) ;; *) echo "mode is idle or playing"; exit 2 ;; esac
# The clicks that start the loop and the amp are placed for the window at zoom 1.
[ "$mode" = playing ] && [ "$zoom" != 100 ] && { echo "playing is measured at zoom 100"; exit 2; }
for tool in xvfb-run xdotool python3; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 1; }
done
[ "$mode" = playing ] && { command -v jackd >/dev/null || { echo "jackd is not installed"; exit 1; }; }

scratch=$(mktemp -d)
jackd_pid=""
cleanup()
{
    [ -n "$jackd_pid" ] && kill "$jackd_pid" 2>/dev/null && wait "$jackd_pid" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT
export HOME="$scratch" XDG_CONFIG_HOME="$scratch/.config"
mkdir -p "$XDG_CONFIG_HOME/Morrowgate/Halvorne"
cat > "$XDG_CONFIG_HOME/Morrowgate/Halvorne/Halvorne.settings" <<SETTINGS
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="zoom" val="$zoom"/>
  <VALUE name="windowLow" val="0"/>
</PROPERTIES>
SETTINGS

if [ "$mode" = playing ]; then
    server="halvorne-measure-$$"
    export JACK_DEFAULT_SERVER="$server" JACK_NO_AUDIO_RESERVATION=1 JUCE_JACK=1
    cat > "$XDG_CONFIG_HOME/Halvorne.settings" <<'SETTINGS'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000.0" audioDeviceBufferSize="256" audioDeviceInChans="11"
                 audioDeviceOutChans="11"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="1"/>
</PROPERTIES>
SETTINGS

    # A DI loop where the application looks for one: plucked notes with a few
    # decaying harmonics, 8 s of 16-bit mono at 48 kHz.
    mkdir -p "$HOME/samples/Halvorne"
    python3 - "$HOME/samples/Halvorne/measure-loop.wav" <<'LOOP'
import math, struct, sys, wave
rate, seconds = 48000, 8
notes = [82.4, 110.0, 146.8, 196.0, 246.9, 329.6, 196.0, 110.0]
frames = bytearray()
for n in range(rate * seconds):
    t = n / rate
    note = int(t / 1.0) % len(notes)
    since = t - int(t)
    f = notes[note]
    v = sum(math.sin(2 * math.pi * f * k * since) * math.exp(-since * (2 + k)) / k for k in range(1, 9))
    frames += struct.pack('<h', int(max(-1.0, min(1.0, 0.3 * v)) * 32767))
with wave.open(sys.argv[1], 'wb') as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(rate); w.writeframes(bytes(frames))
LOOP

    jackd --no-realtime -n "$server" -d dummy -r 48000 -p 256 > "$scratch/jackd.log" 2>&1 &
    jackd_pid=$!
    for _ in $(seq 1 50); do
        jack_lsp > /dev/null 2>&1 && break
        sleep 0.2
    done
    jack_lsp > /dev/null 2>&1 || { echo "the JACK server did not start"; cat "$scratch/jackd.log"; exit 1; }
fi

cat > "$scratch/measure.sh" <<'MEASURE'
#!/usr/bin/env bash
set -u
"$APP" > "$SCRATCH/app.log" 2>&1 &
pid=$!
window=""
for _ in $(seq 1 120); do
    window=$(xdotool search --name '^Morrowgate Halvorne$' 2>/dev/null | head -1)
    [ -n "$window" ] && break
    kill -0 $pid 2>/dev/null || { echo "the application exited early"; cat "$SCRATCH/app.log"; exit 1; }
    sleep 0.5
done
[ -n "$window" ] || { echo "no window appeared"; kill $pid; exit 1; }
sleep 4

if [ "$MODE" = playing ]; then
    # Places in the window at zoom 1, below its title bar and the muted-input bar.
    eval "$(xdotool getwindowgeometry --shell "$window")"
    at() { echo $((X + $1)) $((Y + $2)); }
    xdotool windowfocus "$window"; sleep 0.3
    xdotool mousemove $(at 49 321) click 1; sleep 0.5   # a quiet spot, so the keys go to the window
    xdotool key space; sleep 0.5                          # the DI loop
    xdotool mousemove $(at 790 74) click 1; sleep 0.5     # the power amp's switch
    xdotool mousemove $(at 49 321); sleep 0.3
    [ -n "${SHOT:-}" ] && import -window root "$SHOT"
fi
sleep 6

ticks_per_second=$(getconf CLK_TCK)
# User plus system time of the whole process, and of its message thread alone (the
# thread whose id is the process's): the window's share beside the audio thread's.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
ui_ticks() { awk '{ print $14 + $15 }' "/proc/$pid/task/$pid/stat"; }
percent() { awk -v d="$1" -v hz="$ticks_per_second" 'BEGIN { printf "%.1f", 100 * d / hz / 10 }'; }
figures=(); ui_figures=()
for run in 1 2 3; do
    before=$(cpu_ticks); ui_before=$(ui_ticks)
    sleep 10
    after=$(cpu_ticks); ui_after=$(ui_ticks)
    figures+=("$(percent $((after - before)))")
    ui_figures+=("$(percent $((ui_after - ui_before)))")
done
kill $pid; wait $pid 2>/dev/null
median() { printf '%s\n' "$@" | sort -g | sed -n 2p; }
echo "process: runs ${figures[*]} % of a core; median $(median "${figures[@]}") %"
echo "message thread: runs ${ui_figures[*]} %; median $(median "${ui_figures[@]}") %"
MEASURE
chmod +x "$scratch/measure.sh"

APP="$app" SCRATCH="$scratch" MODE="$mode" SHOT="${SHOT:-}" xvfb-run -a -s "-screen 0 2560x1600x24" "$scratch/measure.sh"
