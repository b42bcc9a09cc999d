#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while, two at a time.
#   scripts/fuzz.sh [seconds-per-target] [target...]     (default 300 s, every target)
# New corpus entries are kept in build-fuzz/work/<name>/corpus (the checked-in seeds in
# fuzz/corpus/<name> are read, never written); crashing inputs land in
# build-fuzz/work/<name>/crashes. Prints one line per target: runs, coverage, crashes.
# Exits non-zero when any target crashed.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-300}"
shift || true
case "$seconds" in ''|*[!0-9]*) echo "usage: $0 [seconds-per-target] [target...]" >&2; exit 2 ;; esac

"$root/scripts/deps.sh" fuzz
build="$root/build-fuzz"
if [ ! -f "$build/build.ninja" ]; then
    CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPOLYVANE_FUZZ=ON -DPOLYVANE_TESTS=OFF \
        -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null \
        || { echo "cannot configure $build" >&2; exit 1; }
fi
if ! cmake --build "$build" -j"$(nproc)" --target fuzzers >"$build/build.log" 2>&1; then
    grep -E "error|FAILED" "$build/build.log" | head -20 >&2
    echo "the fuzz targets did not build (full log: $build/build.log)" >&2
    exit 1
fi

if [ $# -gt 0 ]; then
    targets=("$@")
else
    mapfile -t targets < <(cd "$build/fuzz" && ls fuzz_* | sort)
fi

work="$build/work"
mkdir -p "$work"
run_one() {
    local target="$1" name="${1#fuzz_}"
    local dir="$work/$name"
    rm -rf "$dir/crashes"
    mkdir -p "$dir/corpus" "$dir/crashes"
    # One core per target; the memory and per-input limits keep a slow input from hiding.
    # System libraries' own leaks (fontconfig and the like) are the tests' suppressions too.
    (cd "$dir" && QT_QPA_PLATFORM=offscreen \
        LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0" "$build/fuzz/$target" \
        -max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=2048 -timeout=20 \
        -artifact_prefix="$dir/crashes/" "$dir/corpus" "$root/fuzz/corpus/$name" \
        >"$dir/log.txt" 2>&1) || true
    local runs cov crashes
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log.txt" | tail -1)
    cov=$(grep -o 'cov: [0-9]*' "$dir/log.txt" | tail -1 | cut -d' ' -f2)
    crashes=$(find "$dir/crashes" -type f | wc -l)
    printf '%-20s runs %10s  coverage %6s  crashes %s\n' "$target" "${runs:-?}" "${cov:-?}" "$crashes"
}
export -f run_one
export build work root seconds

printf '%s\n' "${targets[@]}" | xargs -P 2 -I{} bash -c 'run_one "$@"' _ {} | tee "$work/summary.txt"
! grep -q 'crashes [1-9]' "$work/summary.txt"
