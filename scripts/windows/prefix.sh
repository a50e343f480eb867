# The recipe of the Windows libraries and the prefix it builds into. Sourced by
# build-deps.sh, build.sh and package.sh. Debian 12's source package versions:
QT_DEB_VERSION=6.4.2+dfsg-10
PCRE2_DEB_VERSION=10.42-1
CURL_DEB_VERSION=7.88.1-10+deb12u15
MIMALLOC_DEB_VERSION=2.0.9+ds-2
DIVSUFSORT_DEB_VERSION=2.0.1-5
GTEST_DEB_VERSION=1.12.1-0.2
recipe_hash=$(cat "${BASH_SOURCE[0]}" "$(dirname "${BASH_SOURCE[0]}")/../../cmake/mingw-w64.cmake" |
    sha256sum | cut -c1-12)
XLT_WIN64_PREFIX=${XILITONG_WIN64_PREFIX:-$HOME/.cache/xilitong/win64-$recipe_hash}
