#!/usr/bin/env bash
# Starts the built application under a virtual display, waits for its window
# titled "Morrowgate Halvorne" and checks that the program is still running a few seconds later.
set -u
app="$1"
command -v xvfb-run >/dev/null || { echo "xvfb-run is not installed"; exit 1; }

. "$(dirname "$0")/lib.sh"
scratch_home

cat > "$scratch/probe.sh" <<PROBE
#!/usr/bin/env bash
"$app" > "$scratch/app.log" 2>&1 &
pid=\$!
for _ in \$(seq 1 60); do
    if xwininfo -root -tree 2>/dev/null | grep -q 'Halvorne"'; then
        sleep 3
        if kill -0 \$pid 2>/dev/null; then
            echo "window found and application running"
            kill \$pid; wait \$pid 2>/dev/null
            exit 0
        fi
        echo "application exited after opening its window"; cat "$scratch/app.log"; exit 1
    fi
    kill -0 \$pid 2>/dev/null || { echo "application exited early"; cat "$scratch/app.log"; exit 1; }
    sleep 0.5
done
echo "no Halvorne window appeared"; xwininfo -root -tree; kill \$pid; exit 1
PROBE
chmod +x "$scratch/probe.sh"
xvfb-run -a -s "-screen 0 1280x800x24" "$scratch/probe.sh"
