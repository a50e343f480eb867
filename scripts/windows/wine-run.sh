#!/usr/bin/env bash
# Runs a cross-built Windows program under Wine, as CTest's emulator and for the scripts:
# a Wine prefix of its own (made once, quietly), the dependency prefix's and the MinGW
# runtime's DLL folders on the program's PATH. (Wine passes no QT_* variable on to the
# program; Qt finds its plugins in the prefix it was built for, or beside the program.)
#   XLT_WINEPREFIX     the Wine prefix (build.sh: <build folder>/wine)
#   XLT_WIN64_PREFIX   the dependency prefix (empty: only what is beside the program)
set -euo pipefail
export WINEPREFIX=${XLT_WINEPREFIX:?set by scripts/windows/build.sh}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
if [[ ! -f $WINEPREFIX/system.reg ]]; then
    mkdir -p "$WINEPREFIX"
    wineboot --init >/dev/null 2>&1 || true
    wineserver -w || true
fi
# Wine shows the root of the file system as drive Z:.
windows_path() { local p=${1//\//\\}; echo "Z:$p"; }
if [[ -n ${XLT_WIN64_PREFIX:-} ]]; then
    dlls=("$XLT_WIN64_PREFIX/bin" /usr/lib/gcc/x86_64-w64-mingw32/*-posix /usr/x86_64-w64-mingw32/lib)
    WINEPATH=
    for d in "${dlls[@]}"; do
        WINEPATH+="${WINEPATH:+;}$(windows_path "$d")"
    done
    export WINEPATH
fi
exec wine "$@"
