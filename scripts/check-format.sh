#!/usr/bin/env bash
# Lists the C++ sources that clang-format 14 would change, and fails when there are any.
#   check-format.sh [files...]      (default: every tracked .cpp and .h)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

formatter=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$formatter" ]; then
    echo "check-format: clang-format 14 is not installed (scripts/deps.sh build)" >&2
    exit 1
fi
if ! "$formatter" --version | grep -q "version 14\."; then
    echo "check-format: $formatter is not clang-format 14" >&2
    exit 1
fi

if [ $# -gt 0 ]; then
    files=("$@")
else
    if ! command -v git >/dev/null; then
        echo "check-format: git is not installed (scripts/deps.sh test)" >&2
        exit 1
    fi
    mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
    # Without files clang-format would read its standard input and find nothing to complain of.
    if [ ${#files[@]} -eq 0 ]; then
        echo "check-format: git lists no tracked .cpp or .h file here" >&2
        exit 1
    fi
fi

# One run over all files; every complaint names its file first.
mapfile -t drift < <("$formatter" --style=file --dry-run --Werror "${files[@]}" 2>&1 \
    | sed -n -E 's/^(.+):[0-9]+:[0-9]+: (error|warning): .*/\1/p' | sort -u)
if [ ${#drift[@]} -gt 0 ]; then
    echo "These files differ from .clang-format (clang-format -i <file> mends them):" >&2
    printf '  %s\n' "${drift[@]}" >&2
    exit 1
fi
echo "check-format: ${#files[@]} files formatted"
