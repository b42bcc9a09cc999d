#!/usr/bin/env bash
# Builds Polyvane and starts it. Without a display it starts a virtual X display, runs the
# program there for a few seconds and saves a screenshot.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${POLYVANE_BUILD_DIR:-$root/build}

bash "$root/scripts/deps.sh" run
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPOLYVANE_TESTS=OFF
cmake --build "$build" --target Polyvane -j"$(nproc)"

program="$build/bin/Polyvane"
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    exec "$program" "$@"
fi

# No display: run on a virtual one and keep a picture of what it showed.
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
    display=$((display + 1))
done
Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
    DISPLAY=":$display" xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
done
export DISPLAY=":$display"
home=${POLYVANE_HOME:-$build/run-home}
mkdir -p "$home"
POLYVANE_HOME="$home" "$program" "$@" &
app=$!
sleep "${POLYVANE_SHOT_DELAY:-4}"
mkdir -p "$build/screenshots"
shot="$build/screenshots/polyvane.png"
import -window root "$shot"
echo "Polyvane ran on the virtual display $DISPLAY; screenshot saved to $shot"
if [ "${POLYVANE_KEEP_RUNNING:-0}" = 1 ]; then
    echo "Still running (POLYVANE_KEEP_RUNNING=1); stop it with Ctrl-C."
    wait "$app"
else
    kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
fi
