#!/usr/bin/env bash
# Installs the Debian packages a purpose needs when they are missing.
#   deps.sh build|run|test|fuzz
set -euo pipefail

build_pkgs=(build-essential cmake ninja-build pkg-config ccache
            qtbase5-dev qtbase5-dev-tools libqt5websockets5-dev libqt5svg5-dev
            libjsoncpp-dev libcurl4-openssl-dev libssl-dev libsqlite3-dev
            libx11-dev libxtst-dev libxi-dev python3 unicode-data)
# ca-certificates: the system's CA bundle, which the program's HTTPS requests trust on Linux.
run_pkgs=(ca-certificates xvfb xauth x11-utils imagemagick fonts-dejavu-core fonts-noto-cjk)
# git: check-format.sh checks the tracked sources; xz-utils: the packed Windows prefix;
# apache2-bin, apache2-utils: the WebDAV server (and htpasswd) the team library tests start.
test_pkgs=(ca-certificates xvfb xauth x11-utils imagemagick fonts-dejavu-core fonts-noto-cjk openbox
           clang-format-14 git xz-utils
           apache2-bin apache2-utils
           g++-mingw-w64-x86-64 g++-mingw-w64-x86-64-posix wine wine64 nsis)
fuzz_pkgs=(clang-14 libclang-rt-14-dev)

case "${1:-build}" in
    build) wanted=("${build_pkgs[@]}") ;;
    run) wanted=("${build_pkgs[@]}" "${run_pkgs[@]}") ;;
    test) wanted=("${build_pkgs[@]}" "${test_pkgs[@]}") ;;
    fuzz) wanted=("${build_pkgs[@]}" "${fuzz_pkgs[@]}") ;;
    *) echo "usage: $0 build|run|test|fuzz" >&2; exit 2 ;;
esac

missing=()
for pkg in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" \
        || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    if [ "$(id -u)" -ne 0 ]; then
        echo "Run as root (or install these packages) first." >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
