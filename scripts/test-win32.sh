#!/usr/bin/env bash
# Builds the Windows program (scripts/windows-package.sh: the program, the module, Tools, the
# stand-in messenger, the tests, the deployed folder and the installer) and runs the Windows
# tests under Wine on a virtual X display, in a Wine prefix made fresh for this run, from a
# copy of the deployed folder. Closes with "win32: N passed, N failed, N skipped".
# Without the dependency prefix (and no archive of it to unpack) it says so in one line and
# succeeds: building the prefix takes longer than a test run should.
#   test-win32.sh [test name filter...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${POLYVANE_WIN64_BUILD_DIR:-$root/build-win64}
export POLYVANE_WIN64_BUILD_DIR=$build

if ! bash "$root/scripts/windows-deps.sh" --status >/dev/null; then
    echo "windows-program: SKIPPED (no mingw prefix; bash scripts/windows-deps.sh builds it in ~21 min)"
    exit 0
fi
bash "$root/scripts/windows-package.sh"

wine=$(command -v wine || command -v wine64 || true)
wineserver=$(command -v wineserver || true)
[ -n "$wineserver" ] || wineserver=/usr/lib/wine/wineserver
if [ -z "$wine" ] || [ ! -x "$wineserver" ]; then
    echo "Wine is missing: run scripts/deps.sh test first." >&2
    echo "win32: 0 passed, 1 failed"
    exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/polyvane-wine.XXXXXX")
export WINEPREFIX="$work/prefix"
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko: their installers would wait for a click on the virtual display.
export WINEDLLOVERRIDES="mscoree,mshtml="

display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
    display=$((display + 1))
done
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
cleanup() {
    "$wineserver" -k >/dev/null 2>&1 || true
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 100); do
    [ -e "/tmp/.X11-unix/X$display" ] && break
    sleep 0.1
done
export DISPLAY=":$display"

started=$(date +%s)
if ! timeout 300 "$wine" wineboot -i >"$work/wineboot.log" 2>&1; then
    cat "$work/wineboot.log" >&2
    echo "The Wine prefix could not be made." >&2
    echo "win32: 0 passed, 1 failed"
    exit 1
fi
# Without a window manager on the display, Wine waits two seconds for one each time it hides
# a managed window; its windows are left unmanaged instead.
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >>"$work/wineboot.log" 2>&1
"$wineserver" -w || true
echo "Wine prefix ready in $(( $(date +%s) - started )) s"

# The tests start Tools.exe and the stand-in from their own folder: the deployed program
# folder, so Tools.exe runs with exactly the DLLs the installer ships.
run=$work/program
cp -r "$build/deploy/Polyvane" "$run"
cp "$build/bin/tst_win32.exe" "$build/bin/WeChat.exe" "$run/"

set +e
timeout 600 "$wine" "$run/tst_win32.exe" "$@" 2>"$work/stderr.log" | tr -d '\r' |
    tee "$work/out.log"
rc=${PIPESTATUS[0]}
set -e

passed=$(grep -c '^\[ PASS \]' "$work/out.log" || true)
failed=$(grep -c '^\[ FAIL \]' "$work/out.log" || true)
skipped=$(grep -c '^\[ SKIP \]' "$work/out.log" || true)
if ! grep -Eq '^[0-9]+ passed, [0-9]+ failed' "$work/out.log"; then
    # The run ended before its closing line: whatever was running counts as failed.
    echo "tst_win32.exe ended early (exit $rc); its standard error:" >&2
    tail -n 40 "$work/stderr.log" >&2
    failed=$((failed + 1))
fi
echo "win32: $passed passed, $failed failed, $skipped skipped"
win32_ok=1
if [ "$rc" -ne 0 ] || [ "$failed" -ne 0 ]; then
    win32_ok=0
fi

# --- The Windows program itself under Wine (tests/wine/README.md): the chrome's native side,
# the per-user secret and data folder, the installer and the installed program, and the main
# road with the stand-in as the installed messenger. Same prefix and display; skipped when a
# test name filter was given.
if [ "$#" -eq 0 ]; then
    wine_ok=1
    bash "$root/tests/wine/run.sh" "$build" "$run" || wine_ok=0
    [ "$wine_ok" -eq 1 ] || exit 1
fi
[ "$win32_ok" -eq 1 ] || exit 1
