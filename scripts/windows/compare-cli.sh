#!/usr/bin/env bash
# Runs the Linux xilitong-cli and the cross-built xilitong-cli.exe (under Wine) on the
# command-line tests' cases and compares what they print, byte for byte, and their exit
# status. Files carry Chinese names, and Wine runs with a non-Chinese ANSI code page, so a
# name that went through the ANSI API would not be found.
#   scripts/windows/compare-cli.sh LINUX_CLI WINDOWS_BUILD_FOLDER
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
linux_cli=$(realpath "$1")
win_build=$(realpath "$2")
# shellcheck source=prefix.sh
source "$here/prefix.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export LANG=C.UTF-8 LC_ALL=C.UTF-8
export XLT_WINEPREFIX=$win_build/wine XLT_WIN64_PREFIX
win() { "$here/wine-run.sh" "$win_build/xilitong-cli.exe" "$@"; }

# Source files, one per case that reads one (printf formats).
write() { printf "$2" >"$1"; }
write 源文本.txt 'b'
write 大小写.txt 'aA'
write 多行.txt 'a\nb'
write 引号.txt 'x"a\\\t\001"'
write 中文.txt '中文'
write gbk.txt '\326\320\316\304'
write 邮件.txt 'joe@example\nann@test'
write 样本.html '<span class=num>128</span>'
write 页面.html '<ul><li><a href="/docs/intro.html">Intro</a></li>\n<li><a href="/docs/api.html">API</a></li></ul>'
write 回溯.txt "$(printf 'xxxxxxxxxxxxxxxxxxxxxxxxx\n%.0s' {1..20})y"

cases=(
    "match --pattern (a)|(b) --source-file 源文本.txt"
    "match --pattern (a --source-file 源文本.txt"
    "match --pattern x#引号[b-a] --quotes --source-file 源文本.txt"
    "match --pattern A --source-file 大小写.txt"
    "match --pattern A --case-sensitive --no-global --source-file 大小写.txt"
    "match --pattern ^b --source-file 多行.txt"
    "match --pattern ^b --multiline --source-file 多行.txt"
    "match --pattern #引号[^#引号]+#引号 --quotes --source-file 引号.txt"
    "match --pattern 中(.) --source-file 中文.txt"
    "match --pattern (.) --encoding gbk --source-file gbk.txt"
    "match --pattern (.) --encoding=cp936 --source-file gbk.txt"
    "match --pattern (x+x+)+y --timeout 0.2 --source-file 回溯.txt"
    "match --pattern a --source-file 没有这个文件.txt"
    "replace --pattern (\\w+)@(\\w+) --replacement \$2_at_\$1 --source-file 邮件.txt"
    "replace --pattern A --replacement x --source-file 大小写.txt"
    "explain --pattern <td>(\\d+)</td> --ignore-case"
    "explain --pattern (?:[^中]{2,3}|\\b)\$"
    "code --library 0 --mode 0 --pattern (\\d+)"
    "code --library 1 --mode 1 --pattern <span>(.*?)</span> --encoding gbk"
    "generate --sample-file 样本.html --target int:128"
    "generate --sample-file 样本.html --target 整数型:128 --no-groups"
    "generate --sample-file 页面.html --target any:/docs/intro.html --source-file 页面.html --json"
    "--version"
)
failed=0
for c in "${cases[@]}"; do
    read -r -a args <<<"$c"
    set +e
    "$linux_cli" "${args[@]}" >linux.out 2>/dev/null
    linux_status=$?
    win "${args[@]}" >windows.out 2>/dev/null
    windows_status=$?
    set -e
    if ! cmp -s linux.out windows.out || [[ $linux_status != "$windows_status" ]]; then
        echo "DIFFERENT: xilitong-cli $c (status $linux_status / $windows_status)"
        diff <(od -c linux.out) <(od -c windows.out) | head -10 || true
        failed=1
    fi
done
if [[ $failed == 0 ]]; then
    echo "compare-cli: the same output and status on ${#cases[@]} cases"
fi
exit $failed
