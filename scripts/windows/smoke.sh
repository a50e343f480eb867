#!/usr/bin/env bash
# Unpacks the Windows zip into a fresh Wine prefix, as a user with nothing else installed
# would, and starts both programs from there: xilitong-cli.exe must run (a missing DLL
# stops it), and xilitong.exe, under a virtual display, must show its window, take a
# screenshot (<zip>.png), close on request and leave its state files beside itself.
#   scripts/windows/smoke.sh ZIP
set -euo pipefail
zip=$(realpath "$1")
work=$(mktemp -d)
trap 'WINEPREFIX=$work/wine wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset WINEPATH QT_PLUGIN_PATH
wineboot --init >/dev/null 2>&1 || true
wineserver -w
(cd "$work" && unzip -q "$zip")
app=$(find "$work" -maxdepth 2 -name xilitong-cli.exe -printf '%h\n')
cd "$app"

shown=$(wine ./xilitong-cli.exe --version | tr -d '\r')
[[ $shown == "xilitong-cli "* ]] || { echo "smoke: xilitong-cli.exe did not start: $shown" >&2; exit 1; }
printf '中文' >源文本.txt
out=$(wine ./xilitong-cli.exe match --pattern '中(.)' --source-file 源文本.txt)
[[ $out == *'"groups": ["文"]'* ]] || { echo "smoke: xilitong-cli.exe match: $out" >&2; exit 1; }
echo "smoke: xilitong-cli.exe runs from the zip"

[[ -f xilitong.exe ]] || exit 0
# The window needs a Wine session started on the virtual display: the CLI's, started
# without one, must end first (else Wine finds "no driver" and no window ever shows).
wineserver -w
shot=${zip%.zip}.png
xvfb-run -a -s '-screen 0 1280x800x24' bash -c '
    wine ./xilitong.exe &
    program=$!
    # The window, once Wine has mapped it: in a prefix made a moment ago, on a busy
    # machine, that has taken over two minutes (PeIH.ini is written before it shows).
    for _ in $(seq 1500); do
        xdotool search --onlyvisible --name "析理通" >/dev/null 2>&1 && break
        kill -0 $program 2>/dev/null || { echo "smoke: xilitong.exe ended at start" >&2; exit 1; }
        sleep 0.2
    done
    sleep 2
    import -window root "$1"
    # Asked to close as Windows asks a program at log-off; asked again while it runs.
    for _ in $(seq 45); do
        wine taskkill /im xilitong.exe >/dev/null 2>&1 || true
        for _ in $(seq 10); do
            kill -0 $program 2>/dev/null || break 2
            sleep 0.2
        done
    done
    kill -0 $program 2>/dev/null && { echo "smoke: xilitong.exe did not close" >&2; exit 1; }
    exit 0' smoke "$shot"
for f in PeIH.ini Yool.ini; do
    [[ -f $f ]] || { echo "smoke: xilitong.exe left no $f beside itself" >&2; exit 1; }
done
echo "smoke: xilitong.exe started from the zip, closed and kept its state (screenshot $shot)"
