#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Quiet, and quick, when everything is already there. With --desktop-check, also what
# scripts/try-package.sh needs to start the installed program from its menu entry.
set -euo pipefail

packages=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev qt6-translations-l10n libboost-regex-dev libpcre2-dev libicu-dev libcurl4-openssl-dev libmimalloc-dev
    libdivsufsort-dev
    libcli11-dev nlohmann-json3-dev
    libgtest-dev libgmock-dev nodejs
    clang libclang-rt-14-dev
    xvfb xauth fonts-arphic-uming fonts-wqy-microhei
    help2man dpkg-dev file lintian desktop-file-utils
)
if [[ ${1:-} == --desktop-check ]]; then
    packages+=(openbox dex xdotool x11-utils imagemagick)
fi

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
