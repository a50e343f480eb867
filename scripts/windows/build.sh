#!/usr/bin/env bash
# Cross-builds the Windows programs and their tests with MinGW-w64 into a folder of its
# own (build-win64 unless named), against the libraries scripts/windows/build-deps.sh
# put in its prefix. The window and its tests are built once Qt is in the prefix.
# CTest runs the tests under Wine (scripts/windows/wine-run.sh):
#   scripts/windows/build.sh [FOLDER] [CMAKE OPTIONS...]
#   cd build-win64 && ctest --output-on-failure
# $XLT_TARGETS, when set, names the targets to build instead of all.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=prefix.sh
source "$here/prefix.sh"
dir=${1:-$root/build-win64}
shift || true
prefix=$XLT_WIN64_PREFIX
if [[ ! -f $prefix/.stamps/googletest ]]; then
    echo "build.sh: the Windows libraries are not built yet (scripts/windows/build-deps.sh)" >&2
    exit 1
fi
gui=OFF
[[ -f $prefix/.stamps/qtbase ]] && gui=ON
if [[ ! -f $dir/build.ninja ]]; then
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    # The emulator line carries its settings, so that a plain ctest in the folder works.
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
        -DXLT_WIN64_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DXLT_WITH_GUI=$gui \
        "-DCMAKE_CROSSCOMPILING_EMULATOR=env;XLT_WINEPREFIX=$dir/wine;XLT_WIN64_PREFIX=$prefix;$here/wine-run.sh" \
        "$@" >"$dir/configure.log" || { cat "$dir/configure.log" >&2; exit 1; }
fi
targets=()
if [[ -n ${XLT_TARGETS:-} ]]; then
    read -r -a names <<<"$XLT_TARGETS"
    targets=(--target "${names[@]}")
fi
if ! output=$(nice cmake --build "$dir" "${targets[@]}" -- --quiet 2>&1); then
    printf '%s\n' "$output" >&2
    exit 1
fi
printf '%s\n' "$output" | grep -v '^ninja: no work to do' || true
