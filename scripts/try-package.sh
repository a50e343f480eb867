#!/usr/bin/env bash
# Tries the built package the way a user meets it, ON THIS MACHINE: installs
# build/xilitong_*.deb with dpkg, starts the program from its menu entry (dex) under a
# virtual display with openbox, opens the tutorial through a stand-in browser, closes
# the window, checks where the state files went, and removes the package again.
# Leaves a screenshot in build/installed.png. Needs root, and
# `./scripts/install-deps.sh --desktop-check` for openbox, dex, xdotool and ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/.."
deb=$(ls build/xilitong_*_amd64.deb | tail -n 1)
work=$(mktemp -d)
trap 'dpkg -r xilitong >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

dpkg -i "$deb" >/dev/null
# A fresh user: its home, and a browser that writes down the address it is given.
export HOME=$work/home XDG_CONFIG_HOME= XDG_CACHE_HOME=
mkdir -p "$HOME" "$work/bin"
printf '#!/bin/sh\necho "$1" >>%q\n' "$work/opened" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH=$work/bin:$PATH

xvfb-run -a -s '-screen 0 1024x768x24' bash -euo pipefail -c '
    openbox >/dev/null 2>&1 &
    sleep 1
    dex /usr/share/applications/xilitong.desktop
    window=$(xdotool search --sync --class xilitong | head -n 1)
    sleep 2
    echo "WM_CLASS: $(xprop -id "$window" WM_CLASS | cut -d= -f2)"
    # The tool bar button 表达式匹配, then 按钮_教程 on that page (262,5 64x32 in the
    # page, which starts at 4,57 in the window).
    xdotool mousemove --window "$window" 125 30 click 1
    sleep 1
    xdotool mousemove --window "$window" 298 78 click 1
    sleep 1
    import -window root build/installed.png
    kill -TERM "$(xdotool getwindowpid "$window")"
    sleep 2
'
echo "browser was asked for: $(cat "$work/opened" 2>/dev/null)"
echo "state files: $(cd "$HOME/.config/xilitong" 2>/dev/null && ls)"
echo "beside the program: $(cd /usr/bin && ls -- *.ini 2>/dev/null)"
grep -qx 'file:///usr/share/xilitong/tutorial.html' "$work/opened"
[[ -f $HOME/.config/xilitong/Yool.ini ]]
! ls /usr/bin/*.ini >/dev/null 2>&1
echo "the installed program starts from its menu entry, keeps its state in the user's folder and finds its tutorial page"
