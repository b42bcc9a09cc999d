#!/usr/bin/env bash
# Builds Polyvane and starts it. Without a display it starts a virtual X display, runs the
# program there for a few seconds and saves a screenshot.
#   run.sh [--demo] [program arguments...]
# --demo: the stand-in messenger is registered as the installed messenger (through the
# registry file of the data directory) and the program runs on the live X11 desktop, so that
# accounts can be added, switched, marked unread and given a phrase.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${POLYVANE_BUILD_DIR:-$root/build}
demo=0
if [ "${1:-}" = "--demo" ]; then
    demo=1
    shift
fi

bash "$root/scripts/deps.sh" run
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPOLYVANE_TESTS=OFF
targets=(Polyvane)
[ "$demo" = 1 ] && targets+=(standin)
cmake --build "$build" --target "${targets[@]}" -j"$(nproc)"

program="$build/bin/Polyvane"
if [ "$demo" = 1 ]; then
    home=${POLYVANE_HOME:-$build/demo-home}
    data="$home/WeChatData"
    mkdir -p "$data"
    export POLYVANE_HOME="$home"
    export POLYVANE_DESKTOP=x11
    export QT_QPA_PLATFORM=xcb
    export STANDIN_LOG="$home/standin.log"
    # The messenger "installed" in the stand-in's folder, and its data folder. JSON strings:
    # backslashes and quotes in the paths are escaped.
    json_text() { printf '%s' "$1" | sed -e 's/\\/\\\\/g' -e 's/"/\\"/g'; }
    cat >"$home/registry.json" <<JSON
{
  "registry": [
    {"root": "HKLM", "path": "Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\WeChat",
     "view": "both",
     "values": {"DisplayName": "微信", "InstallLocation": "$(json_text "$build/standin")"}},
    {"root": "HKCU", "path": "Software\\\\Tencent\\\\WeChat",
     "values": {"FileSavePath": "$(json_text "$data")"}}
  ]
}
JSON
    echo "Demo: the stand-in messenger is registered in $home/registry.json; its data folder"
    echo "is $data. Press 登录微信, pick 添加新微信, then press the stand-in's 登录 button."
fi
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
