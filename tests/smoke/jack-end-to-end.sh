#!/usr/bin/env bash
# Audio end to end through a real JACK server: starts a dummy-backend server of
# its own, the application (with its standalone settings pointing at JACK, input
# unmuted) under a virtual display, and the probe client that plays noise in and
# checks what comes out, and that the application's ports carry its own name in a
# patchbay. Stops every process it started.
set -u
app="$1"
probe="$2"
for tool in jackd jack_lsp xvfb-run; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 1; }
done

scratch=$(mktemp -d)
server="halvorne-test-$$"
jackd_pid=""
cleanup()
{
    [ -n "$jackd_pid" ] && kill "$jackd_pid" 2>/dev/null && wait "$jackd_pid" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT
export HOME="$scratch" XDG_CONFIG_HOME="$scratch/.config" JACK_DEFAULT_SERVER="$server"
export JACK_NO_AUDIO_RESERVATION=1
mkdir -p "$XDG_CONFIG_HOME"

# The standalone application's own settings: the JACK device, its input heard.
cat > "$scratch/.config/Halvorne.settings" <<'SETTINGS'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000.0" audioDeviceBufferSize="256" audioDeviceInChans="11"
                 audioDeviceOutChans="11"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
SETTINGS

jackd --no-realtime -n "$server" -d dummy -r 48000 -p 256 > "$scratch/jackd.log" 2>&1 &
jackd_pid=$!
for _ in $(seq 1 50); do
    jack_lsp > /dev/null 2>&1 && break
    sleep 0.2
done
jack_lsp > /dev/null 2>&1 || { echo "the JACK server did not start"; cat "$scratch/jackd.log"; exit 1; }

cat > "$scratch/run.sh" <<RUN
#!/usr/bin/env bash
"$app" > "$scratch/app.log" 2>&1 &
pid=\$!
"$probe"
result=\$?
# The probe found the ports whatever their client's name; a user picks them by it.
if [ \$result -eq 0 ] && ! jack_lsp | grep -qx 'Halvorne:out_1'; then
    echo "the application's JACK client is not named Halvorne"; result=1
fi
kill \$pid 2>/dev/null; wait \$pid 2>/dev/null
[ \$result -eq 0 ] || { echo "application log:"; cat "$scratch/app.log"; jack_lsp -c; }
exit \$result
RUN
chmod +x "$scratch/run.sh"
xvfb-run -a -s "-screen 0 1280x800x24" "$scratch/run.sh"
