#!/usr/bin/env bash
# Builds the programs into build/ and the Debian package from them:
# build/xilitong_<version>_amd64.deb. Its dependencies come from the libraries the
# programs link (dpkg-shlibdeps).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh build
(cd build && cpack -G DEB >cpack.log 2>&1) || {
    cat build/cpack.log >&2
    exit 1
}
sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' build/cpack.log
