#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test,
# then the Windows tests under Wine (scripts/test-win32.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${POLYVANE_TEST_BUILD_DIR:-$root/build-tests}

bash "$root/scripts/deps.sh" test
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPOLYVANE_SANITIZE=ON \
    -DPOLYVANE_TESTS=ON
cmake --build "$build" -j"$(nproc)"
cd "$build"
ctest --output-on-failure -j"$(nproc)" "$@"
# The Windows backend, Tools.exe and the stand-in messenger: built with mingw-w64 and tested
# under Wine on a virtual display.
bash "$root/scripts/test-win32.sh"
