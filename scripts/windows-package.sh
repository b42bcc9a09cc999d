#!/usr/bin/env bash
# Builds Polyvane for 64-bit Windows and makes its installer, on Linux: the program, the module,
# Tools and the Windows tests are cross-built with Debian's mingw-w64 against the dependency
# prefix of scripts/windows-deps.sh (built, or unpacked from an archive, when missing), then
# deployed into a self-contained folder and packed with Debian's makensis.
#   windows-package.sh                  build, deploy, installer; prints the installer's path
#   windows-package.sh --no-installer   build and deploy only
# Outputs (POLYVANE_WIN64_BUILD_DIR, default <repo>/build-win64):
#   bin/                          the build (Polyvane.exe, keelson_vs.1.3.6.dll, Tools.exe,
#                                 WeChat.exe (the stand-in), tst_win32.exe)
#   deploy/Polyvane/              the self-contained program folder
#   Polyvane-<version>-setup.exe  the installer
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${POLYVANE_WIN64_BUILD_DIR:-$root/build-win64}")
prefix=${POLYVANE_MINGW_PREFIX:-/opt/polyvane-mingw}
host=x86_64-w64-mingw32
installer=1
for arg in "$@"; do
    case "$arg" in
        --no-installer) installer=0 ;;
        *) echo "usage: $0 [--no-installer]" >&2; exit 2 ;;
    esac
done

say() { echo "windows-package: $*"; }
started=$(date +%s)

bash "$root/scripts/windows-deps.sh"

say "building into $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPOLYVANE_TESTS=ON \
    -DCMAKE_TOOLCHAIN_FILE="$prefix/share/polyvane-mingw/toolchain.cmake" >"$build.configure.log" 2>&1 \
    || { cat "$build.configure.log" >&2; exit 1; }
rm -f "$build.configure.log"
nice cmake --build "$build" -j"$(nproc)"

version=$(sed -n 's/^project(Polyvane VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || { echo "no version in CMakeLists.txt" >&2; exit 1; }

# --- The self-contained folder -----------------------------------------------------------
deploy=$build/deploy/Polyvane
rm -rf "$build/deploy"
mkdir -p "$deploy"
say "deploying into $deploy"

# Where the DLLs a binary imports may come from: our own build, then the prefix (Qt, OpenSSL,
# curl, sqlite, jsoncpp, zlib and the compiler's runtime). Anything else must be Windows' own.
search=("$build/bin" "$prefix/bin")
wine_dlls=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows

find_dll() {
    local name=$1 dir match
    for dir in "${search[@]}"; do
        match=$(find "$dir" -maxdepth 1 -iname "$name" -print -quit 2>/dev/null)
        [ -n "$match" ] && { echo "$match"; return 0; }
    done
    return 1
}

declare -A shipped=()
system=()
queue=()
ship() { # ship <source file> <folder in deploy>
    local dest=$deploy/$2/$(basename "$1")
    mkdir -p "$deploy/$2"
    cp "$1" "$dest"
    queue+=("$dest")
}

for program in Polyvane.exe Tools.exe keelson_vs.1.3.6.dll; do
    [ -f "$build/bin/$program" ] || { echo "missing $build/bin/$program" >&2; exit 1; }
    ship "$build/bin/$program" .
    shipped[${program,,}]=1
done
# The plugins Qt loads by itself: the Windows platform, the native style, the image formats
# (the program's images are PNG, ICO and SVG) and the SVG icon engine.
for plugin in platforms/qwindows.dll styles/qwindowsvistastyle.dll imageformats/qsvg.dll \
              imageformats/qico.dll imageformats/qjpeg.dll imageformats/qgif.dll \
              iconengines/qsvgicon.dll; do
    ship "$prefix/plugins/$plugin" "$(dirname "$plugin")"
done

# Walks the import tables: every DLL that a shipped binary imports and that is not Windows'
# own is shipped beside the program, and walked in turn.
while [ ${#queue[@]} -gt 0 ]; do
    binary=${queue[0]}
    queue=("${queue[@]:1}")
    while read -r dll; do
        key=${dll,,}
        [ -n "${shipped[$key]:-}" ] && continue
        shipped[$key]=1
        if source=$(find_dll "$dll"); then
            ship "$source" .
        else
            system+=("$dll")
        fi
    done < <("$host-objdump" -p "$binary" | sed -n 's/^\s*DLL Name: //p' | tr -d '\r')
done

# What is left to Windows must be Windows' own: Wine carries the same DLL names.
if [ -d "$wine_dlls" ]; then
    for dll in "${system[@]}"; do
        if ! find "$wine_dlls" -maxdepth 1 -iname "$dll" | grep -q .; then
            echo "windows-package: $dll is imported but neither built, in the prefix nor a system DLL" >&2
            exit 1
        fi
    done
fi
say "system DLLs left to Windows: $(printf '%s\n' "${system[@]}" | sort -f | tr '\n' ' ')"

# Qt looks for plugins in its build prefix first (C:\opt\polyvane-mingw\plugins on the user's
# machine, a folder any user may create): this qt.conf makes the program's own folder Qt's
# only prefix.
printf '[Paths]\nPrefix = .\nPlugins = .\n' >"$deploy/qt.conf"
cp "$root/gui/skin/resources/Polyvane.ico" "$deploy/"
cp "$root/base/config/polyvane.conf.example" "$deploy/"
# The style sheets and images are compiled into the program and the module (Qt resources).

# Debug information and symbol tables are of no use on the user's machine.
find "$deploy" -maxdepth 1 -iname '*.exe' -o -maxdepth 1 -iname 'keelson_vs*.dll' \
    -o -maxdepth 1 -iname 'libqz*.dll' -o -maxdepth 1 -iname 'libpolyplatform.dll' |
    while read -r file; do "$host-strip" --strip-unneeded "$file"; done

say "$(find "$deploy" -type f | wc -l) files, $(du -sh "$deploy" | cut -f1) in $deploy"

if [ "$installer" = 0 ]; then
    exit 0
fi

# --- The installer -----------------------------------------------------------------------
command -v makensis >/dev/null || { echo "makensis is missing: bash scripts/deps.sh test" >&2; exit 1; }
setup=$build/Polyvane-$version-setup.exe
filelist=$build/deploy/uninstall-files.nsh
{
    (cd "$deploy" && find . -type f | sort) | sed 's|^\./||; s|/|\\|g' |
        while read -r file; do printf 'Delete "$INSTDIR\\%s"\n' "$file"; done
    (cd "$deploy" && find . -mindepth 1 -type d | sort -r) | sed 's|^\./||; s|/|\\|g' |
        while read -r dir; do printf 'RMDir "$INSTDIR\\%s"\n' "$dir"; done
} >"$filelist"
size_kb=$(du -sk "$deploy" | cut -f1)
makensis -V2 -DVERSION="$version" -DDEPLOY="$deploy" -DFILELIST="$filelist" \
    -DSIZE_KB="$size_kb" -DOUTFILE="$setup" "$root/packaging/windows/polyvane.nsi"
say "done in $(( $(date +%s) - started )) s"
echo "Installer: $setup ($(du -h "$setup" | cut -f1))"
