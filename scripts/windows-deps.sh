#!/usr/bin/env bash
# Builds the Windows dependency prefix of Polyvane: everything the program links, for 64-bit
# Windows (x86_64-w64-mingw32, Debian's mingw-w64 with the posix thread model), from Debian 12's
# own source packages: zlib, OpenSSL 3, SQLite 3, jsoncpp, curl, Qt 5.15.8 base, Svg and
# WebSockets. The CMake toolchain file it installs is what scripts/windows-package.sh uses.
#
#   windows-deps.sh                  make the prefix up to date (seconds when it already is)
#   windows-deps.sh --pack FILE      ... then pack it into FILE (.tar.xz, with FILE.stamp)
#   windows-deps.sh --unpack FILE    replace the prefix with the one packed in FILE
#   windows-deps.sh --only zlib curl build just these components (no stamp; for trying)
#   windows-deps.sh --status         say whether the prefix is up to date; change nothing
#
# Environment:
#   POLYVANE_MINGW_PREFIX   install prefix                      [/opt/polyvane-mingw]
#   POLYVANE_MINGW_WORK     sources, build trees, logs          [${TMPDIR:-/tmp}/polyvane-windows-deps]
#   POLYVANE_MINGW_ARCHIVES folder searched for a packed prefix [<repo>/../shared/mingw-prefix]
#   QTWEBSOCKETS_GIT        git directory of qt/qtwebsockets (see "qtwebsockets" below)
#   JOBS                    parallel jobs, at most 2            [2]
#
# Up to date means: the stamp <prefix>/share/polyvane-mingw/stamp holds the hash of this
# script (which pins every source version below) and those versions. Otherwise, when the
# archive folder holds a packed prefix of exactly these source versions, it is unpacked
# instead of building (seconds instead of about 20 minutes on two cores); else every component is
# built: downloaded with `apt-get source` (a deb-src entry for bookworm is added when there is
# none), patched with Debian's series, built under `nice -n 19`, installed. Each component
# prints its start, its end and its elapsed time; full logs go to $POLYVANE_MINGW_WORK/logs/.
set -euo pipefail

PREFIX=${POLYVANE_MINGW_PREFIX:-/opt/polyvane-mingw}
WORK=${POLYVANE_MINGW_WORK:-${TMPDIR:-/tmp}/polyvane-windows-deps}
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ROOT=$(cd "$HERE/.." && pwd)
# ../shared/mingw-prefix beside the checkout; for a git worktree, beside its main checkout.
ARCHIVES=${POLYVANE_MINGW_ARCHIVES:-$ROOT/../shared/mingw-prefix}
if [ -z "${POLYVANE_MINGW_ARCHIVES:-}" ] && [ ! -d "$ARCHIVES" ]; then
    common=$(git -C "$ROOT" rev-parse --path-format=absolute --git-common-dir 2>/dev/null || true)
    [ -n "$common" ] && ARCHIVES=$(dirname "$common")/../shared/mingw-prefix
fi
JOBS=${JOBS:-2}
[ "$JOBS" -gt 2 ] && JOBS=2
SRC=$WORK/src
BUILD=$WORK/build
LOGS=$WORK/logs
STAMPS=$WORK/stamps
HOST=x86_64-w64-mingw32
# The posix thread model: std::thread, std::mutex and friends exist (the win32 flavour of
# Debian's GCC 12 lacks them), and every C++ library here shares one libstdc++-6.dll.
CC=$HOST-gcc-posix
CXX=$HOST-g++-posix
# The machine is shared: the build takes what the others leave.
NICE=(nice -n 19)
TOOLCHAIN=$PREFIX/share/polyvane-mingw/toolchain.cmake
STAMP=$PREFIX/share/polyvane-mingw/stamp
QTWEBSOCKETS_GIT=${QTWEBSOCKETS_GIT:-}
QTWEBSOCKETS_TAG=v5.15.8-lts-lgpl

# Debian source package and the exact version built, for each component. A version that the
# mirror no longer serves stops the build with a message: change it here (the stamp follows).
declare -A PKG=(
    [zlib]=zlib
    [openssl]=openssl
    [sqlite]=sqlite3
    [jsoncpp]=libjsoncpp
    [curl]=curl
    [qtbase]=qtbase-opensource-src
    [qtsvg]=qtsvg-opensource-src
    [qtwebsockets]=qtwebsockets-opensource-src
)
declare -A VERSION=(
    [zlib]=1:1.2.13.dfsg-1
    [openssl]=3.0.20-1~deb12u2
    [sqlite]=3.40.1-2+deb12u2
    [jsoncpp]=1.9.5-4
    [curl]=7.88.1-10+deb12u15
    [qtbase]=5.15.8+dfsg-11+deb12u3
    [qtsvg]=5.15.8-3
    [qtwebsockets]=5.15.8-2
)
ORDER=(zlib openssl sqlite jsoncpp curl qtbase qtsvg qtwebsockets)

T0=$(date +%s)
hms() { printf '%d:%02d:%02d' $(($1 / 3600)) $(($1 % 3600 / 60)) $(($1 % 60)); }
say() { echo "windows-deps [$(date +%H:%M:%S) +$(hms $(($(date +%s) - T0)))] $*"; }
die() { say "ERROR: $*" >&2; exit 1; }

# The stamp the prefix must carry to be up to date: this script's hash and the versions.
wanted_stamp() {
    echo "recipe $(sha256sum "${BASH_SOURCE[0]}" | cut -d' ' -f1)"
    local name
    for name in "${ORDER[@]}"; do echo "source ${PKG[$name]} ${VERSION[$name]}"; done
}
# The source versions an archive was built from: its FILE.stamp (written by --pack), else the
# MANIFEST.txt beside it (the archive made with the build recipe this script adopts).
archive_versions() {
    local file=$1 dir
    dir=$(dirname "$file")
    if [ -f "$file.stamp" ]; then
        grep '^source ' "$file.stamp"
    elif [ -f "$dir/MANIFEST.txt" ]; then
        sed -n 's/^Debian source: \([^ ]*\) \(.*\)$/source \1 \2/p' "$dir/MANIFEST.txt"
    fi
}

need_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null ||
            die "$tool is missing (bash scripts/deps.sh test; tclsh: apt-get install tcl)"
    done
}

# ---------------------------------------------------------------------------------------------
# Sources

# apt-get source needs deb-src entries: the same mirrors and suites as the binary entries.
ensure_deb_src() {
    # (Not piped into grep -q: with pipefail, apt-cache's broken pipe would count as failure.)
    if apt-cache showsrc zlib 2>/dev/null | grep -c '^Package: zlib' >/dev/null; then
        return
    fi
    [ "$(id -u)" -eq 0 ] || die "apt has no deb-src entries, and adding them needs root"
    say "adding deb-src entries for bookworm (/etc/apt/sources.list.d/polyvane-deb-src.sources)" >&2
    cat >/etc/apt/sources.list.d/polyvane-deb-src.sources <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    apt-get update -qq >>"$LOGS/apt.log" 2>&1 || die "apt-get update failed (see $LOGS/apt.log)"
}

# dsc_complete DSC: the .dsc and every file it lists are in $SRC.
dsc_complete() {
    [ -f "$1" ] || return 1
    local f
    for f in $(awk '/^Files:/ {on = 1; next} /^[^ ]/ {on = 0} on && NF == 3 {print $3}' "$1"); do
        [ -f "$SRC/$f" ] || return 1
    done
}

# fetch NAME: downloads the pinned Debian source package of NAME into $SRC (once) and prints
# the path of its .dsc; fails when the mirror cannot serve all of it.
fetch() {
    local name=$1 pkg=${PKG[$1]} ver=${VERSION[$1]} dsc
    dsc=$SRC/${pkg}_${ver#*:}.dsc
    if ! dsc_complete "$dsc"; then
        ensure_deb_src
        (cd "$SRC" && apt-get source --download-only "$pkg=$ver") >>"$LOGS/$name.log" 2>&1 || true
    fi
    dsc_complete "$dsc" || return 1
    echo "$dsc"
}

# unpack NAME DIR: a fresh copy of NAME's source in DIR with Debian's patches applied
# (dpkg-source checks the files against the checksums in the .dsc).
unpack() {
    local name=$1 dir=$2 dsc
    rm -rf "$dir"
    if dsc=$(fetch "$name"); then
        dpkg-source -x "$dsc" "$dir" >>"$LOGS/$name.log" 2>&1 ||
            die "dpkg-source could not unpack $dsc"
        record "$name" origin "$(basename "$dsc") from Debian's archive (bookworm), Debian patch series applied"
    elif [ "$name" = qtwebsockets ] && qtwebsockets_from_git "$dir"; then
        :
    else
        die "cannot download ${PKG[$name]} ${VERSION[$name]} (see $LOGS/$name.log); if the mirror has moved on, update VERSION in $0"
    fi
}

# qtwebsockets: this machine's mirror serves qtwebsockets-opensource-src_5.15.8-2.dsc but
# answers 404 for its two tarballs. Debian's 5.15.8-2 is upstream 5.15.8 without patches (its
# changelog, shipped in libqt5websockets5, lists none), so upstream's release tag is the same
# source: with QTWEBSOCKETS_GIT (a git copy of qt/qtwebsockets) it is built from the tag, and
# the forwarding headers a release tarball carries are generated with Qt's syncqt.pl. Without
# it (this machine cannot reach that repository), Qt WebSockets is taken from a packed prefix
# of the same versions in the archive folder (qtwebsockets_from_archive).
qtwebsockets_from_git() {
    local dir=$1 tarball=$SRC/qtwebsockets-5.15.8-lts-lgpl.tar.xz
    if [ ! -f "$tarball" ]; then
        [ -n "$QTWEBSOCKETS_GIT" ] && [ -d "$QTWEBSOCKETS_GIT" ] || return 1
        git -C "$QTWEBSOCKETS_GIT" archive --format=tar --prefix=qtwebsockets-5.15.8/ "$QTWEBSOCKETS_TAG" |
            xz -6 >"$tarball.tmp"
        mv "$tarball.tmp" "$tarball"
    fi
    say "qtwebsockets: the Debian mirror does not serve qtwebsockets-opensource-src's tarballs;" \
        "using upstream tag $QTWEBSOCKETS_TAG ($(basename "$tarball"))"
    record qtwebsockets origin "upstream git tag $QTWEBSOCKETS_TAG (git archive -> $(basename "$tarball"), forwarding headers made with syncqt.pl as in a release tarball); the Debian tarballs of 5.15.8-2 answer 404 on this mirror, and 5.15.8-2 has no Debian patches"
    mkdir -p "$dir"
    tar -C "$dir" --strip-components=1 -xJf "$tarball"
    perl "$PREFIX/bin/syncqt.pl" -version 5.15.8 -outdir "$dir" "$dir" >>"$LOGS/qtwebsockets.log" 2>&1 ||
        die "qtwebsockets: syncqt.pl failed"
}

# Copies Qt WebSockets (DLL, headers, import library, CMake and qmake files) out of a packed
# prefix of the same source versions.
qtwebsockets_from_archive() {
    local archive tmp from
    archive=$(matching_archive) ||
        die "qtwebsockets: the Debian mirror does not serve its tarballs, QTWEBSOCKETS_GIT is not set, and $ARCHIVES holds no packed prefix of these versions to take it from"
    say "qtwebsockets: the Debian mirror does not serve its tarballs; taking Qt WebSockets from $archive"
    tmp=$WORK/websockets-from-archive
    rm -rf "$tmp"; mkdir -p "$tmp"
    # The archive's paths start with its own prefix (opt/polyvane-mingw/...).
    from=$(tar -tJf "$archive" | head -n 1 | cut -d/ -f1-2)
    tar -C "$tmp" -xJf "$archive" --wildcards --no-wildcards-match-slash \
        "$from/bin/Qt5WebSockets*.dll" "$from/include/QtWebSockets/*" "$from/lib/libQt5WebSockets*" \
        "$from/lib/cmake/Qt5WebSockets/*" "$from/mkspecs/modules/qt_lib_websockets*" \
        >>"$LOGS/qtwebsockets.log" 2>&1 || true
    [ -f "$tmp/$from/lib/cmake/Qt5WebSockets/Qt5WebSocketsConfig.cmake" ] ||
        die "qtwebsockets: $archive does not hold Qt WebSockets"
    cp -a "$tmp/$from/." "$PREFIX/"
    rm -rf "$tmp"
    record qtwebsockets origin "Qt WebSockets taken from $(basename "$archive") (same source versions): the Debian tarballs of 5.15.8-2 answer 404 on this mirror"
}

# record NAME KEY VALUE: notes a fact about the build (origin, configure line, time).
record() { printf '%s\n' "$3" >"$STAMPS/$1.$2"; }

# run NAME CMD... : runs CMD (niced) with its output appended to the component's log; every
# five minutes says how long it has been running.
run() {
    local name=$1; shift
    local log=$LOGS/$name.log
    echo "+ $*" >>"$log"
    "${NICE[@]}" "$@" >>"$log" 2>&1 &
    local pid=$! started=$SECONDS last=$SECONDS
    while kill -0 "$pid" 2>/dev/null; do
        sleep 2
        if [ $((SECONDS - last)) -ge 300 ]; then
            last=$SECONDS
            say "$name: still running ($(hms $((SECONDS - started)))), $(grep -c -- ' -o ' "$log") compile/link commands so far"
        fi
    done
    if ! wait "$pid"; then
        grep -v '^+ ' "$log" | tail -n 15 | cut -c1-300 >&2
        die "$name failed; see $log"
    fi
}

# ---------------------------------------------------------------------------------------------
write_toolchain() {
    mkdir -p "$(dirname "$TOOLCHAIN")"
    cat >"$TOOLCHAIN.new" <<'EOF'
# CMake toolchain for the polyvane-mingw prefix: 64-bit Windows, Debian's mingw-w64 with the
# posix thread model. Use it with
#   cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=<prefix>/share/polyvane-mingw/toolchain.cmake
# find_package(Qt5 ...), find_package(OpenSSL/CURL/SQLite3/ZLIB) and pkg-config (jsoncpp,
# libcurl, openssl, sqlite3, zlib) then find the prefix's libraries, never the host's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

get_filename_component(POLYVANE_MINGW_PREFIX "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH "${POLYVANE_MINGW_PREFIX}" /usr/x86_64-w64-mingw32)
list(APPEND CMAKE_PREFIX_PATH "${POLYVANE_MINGW_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config must read the prefix's .pc files and nothing of the host.
set(ENV{PKG_CONFIG_LIBDIR} "${POLYVANE_MINGW_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

find_program(POLYVANE_MINGW_WINE NAMES wine wine64)
if(POLYVANE_MINGW_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${POLYVANE_MINGW_WINE})
endif()
EOF
    # Rewritten only when it changes, so a rerun leaves the prefix (and the archive) alone.
    if cmp -s "$TOOLCHAIN.new" "$TOOLCHAIN"; then rm -f "$TOOLCHAIN.new"; else mv "$TOOLCHAIN.new" "$TOOLCHAIN"; fi
}

CMAKE_ARGS=(-G Ninja "-DCMAKE_TOOLCHAIN_FILE=$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release
            "-DCMAKE_INSTALL_PREFIX=$PREFIX" -DCMAKE_INSTALL_LIBDIR=lib)

# ---------------------------------------------------------------------------------------------
# zlib: Debian's zlib source drops win32/ (its Makefile.gcc and zlib1.rc) and its configure
# refuses mingw, so the fifteen library sources are compiled directly into zlib1.dll (the
# name zlib's own Windows builds use) with the import library libz.dll.a. ZLIB_DLL makes
# zconf.h mark the API dllexport, so the DLL exports the API and nothing else.
build_zlib() {
    local dir=$BUILD/zlib
    unpack zlib "$dir"
    local cflags="-O2 -Wall -DZLIB_DLL"
    local srcs="adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees uncompr zutil"
    record zlib configure "$CC $cflags -c {$srcs}.c; $CC -shared -o zlib1.dll *.o -Wl,--out-implib,libz.dll.a"
    cd "$dir"
    for s in $srcs; do run zlib "$CC" $cflags -c "$s.c" -o "$s.o"; done
    run zlib "$CC" -shared -o zlib1.dll $(for s in $srcs; do echo "$s.o"; done) \
        -Wl,--out-implib,libz.dll.a
    run zlib $HOST-strip --strip-unneeded zlib1.dll
    install -D -m644 zlib1.dll "$PREFIX/bin/zlib1.dll"
    install -D -m644 libz.dll.a "$PREFIX/lib/libz.dll.a"
    install -D -m644 zlib.h "$PREFIX/include/zlib.h"
    install -D -m644 zconf.h "$PREFIX/include/zconf.h"
    local ver; ver=$(sed -n 's/^#define ZLIB_VERSION "\(.*\)"/\1/p' zlib.h)
    mkdir -p "$PREFIX/lib/pkgconfig"
    cat >"$PREFIX/lib/pkgconfig/zlib.pc" <<EOF
prefix=$PREFIX
exec_prefix=\${prefix}
libdir=\${exec_prefix}/lib
includedir=\${prefix}/include

Name: zlib
Description: zlib compression library
Version: $ver
Libs: -L\${libdir} -lz
Cflags: -I\${includedir}
EOF
}

# ---------------------------------------------------------------------------------------------
# OpenSSL 3.0: shared libraries libcrypto-3-x64.dll and libssl-3-x64.dll. The directories
# compiled into the library (OPENSSLDIR for openssl.cnf and certificates, ENGINESDIR,
# MODULESDIR) would be "/opt/polyvane-mingw/..." - on Windows that means C:\opt\..., a folder
# any user may create, so a planted openssl.cnf could load code into the program. They are
# pointed at the administrator-only folders OpenSSL's own Windows builds use instead.
build_openssl() {
    local dir=$BUILD/openssl
    unpack openssl "$dir"
    cd "$dir"
    local conf=(./Configure mingw64 "--cross-compile-prefix=$HOST-" CC=gcc-posix
                shared no-tests "--prefix=$PREFIX" --libdir=lib)
    record openssl configure "${conf[*]} (then OPENSSLDIR=\"C:/Program Files/Common Files/SSL\", ENGINESDIR/MODULESDIR=\"C:/Program Files/OpenSSL/lib/{engines-3,ossl-modules}\" compiled in)"
    run openssl "${conf[@]}"
    sed -i -e 's|-DOPENSSLDIR="\\"$(OPENSSLDIR)\\""|-DOPENSSLDIR="\\"C:/Program Files/Common Files/SSL\\""|' \
           -e 's|-DENGINESDIR="\\"$(ENGINESDIR)\\""|-DENGINESDIR="\\"C:/Program Files/OpenSSL/lib/engines-3\\""|' \
           -e 's|-DMODULESDIR="\\"$(MODULESDIR)\\""|-DMODULESDIR="\\"C:/Program Files/OpenSSL/lib/ossl-modules\\""|' \
           Makefile
    grep -q 'DOPENSSLDIR="\\"C:/Program Files/Common Files/SSL' Makefile ||
        die "openssl: could not set the compiled-in directories"
    run openssl make -j"$JOBS" build_libs
    run openssl make -j"$JOBS" build_modules
    run openssl make install_dev install_engines install_modules
    # Import libraries only: a static libcrypto.a would let a -static link put a second
    # OpenSSL into the program beside the one Qt and libcurl use.
    rm -f "$PREFIX/lib/libcrypto.a" "$PREFIX/lib/libssl.a"
    # OpenSSL links its DLLs unstripped.
    run openssl $HOST-strip --strip-unneeded "$PREFIX"/bin/lib{crypto,ssl}-3-x64.dll \
        "$PREFIX"/lib/engines-3/*.dll "$PREFIX"/lib/ossl-modules/*.dll
}

# ---------------------------------------------------------------------------------------------
# SQLite: the amalgamation (sqlite3.c) is generated on the host from the sqlite3 source tree,
# then compiled into sqlite3.dll with Debian's compile-time options.
build_sqlite() {
    local dir=$BUILD/sqlite
    unpack sqlite "$dir"
    mkdir -p "$dir/amalg"
    cd "$dir/amalg"
    run sqlite ../configure --disable-tcl --disable-readline
    run sqlite make sqlite3.c sqlite3.h
    # Debian's CFLAGS from debian/rules plus what its configure flags add (FTS4, FTS5, math).
    local defs=(-DSQLITE_SECURE_DELETE -DSQLITE_ENABLE_COLUMN_METADATA
        -DSQLITE_ENABLE_FTS3 -DSQLITE_ENABLE_FTS3_PARENTHESIS -DSQLITE_ENABLE_FTS4 -DSQLITE_ENABLE_FTS5 -DSQLITE_ENABLE_MATH_FUNCTIONS
        -DSQLITE_ENABLE_RTREE=1 -DSQLITE_SOUNDEX=1 -DSQLITE_ENABLE_UNLOCK_NOTIFY
        -DSQLITE_OMIT_LOOKASIDE=1 -DSQLITE_ENABLE_DBSTAT_VTAB -DSQLITE_ALLOW_ROWID_IN_VIEW
        -DSQLITE_ENABLE_UPDATE_DELETE_LIMIT=1 -DSQLITE_ENABLE_LOAD_EXTENSION -DSQLITE_ENABLE_JSON1
        -DSQLITE_LIKE_DOESNT_MATCH_BLOBS -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_FTS3_TOKENIZER=1
        -DSQLITE_USE_URI=1 -DSQLITE_MAX_SCHEMA_RETRY=25 -DSQLITE_ENABLE_PREUPDATE_HOOK
        -DSQLITE_ENABLE_SESSION -DSQLITE_ENABLE_STMTVTAB -DSQLITE_MAX_VARIABLE_NUMBER=250000)
    local api='-DSQLITE_API=__declspec(dllexport)'
    record sqlite configure "../configure --disable-tcl && make sqlite3.c; $CC -O2 -fno-strict-aliasing ${defs[*]} '$api' -shared sqlite3.c -o sqlite3.dll -Wl,--out-implib,libsqlite3.dll.a"
    run sqlite "$CC" -O2 -fno-strict-aliasing "${defs[@]}" "$api" -shared sqlite3.c \
        -o sqlite3.dll -Wl,--out-implib,libsqlite3.dll.a
    run sqlite $HOST-strip --strip-unneeded sqlite3.dll
    install -D -m644 sqlite3.dll "$PREFIX/bin/sqlite3.dll"
    install -D -m644 libsqlite3.dll.a "$PREFIX/lib/libsqlite3.dll.a"
    install -D -m644 sqlite3.h "$PREFIX/include/sqlite3.h"
    install -D -m644 ../src/sqlite3ext.h "$PREFIX/include/sqlite3ext.h" 2>/dev/null ||
        install -D -m644 sqlite3ext.h "$PREFIX/include/sqlite3ext.h"
    local ver; ver=$(sed -n 's/^#define SQLITE_VERSION *"\(.*\)"/\1/p' sqlite3.h)
    mkdir -p "$PREFIX/lib/pkgconfig"
    cat >"$PREFIX/lib/pkgconfig/sqlite3.pc" <<EOF
prefix=$PREFIX
exec_prefix=\${prefix}
libdir=\${exec_prefix}/lib
includedir=\${prefix}/include

Name: SQLite
Description: SQL database engine
Version: $ver
Libs: -L\${libdir} -lsqlite3
Cflags: -I\${includedir}
EOF
}

# ---------------------------------------------------------------------------------------------
build_jsoncpp() {
    local dir=$BUILD/jsoncpp
    unpack jsoncpp "$dir"
    local conf=(cmake -S "$dir" -B "$dir/build" "${CMAKE_ARGS[@]}" -DBUILD_SHARED_LIBS=ON
        -DBUILD_STATIC_LIBS=OFF -DBUILD_OBJECT_LIBS=OFF -DJSONCPP_WITH_TESTS=OFF
        -DJSONCPP_WITH_POST_BUILD_UNITTEST=OFF -DJSONCPP_WITH_EXAMPLE=OFF
        -DJSONCPP_WITH_PKGCONFIG_SUPPORT=ON -DJSONCPP_WITH_CMAKE_PACKAGE=ON)
    record jsoncpp configure "${conf[*]}"
    run jsoncpp "${conf[@]}"
    run jsoncpp cmake --build "$dir/build" -j "$JOBS"
    run jsoncpp cmake --install "$dir/build" --strip
}

# ---------------------------------------------------------------------------------------------
# curl with OpenSSL (not Schannel): the program hands libcurl extra CA certificates through
# CURLOPT_SSL_CTX_FUNCTION, which only OpenSSL-style backends offer, and it already ships
# OpenSSL for Qt. Debian's series is applied less its last two patches (90_gnutls, 99_nss),
# which debian/rules pops for the OpenSSL flavour too. No CA bundle path is compiled in: the
# host's /etc/ssl/... would mean C:\etc\ssl\... on Windows.
build_curl() {
    local dir=$BUILD/curl
    unpack curl "$dir"
    (cd "$dir" && for p in 99_nss.patch 90_gnutls.patch; do
         patch -R -p1 -s --no-backup-if-mismatch -i "debian/patches/$p"
     done) >>"$LOGS/curl.log" 2>&1 || die "curl: could not take back the gnutls/nss patches"
    local conf=(cmake -S "$dir" -B "$dir/build" "${CMAKE_ARGS[@]}" -DBUILD_SHARED_LIBS=ON
        -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF
        -DCURL_USE_OPENSSL=ON -DCURL_USE_SCHANNEL=OFF -DOPENSSL_ROOT_DIR="$PREFIX"
        -DCURL_ZLIB=ON -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF
        -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF -DCURL_USE_GSSAPI=OFF
        -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON
        -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none)
    record curl configure "${conf[*]}"
    run curl "${conf[@]}"
    run curl cmake --build "$dir/build" -j "$JOBS"
    run curl cmake --install "$dir/build" --strip
}

# ---------------------------------------------------------------------------------------------
# Qt's win32-g++ spec calls $${CROSS_COMPILE}gcc and g++, which Debian points at the win32
# thread model; the mkspec is taught a suffix, set with -device-option to "-posix".
patch_qt_mkspec() {
    local conf=$1/mkspecs/win32-g++/qmake.conf
    grep -q MINGW_COMPILER_SUFFIX "$conf" && return
    sed -i -e 's/^# modifications to g++-win32.conf$/&\n# (polyvane-mingw: the device option MINGW_COMPILER_SUFFIX, "-posix", picks the compilers of\n# the posix thread model.)/' \
           -e 's/^QMAKE_CC .*/QMAKE_CC                = $${CROSS_COMPILE}gcc$${MINGW_COMPILER_SUFFIX}/' \
           -e 's/^QMAKE_CXX .*/QMAKE_CXX               = $${CROSS_COMPILE}g++$${MINGW_COMPILER_SUFFIX}/' \
           -e 's/^QMAKE_LINK .*/QMAKE_LINK              = $$QMAKE_CXX\nQMAKE_LINK_SHLIB        = $$QMAKE_CXX/' \
           -e 's/^QMAKE_LINK_C .*/QMAKE_LINK_C            = $$QMAKE_CC\nQMAKE_LINK_C_SHLIB      = $$QMAKE_CC/' \
           "$conf"
    grep -q 'g++$${MINGW_COMPILER_SUFFIX}' "$conf" || die "qtbase: the mkspec patch did not apply"
}

# Debian's +dfsg tarball leaves out src/3rdparty/wintab (Wacom's wintab.h, not free), which the
# windows platform plugin includes for tablet input: -no-feature-tabletevent builds the plugin
# without it (no QTabletEvent; pens still arrive as mouse and touch input).
# src/3rdparty/sqlite is left out too, hence no Qt SQLite driver (the program uses sqlite3.dll).
# zlib: the prefix's zlib.h sits in the same include folder as Qt's headers and shadows Qt's
# private QtZlib/zlib.h, so a module built against a -qt-zlib Qt (qtsvg) references inflate()
# where QtCore exports z_inflate() and fails to link; Qt uses the prefix's zlib1.dll instead,
# and the process has one zlib.
build_qtbase() {
    local dir=$BUILD/qtbase
    unpack qtbase "$dir"
    patch_qt_mkspec "$dir"
    rm -rf "$dir-build"; mkdir -p "$dir-build"; cd "$dir-build"
    local conf=("$dir/configure" -xplatform win32-g++
        -device-option "CROSS_COMPILE=$HOST-" -device-option "MINGW_COMPILER_SUFFIX=-posix"
        -prefix "$PREFIX" -opensource -confirm-license -release -shared
        -nomake examples -nomake tests -no-opengl -no-dbus -no-icu -no-pkg-config
        -system-zlib "ZLIB_PREFIX=$PREFIX" -qt-pcre -qt-libpng -qt-libjpeg -qt-harfbuzz -qt-freetype -qt-doubleconversion
        -no-zstd -no-vulkan -no-direct2d -no-feature-tabletevent
        -no-sql-db2 -no-sql-ibase -no-sql-mysql -no-sql-oci -no-sql-odbc -no-sql-psql
        -no-sql-sqlite2 -no-sql-sqlite -no-sql-tds
        -openssl-linked "OPENSSL_PREFIX=$PREFIX" "OPENSSL_LIBS=-lssl -lcrypto")
    record qtbase configure "${conf[*]}"
    run qtbase "${conf[@]}"
    grep -E '^ *(SSL|OpenSSL|  Qt directly linked to OpenSSL|Using OpenSSL).*' config.summary >>"$LOGS/qtbase.log" || true
    grep -q 'Qt directly linked to OpenSSL .*yes' config.summary ||
        die "qtbase: configure did not enable the linked OpenSSL (see $dir-build/config.summary)"
    grep -q 'Using system zlib .*yes' config.summary ||
        die "qtbase: configure did not take the prefix's zlib (see $dir-build/config.summary)"
    run qtbase make -j"$JOBS"
    run qtbase make install
    # configure links the host qmake with its symbols (28 MB; 4 MB stripped).
    run qtbase strip "$PREFIX/bin/qmake"
}

# qtsvg and qtwebsockets: built with the cross qmake just installed.
build_qtmodule() {
    local name=$1 pro=$2 dir=$BUILD/$1
    unpack "$name" "$dir"
    rm -rf "$dir-build"; mkdir -p "$dir-build"; cd "$dir-build"
    record "$name" configure "$PREFIX/bin/qmake $pro"
    run "$name" "$PREFIX/bin/qmake" "$dir/$pro"
    run "$name" make -j"$JOBS"
    run "$name" make install
}
build_qtsvg() { build_qtmodule qtsvg qtsvg.pro; }
build_qtwebsockets() { build_qtmodule qtwebsockets qtwebsockets.pro; }

# ---------------------------------------------------------------------------------------------
# The compiler's runtime DLLs every C++ DLL here links to, so a program's folder can be
# filled from $PREFIX/bin alone.
install_runtime() {
    local gccdir
    gccdir=$(dirname "$($CXX -print-libgcc-file-name)")
    local dll
    for dll in "$gccdir/libstdc++-6.dll" "$gccdir/libgcc_s_seh-1.dll" "/usr/$HOST/lib/libwinpthread-1.dll"; do
        [ "$PREFIX/bin/$(basename "$dll")" -nt "$dll" ] && continue
        # Debian's copies carry their symbol tables (libstdc++-6.dll: 23 MB, 2 MB stripped).
        $HOST-strip --strip-unneeded -o "$PREFIX/bin/$(basename "$dll")" "$dll"
    done
}

build_qtwebsockets_or_take() {
    if fetch qtwebsockets >/dev/null 2>&1 || [ -f "$SRC/qtwebsockets-5.15.8-lts-lgpl.tar.xz" ] ||
        { [ -n "$QTWEBSOCKETS_GIT" ] && [ -d "$QTWEBSOCKETS_GIT" ]; }; then
        build_qtwebsockets
    else
        qtwebsockets_from_archive
    fi
}

build_one() {
    local name=$1 started took
    : >"$LOGS/$name.log"
    say "$name: building ${PKG[$name]} ${VERSION[$name]} (log: $LOGS/$name.log)"
    started=$(date +%s)
    if [ "$name" = qtwebsockets ]; then
        (set -e; build_qtwebsockets_or_take)
    else
        (set -e; "build_$name")
    fi
    took=$(($(date +%s) - started))
    record "$name" time "$took"
    say "$name: done in $(hms "$took")"
}

# ---------------------------------------------------------------------------------------------
# Archives

# The archive in $ARCHIVES built from exactly the pinned source versions, if any.
matching_archive() {
    local file wanted
    wanted=$(wanted_stamp | grep '^source ' | sort)
    for file in "$ARCHIVES"/*.tar.xz; do
        [ -f "$file" ] || continue
        [ "$(archive_versions "$file" | sort)" = "$wanted" ] && { echo "$file"; return 0; }
    done
    return 1
}

unpack_archive() {
    local file=$1 t=$SECONDS from
    [ -f "$file" ] || die "no archive $file"
    # tar dies of SIGPIPE once head has its line; under pipefail that would end the script.
    from=/$( (tar -tJf "$file" || true) | head -n 1 | cut -d/ -f1-2)
    # Qt's qmake, its CMake files and the .pc files carry the prefix's path.
    [ "$from" = "$PREFIX" ] || die "$file holds a prefix for $from, not $PREFIX"
    say "unpacking $file into $PREFIX"
    # Beside the old prefix first, then swapped in: a build using the prefix meanwhile never
    # sees half of it.
    rm -rf "$PREFIX.new" "$PREFIX.old"
    mkdir -p "$PREFIX.new"
    tar -C "$PREFIX.new" --strip-components=2 -xJf "$file"
    [ -d "$PREFIX" ] && mv "$PREFIX" "$PREFIX.old"
    mv "$PREFIX.new" "$PREFIX"
    rm -rf "$PREFIX.old"
    say "unpacked in $((SECONDS - t)) s"
}

# Whether the prefix holds exactly the files of FILE (path and size of each): a prefix that
# was unpacked by hand from that archive is taken as it is, without unpacking it again.
prefix_is_archive() {
    local file=$1 top=${PREFIX#/}
    [ -d "$PREFIX" ] || return 1
    local in_archive in_prefix
    in_archive=$(tar -tvJf "$file" | awk '$1 ~ /^-/ {print $3, $6}' | sort -k2)
    in_prefix=$(cd / && find "$top" -type f ! -path "$top/share/polyvane-mingw/stamp" -printf '%s %p\n' | sort -k2)
    [ "$in_archive" = "$in_prefix" ]
}

pack_archive() {
    local file=$1 t=$SECONDS top=${PREFIX#/}
    [ -f "$STAMP" ] || die "the prefix is not complete (no stamp): nothing to pack"
    say "packing $PREFIX into $file (xz -9)"
    (cd / && "${NICE[@]}" tar --owner=0 --group=0 --numeric-owner -cf - \
        --exclude="$top/doc" --exclude="$top/share/doc" --exclude="$top/share/man" \
        --exclude="$top/examples" --exclude="$top/tests" "$top") |
        "${NICE[@]}" xz -9 -T2 >"$file.tmp"
    mv "$file.tmp" "$file"
    cp "$STAMP" "$file.stamp"
    say "packed $(du -h "$file" | cut -f1) in $((SECONDS - t)) s (stamp: $file.stamp)"
}

# ---------------------------------------------------------------------------------------------
main() {
    local pack="" unpack="" status=0 only=() archive name
    while [ $# -gt 0 ]; do
        case $1 in
            --pack) pack=${2:?--pack FILE}; shift 2 ;;
            --unpack) unpack=${2:?--unpack FILE}; shift 2 ;;
            --status) status=1; shift ;;
            --only) shift; while [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; do only+=("$1"); shift; done ;;
            *) die "unknown argument $1 (--pack FILE, --unpack FILE, --only NAME..., --status)" ;;
        esac
    done
    [ -n "$pack" ] && pack=$(realpath -m "$pack")

    if [ "$status" = 1 ]; then
        if [ -f "$STAMP" ] && [ "$(cat "$STAMP")" = "$(wanted_stamp)" ]; then echo "up to date"; exit 0; fi
        if archive=$(matching_archive); then echo "archive $archive"; exit 0; fi
        echo "missing"; exit 1
    fi

    mkdir -p "$SRC" "$BUILD" "$LOGS" "$STAMPS"
    if [ -n "$unpack" ]; then
        need_tools tar xz
        unpack_archive "$(realpath "$unpack")"
        # An archive packed by this script carries its stamp; one of the pinned versions made
        # elsewhere gets it now.
        if [ ! -f "$STAMP" ] && [ "$(archive_versions "$(realpath "$unpack")" | sort)" = "$(wanted_stamp | grep '^source ' | sort)" ]; then
            wanted_stamp >"$STAMP"
        fi
        [ -n "$pack" ] && pack_archive "$pack"
        exit 0
    fi

    if [ ${#only[@]} -gt 0 ]; then
        need_tools "$CC" "$CXX" $HOST-windres $HOST-strip cmake ninja make perl tclsh dpkg-source apt-get
        mkdir -p "$PREFIX"
        write_toolchain
        for name in "${only[@]}"; do
            [ -n "${PKG[$name]:-}" ] || die "unknown component $name (one of: ${ORDER[*]})"
            build_one "$name"
            install_runtime
        done
        say "built ${only[*]} into $PREFIX (no stamp: the prefix is complete only after a full run)"
        exit 0
    fi

    if [ -f "$STAMP" ] && [ "$(cat "$STAMP")" = "$(wanted_stamp)" ]; then
        say "prefix $PREFIX is up to date"
    elif archive=$(matching_archive); then
        need_tools tar xz
        if prefix_is_archive "$archive"; then
            say "prefix $PREFIX holds exactly $archive: taken as it is"
        else
            unpack_archive "$archive"
        fi
        wanted_stamp >"$STAMP"
    else
        need_tools "$CC" "$CXX" $HOST-windres $HOST-strip cmake ninja make perl tclsh dpkg-source apt-get
        say "building the prefix $PREFIX (about 20 min on two idle cores)"
        rm -f "$STAMP"
        mkdir -p "$PREFIX"
        write_toolchain
        for name in "${ORDER[@]}"; do
            build_one "$name"
            install_runtime
        done
        wanted_stamp >"$STAMP"
        say "prefix built in $(hms $(($(date +%s) - T0)))"
    fi
    [ -n "$pack" ] && pack_archive "$pack"
    exit 0
}
# (exit here: bash reads a script as it runs, and this file may be replaced meanwhile)
main "$@"; exit
