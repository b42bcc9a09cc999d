#!/usr/bin/env bash
# Checks the formatting and the test naming, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test, then builds the Windows program and runs the
# Windows tests under Wine (scripts/test-win32.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${POLYVANE_TEST_BUILD_DIR:-$root/build-tests}
# A clone in another folder reuses what an earlier run compiled: ccache sees the paths inside
# the tree relative to it, and the build folder's own path does not count.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

bash "$root/scripts/deps.sh" test
# The written conventions: formatting and the test classes' names.
bash "$root/scripts/check-format.sh"
python3 "$root/scripts/check-test-names.py"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPOLYVANE_SANITIZE=ON \
    -DPOLYVANE_TESTS=ON
cmake --build "$build" -j"$(nproc)"
cd "$build"
ctest --output-on-failure -j"$(nproc)" "$@"
# The Windows program (cross-built with mingw-w64 against the dependency prefix, deployed and
# packed into its installer) and its tests under Wine on a virtual display. Without the prefix
# this prints one "windows-program: SKIPPED" line.
bash "$root/scripts/test-win32.sh"
