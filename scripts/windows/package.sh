#!/usr/bin/env bash
# Builds the Windows programs (scripts/windows/build.sh) and makes the zip a Windows user
# unpacks and runs: <build folder>/xilitong-<version>-win64.zip, holding both programs
# (stripped), every DLL they load that Windows itself does not have (found by following
# the programs' and the DLLs' imports), Qt's Windows platform and style plugins, the
# tutorial page and 读我.txt. Prints the zip's path.
#   scripts/windows/package.sh [BUILD FOLDER]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=prefix.sh
source "$here/prefix.sh"
dir=${1:-$root/build-win64}
prefix=$XLT_WIN64_PREFIX
"$here/build.sh" "$dir"
dir=$(cd "$dir" && pwd)
version=$(sed -n 's/^project(xilitong VERSION \([^ ]*\) .*/\1/p' "$root/CMakeLists.txt")
name=xilitong-$version-win64
stage=$dir/zip/$name
rm -rf "$dir/zip" "$dir/$name.zip"
mkdir -p "$stage"
mingw=x86_64-w64-mingw32
# Where the DLLs come from: the dependency prefix, then the MinGW runtime.
dll_folders=("$prefix/bin" /usr/lib/gcc/$mingw/*-posix /usr/$mingw/lib)

programs=(xilitong-cli.exe)
[[ -f $dir/xilitong.exe ]] && programs+=(xilitong.exe)
for p in "${programs[@]}"; do
    $mingw-strip -o "$stage/$p" "$dir/$p"
done
if [[ -f $dir/xilitong.exe ]]; then
    # Qt looks for its plugins in these folders beside the program.
    mkdir -p "$stage/platforms" "$stage/styles"
    cp "$prefix/plugins/platforms/qwindows.dll" "$stage/platforms/"
    cp "$prefix/plugins/styles/"*.dll "$stage/styles/" 2>/dev/null || true
    # The toolkit's Chinese texts (its dialogs' buttons), looked for beside the program.
    mkdir -p "$stage/translations"
    cp "$dir/translations/qtbase_zh_CN.qm" "$stage/translations/"
fi

# Follows the imports of every program and DLL in the zip: each DLL found in the folders
# above joins the zip (and is followed in turn); the others are Windows' own.
queue=()
while IFS= read -r -d '' f; do queue+=("$f"); done < <(find "$stage" -name '*.exe' -print0 -o -name '*.dll' -print0)
while [[ ${#queue[@]} -gt 0 ]]; do
    pe=${queue[0]}
    queue=("${queue[@]:1}")
    while read -r dll; do
        [[ -f $stage/$dll ]] && continue
        for folder in "${dll_folders[@]}"; do
            if [[ -f $folder/$dll ]]; then
                $mingw-strip -o "$stage/$dll" "$folder/$dll"
                queue+=("$stage/$dll")
                break
            fi
        done
    done < <($mingw-objdump -p "$pe" | sed -n 's/^\s*DLL Name: //p')
done

cp "$root/src/app/resources/tutorial.html" "$stage/tutorial.html"
# For Notepad: UTF-8 with a byte-order mark, CR LF line breaks.
{
    printf '\xEF\xBB\xBF'
    sed 's/$/\r/' <<TEXT
析理通 $version（Windows 64 位）

析理通是为易语言程序员写的正则表达式工具：贴入样本、列出要取的文本，按“生成”得到表达式，
按“匹配”在源文本上检验，再复制可直接粘贴的易语言代码。

使用：
  解压到任意文件夹，双击 xilitong.exe 即可运行，无需安装。
  样本、源文本、表达式和待取列表保存在程序旁的 Yool.ini、Dool.ini、Bool.ini、rool.ini 中，
  各选项和列宽保存在 options.ini 中；
  程序所在文件夹不可写时（例如放在 Program Files 下），保存在 %APPDATA%\\xilitong。
  教程见 tutorial.html。

命令行：
  xilitong-cli.exe 与窗口程序用同一套核心，供脚本调用，例如
    xilitong-cli.exe match --pattern "<td>(.*?)</td>" --source-file 页面.html
  输出为 UTF-8 的 JSON；在 cmd.exe 窗口中运行时，控制台自动切换到 UTF-8 显示中文。
  xilitong-cli.exe --help 列出全部命令。

本文件夹中的 DLL（Qt、PCRE2、libcurl、MinGW 运行库）是程序运行所需，请勿删除。
TEXT
} >"$stage/读我.txt"

(cd "$dir/zip" && rm -f "../$name.zip" && zip -q -r -X -9 "../$name.zip" "$name")
echo "$dir/$name.zip"
