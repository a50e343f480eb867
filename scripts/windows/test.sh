#!/usr/bin/env bash
# The Windows stage of ./test: cross-builds into build-win64, runs the tests under Wine
# (the window's on Qt's offscreen platform, as on Linux), checks that xilitong-cli.exe
# prints what the Linux CLI in build/ prints, makes the zip and starts it in a fresh Wine
# prefix (the window under a virtual display).
# Needs the dependency prefix (scripts/windows/build-deps.sh) and a Linux build in build/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
dir=$root/build-win64
log() { printf '[windows %(%H:%M:%S)T] %s\n' -1 "$*"; }
start=$SECONDS
"$here/build.sh" "$dir"
log "cross-built in $((SECONDS - start)) s"
start=$SECONDS
(cd "$dir" && ctest --output-on-failure --timeout 300)
log "tests under Wine in $((SECONDS - start)) s"
"$here/compare-cli.sh" "$root/build/xilitong-cli" "$dir"
zip=$("$here/package.sh" "$dir" | tail -1)
log "$(basename "$zip"): $(du -k "$zip" | cut -f1) KB"
# The smoke test looks at the window with xdotool and ImageMagick.
"$root/scripts/install-deps.sh" --desktop-check
"$here/smoke.sh" "$zip"
