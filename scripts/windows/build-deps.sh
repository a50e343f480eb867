#!/usr/bin/env bash
# Builds the libraries the Windows programs link, cross-compiled with MinGW-w64 from
# Debian's own source packages, into a prefix outside the tree that later builds reuse:
#   ~/.cache/xilitong/win64-<hash of the recipe>   (or $XILITONG_WIN64_PREFIX)
# The recipe is this script's library versions and options (scripts/windows/recipe) and
# the toolchain file; change either and a new prefix is built beside the old one.
# Each library is built once: a stamp in the prefix records it, so a run that was stopped
# goes on where it stopped. Qt is the long step (one to two hours on two cores).
#
#   scripts/windows/build-deps.sh            build what is missing, print the prefix
#   scripts/windows/build-deps.sh --prefix   only print the prefix
#   scripts/windows/build-deps.sh --check    whether every library is there (status 0)
set -euo pipefail
shopt -s inherit_errexit
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=prefix.sh
source "$here/prefix.sh"
if [[ ${1:-} == --prefix ]]; then
    echo "$XLT_WIN64_PREFIX"
    exit 0
fi
# Every step below, in order; --check says whether all are in the prefix.
steps=(pcre2 zlib curl-zlib mimalloc divsufsort googletest headers-boost1.81 qtbase)
if [[ ${1:-} == --check ]]; then
    missing=()
    for s in "${steps[@]}"; do
        [[ -f $XLT_WIN64_PREFIX/.stamps/$s ]] || missing+=("$s")
    done
    if [[ ${#missing[@]} -gt 0 ]]; then
        echo "not built in $XLT_WIN64_PREFIX: ${missing[*]}"
        exit 1
    fi
    exit 0
fi

jobs=${XLT_JOBS:-$(nproc)}
prefix=$XLT_WIN64_PREFIX
work=${XLT_WIN64_WORK:-$HOME/.cache/xilitong/win64-src}
toolchain=$root/cmake/mingw-w64.cmake
mkdir -p "$prefix/.stamps" "$work"
log() { printf '[build-deps %(%H:%M:%S)T] %s\n' -1 "$*"; }

# Compiler, Wine, host Qt tools and headers, and Debian's source lists.
need=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools wine64 wine
    cmake ninja-build dpkg-dev qt6-base-dev qt6-base-dev-tools libboost-dev libcli11-dev
    nlohmann-json3-dev xz-utils zip)
missing=()
for p in "${need[@]}"; do
    [[ $(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true) == "install ok installed" ]] ||
        missing+=("$p")
done
sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
src_list=/etc/apt/sources.list.d/xilitong-deb-src.sources
if [[ ! -f $src_list ]] && ! grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    log "enabling Debian's source lists ($src_list)"
    printf '%s\n' 'Types: deb-src' 'URIs: http://deb.debian.org/debian' 'Suites: bookworm' \
        'Components: main' 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' |
        "${sudo_cmd[@]}" tee "$src_list" >/dev/null
    updated=
else
    updated=1
fi
if [[ ${#missing[@]} -gt 0 || -z $updated ]]; then
    log "installing: ${missing[*]:-(source lists only)}"
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -qq
    [[ ${#missing[@]} -eq 0 ]] ||
        "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Fetches a Debian source package (the version in the recipe) and unpacks it into $work
# with Debian's own patches applied. Prints the unpacked folder.
fetch() {
    local package=$1 version=$2 dir
    dir=$work/$package-$version
    if [[ ! -d $dir ]]; then
        (cd "$work" && apt-get source --download-only -qq "$package=$version" >/dev/null)
        rm -rf "$dir.tmp"
        dpkg-source --no-check -x "$work/${package}_${version#*:}.dsc" "$dir.tmp" >/dev/null
        mv "$dir.tmp" "$dir"
    fi
    echo "$dir"
}

# Configures, builds and installs one CMake project into the prefix.
cmake_build() {
    local name=$1 source=$2
    shift 2
    local build=$work/build-$name
    # A build that was stopped (the machine's session ended, say) goes on where it was:
    # Qt alone is an hour or more. The folder records the options it was configured with.
    local options="$source $*"
    local recorded
    recorded=$(cat "$build/.xlt-options" 2>/dev/null || true)
    if [[ ! -f $build/build.ninja || $recorded != "$options" ]]; then
        rm -rf "$build"
        cmake -S "$source" -B "$build" -G Ninja \
            -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DXLT_WIN64_PREFIX="$prefix" \
            -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >"$work/$name-configure.log"
    fi
    echo "$options" >"$build/.xlt-options"
    nice cmake --build "$build" -j"$jobs" >>"$work/$name-build.log"
    cmake --install "$work/build-$name" >/dev/null
}

# Runs one step unless its stamp is there.
step() {
    local name=$1
    shift
    if [[ -f $prefix/.stamps/$name ]]; then
        return
    fi
    log "building $name"
    local start=$SECONDS
    "$@"
    touch "$prefix/.stamps/$name"
    log "built $name in $(((SECONDS - start) / 60)) min"
}

qt() {
    local dir
    dir=$(fetch qt6-base "$QT_DEB_VERSION")
    # Our fixes to Qt's source, each applied once: the Windows platform plugin reaches for
    # OpenGL's dynamic loading even when OpenGL is configured out.
    local fix
    for fix in "$here"/patches/qt6-base-*.patch; do
        if patch -d "$dir" -p1 -N -s --dry-run <"$fix" >/dev/null 2>&1; then
            patch -d "$dir" -p1 -N -s <"$fix"
        fi
    done
    # Only what the window uses: Core, Gui, Widgets, the Windows platform plugin and its
    # styles, and Test for the GUI tests. The tablet support needs Wintab's header, which
    # Debian's source leaves out.
    cmake_build qtbase "$dir" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DFEATURE_sql=OFF -DFEATURE_network=OFF \
        -DFEATURE_dbus=OFF -DFEATURE_opengl=OFF -DFEATURE_printsupport=OFF \
        -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_tabletevent=OFF \
        -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF \
        -DFEATURE_system_jpeg=OFF -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF \
        -DFEATURE_system_doubleconversion=OFF
}

pcre2() {
    local dir
    dir=$(fetch pcre2 "$PCRE2_DEB_VERSION")
    cmake_build pcre2 "$dir" -DBUILD_SHARED_LIBS=ON -DPCRE2_BUILD_PCRE2_8=ON \
        -DPCRE2_BUILD_PCRE2_16=ON -DPCRE2_SUPPORT_JIT=ON -DPCRE2_BUILD_PCRE2GREP=OFF \
        -DPCRE2_BUILD_TESTS=OFF
}

# zlib, for pages sent gzip-compressed (curl decodes them, as on Linux).
ZLIB_DEB_VERSION=1:1.2.13.dfsg-1
zlib() {
    local dir
    dir=$(fetch zlib "$ZLIB_DEB_VERSION")
    # Debian's source leaves out win32/, whose version resource the DLL's build names.
    if [[ ! -f $dir/win32/zlib1.rc ]]; then
        mkdir -p "$dir/win32"
        printf '%s\n' '#include <winver.h>' '1 VERSIONINFO' 'FILEVERSION 1,2,13,0' \
            'PRODUCTVERSION 1,2,13,0' 'BEGIN' 'BLOCK "StringFileInfo"' 'BEGIN' \
            'BLOCK "040904E4"' 'BEGIN' 'VALUE "FileDescription", "zlib data compression library\0"' \
            'VALUE "FileVersion", "1.2.13\0"' 'END' 'END' 'END' >"$dir/win32/zlib1.rc"
    fi
    cmake_build zlib "$dir" -DBUILD_SHARED_LIBS=ON
}

curl() {
    local dir
    dir=$(fetch curl "$CURL_DEB_VERSION")
    # Windows' own TLS (Schannel) and its own certificate store: no OpenSSL to ship, and
    # no CA file (curl's build would otherwise take the build machine's path to its
    # bundle, which Windows does not have, and every https page would fail).
    cmake_build curl "$dir" -DBUILD_SHARED_LIBS=ON -DCURL_USE_SCHANNEL=ON \
        -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none \
        -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF -DUSE_LIBIDN2=OFF \
        -DCURL_ZLIB=ON -DZLIB_ROOT="$prefix" -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF \
        -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_UNICODE=ON
}

# Debian's source leaves out the prebuilt redirection DLL; the programs link mimalloc
# directly, so they need no redirection.
mimalloc() {
    local dir
    dir=$(fetch mimalloc "$MIMALLOC_DEB_VERSION")
    cmake_build mimalloc "$dir" -DMI_BUILD_TESTS=OFF -DMI_BUILD_OBJECT=OFF \
        -DMI_BUILD_STATIC=OFF -DMI_OVERRIDE=OFF \
        -DMI_WIN_REDIRECT=OFF
}

divsufsort() {
    local dir
    dir=$(fetch libdivsufsort "$DIVSUFSORT_DEB_VERSION")
    cmake_build divsufsort "$dir" -DBUILD_SHARED_LIBS=OFF -DBUILD_EXAMPLES=OFF \
        -DCMAKE_POLICY_DEFAULT_CMP0063=NEW
}

gtest() {
    local dir
    dir=$(fetch googletest "$GTEST_DEB_VERSION")
    cmake_build googletest "$dir" -DBUILD_SHARED_LIBS=OFF -Dgtest_disable_pthreads=OFF
}

# Header-only libraries. Boost.Regex is header-only from 1.76 on, and the build machine's
# Boost is 1.74: Debian's libboost1.81-dev is unpacked here, not installed (it conflicts
# with 1.74). CLI11 and nlohmann-json are the build machine's own headers, copied so that
# the cross build never looks into /usr/include.
BOOST_DEB_VERSION=1.81.0-5+deb12u1
headers() {
    mkdir -p "$prefix/include"
    rm -rf "$work/boost" "$work"/libboost1.81-dev_*.deb
    (cd "$work" && apt-get download -qq "libboost1.81-dev=$BOOST_DEB_VERSION" 2>/dev/null)
    dpkg-deb -x "$work"/libboost1.81-dev_*.deb "$work/boost"
    rm -rf "$prefix/include/boost"
    cp -r "$work/boost/usr/include/boost" "$prefix/include/"
    cp -r /usr/include/CLI /usr/include/nlohmann "$prefix/include/"
    mkdir -p "$prefix/share/cmake/CLI11" "$prefix/share/cmake/nlohmann_json"
    cp -r /usr/share/cmake/CLI11/. "$prefix/share/cmake/CLI11/" 2>/dev/null ||
        cp -r /usr/lib/cmake/CLI11/. "$prefix/share/cmake/CLI11/"
    cp -r /usr/share/cmake/nlohmann_json/. "$prefix/share/cmake/nlohmann_json/"
}

# The small libraries first, so that the core and the command-line program can be built
# while Qt builds.
step pcre2 pcre2
step zlib zlib
step curl-zlib curl
step mimalloc mimalloc
step divsufsort divsufsort
step googletest gtest
step headers-boost1.81 headers
step qtbase qt
log "all libraries are in $prefix"
