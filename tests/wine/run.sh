#!/usr/bin/env bash
# Runs the Windows program's tests under Wine, in the prefix and on the display that the
# caller (scripts/test-win32.sh) made ready: WINEPREFIX and DISPLAY are set.
#   tests/wine/run.sh <windows build folder> <program folder> [installer]
# The build folder is scripts/windows-package.sh's (bin/ holds these tests and the stand-in);
# the program folder is a copy of its deployed folder, which the tests run from, beside the
# program's own DLLs, Tools.exe and the stand-in. The installer defaults to the build folder's
# Polyvane-*-setup.exe; without one the installed program's case runs on the program folder
# and the installer's steps are skipped. Screenshots land in <build>/screenshots. Closes with
# "wine-program: N passed, N failed, N skipped".
set -uo pipefail
build=$(cd "$1" && pwd)
run=$(cd "$2" && pwd)
setup=${3:-}
wine=$(command -v wine || command -v wine64)
prefix=${POLYVANE_MINGW_PREFIX:-/opt/polyvane-mingw}
shots="$build/screenshots"
rm -rf "$shots"
mkdir -p "$shots"
log=$(mktemp -d "${TMPDIR:-/tmp}/polyvane-wine-tests.XXXXXX")
trap 'rm -rf "$log"' EXIT

if [ -z "$setup" ]; then
    setup=$(ls -t "$build"/Polyvane-*-setup.exe 2>/dev/null | head -n 1 || true)
fi

winpath() { "$wine" winepath -w "$1" 2>/dev/null | tr -d '\r'; }

# The tests beside the deployed program; only Qt's test library is not shipped with it.
for exe in tst_chrome_win tst_usersecret_win tst_e2e_win tst_installed_win WeChat Tools; do
    [ -f "$build/bin/$exe.exe" ] && cp "$build/bin/$exe.exe" "$run/"
done
cp "$prefix/bin/Qt5Test.dll" "$run/"
export QT_QPA_PLATFORM=windows
unset POLYVANE_HOME POLYVANE_DESKTOP POLYVANE_SIM QT_PLUGIN_PATH

passed=0
failed=0
skipped=0
# run <name> <timeout s> [VAR=value...]: one QtTest program; its totals are added up.
run() {
    local name=$1 limit=$2
    shift 2
    local exe="$run/$name.exe"
    if [ ! -f "$exe" ]; then
        echo "$name: not built" >&2
        failed=$((failed + 1))
        return
    fi
    local started=$(date +%s)
    # QtTest's report goes to a file: a console program's own output may not reach a pipe
    # under Wine.
    env "$@" timeout "$limit" "$wine" "$exe" -o "$(winpath "$log/$name.txt"),txt" \
        >"$log/$name.stderr" 2>&1
    local rc=$?
    tr -d '\r' <"$log/$name.txt" >"$log/$name.log" 2>/dev/null || true
    # Passing cases are left out; everything else (failures, skips, notes, figures) shows.
    grep -v '^PASS   :' "$log/$name.log" || true
    local totals
    totals=$(grep -E '^Totals: [0-9]+ passed, [0-9]+ failed, [0-9]+ skipped' "$log/$name.log" |
        tail -n 1)
    if [ -z "$totals" ]; then
        echo "$name ended without its totals (exit $rc); its output:" >&2
        tail -n 30 "$log/$name.stderr" >&2
        failed=$((failed + 1))
        return
    fi
    read -r p f s <<<"$(echo "$totals" | sed -E 's/^Totals: ([0-9]+) passed, ([0-9]+) failed, ([0-9]+) skipped.*/\1 \2 \3/')"
    passed=$((passed + p))
    failed=$((failed + f))
    skipped=$((skipped + s))
    if [ "$rc" -ne 0 ] && [ "$f" -eq 0 ]; then
        failed=$((failed + 1))
    fi
    echo "$name: $p passed, $f failed, $s skipped in $(( $(date +%s) - started )) s"
}

run tst_chrome_win 180
run tst_usersecret_win 120
run tst_e2e_win 300 POLYVANE_SHOTS="$(winpath "$shots")"
if [ -n "$setup" ]; then
    run tst_installed_win 300 POLYVANE_SETUP="$(winpath "$setup")" POLYVANE_SHOTS="$(winpath "$shots")"
else
    echo "No installer found: the installed program's test runs on $run."
    run tst_installed_win 300 POLYVANE_PROGRAM_DIR="$(winpath "$run")" POLYVANE_SHOTS="$(winpath "$shots")"
fi

echo "wine-program: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
