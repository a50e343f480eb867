// Filling the source text box from a local file or from a web address: the steps of the
// two loading commands that need no window. A command asks its questions through the
// window, calls one of these functions, and either replaces the box's text with the
// result or, when there is none, leaves the box alone and shows the failure text in the
// status bar.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "source/file_dialog_object.h"
#include "sys/file_dialog.h"
#include "sys/http.h"
#include "sys/job_state.h"
#include "text/gbk_convert.h"
#include "text/text.h"

namespace xlt::source {

// The commands' own texts, in GBK.
const Text& read_file_failed_text();   // status bar: "读取文件失败"
const Text& read_page_failed_text();   // status bar: "读取网页失败"
const Text& file_dialog_title();       // "从文本导入"
const Text& text_file_filter();        // text files (*.txt;*.htm;*.html), then all files
const Text& address_prompt();          // input box prompt: "请输入HTTP:\\开头的网站地址"
const Text& address_title();           // input box title: "网站(URL)地址"
const Text& page_encoding_title();     // question title: "网页编码"
const Text& page_encoding_question();  // "是=UTF_8编码" CR LF "否=GBK_编码"; 是 means UTF-8
const Text& file_cancelled_text();     // status bar: "已取消读取文件"
const Text& page_cancelled_text();     // status bar: "已取消读取网页"

// Status bar while a read runs: "正在读取文件… 已读 1.2 MB", "正在读取网页… 已读 1.2 MB".
Text reading_file_text(std::uint64_t bytes_read);
Text reading_page_text(std::uint64_t bytes_read);
// What a file's bytes are written in, as far as they tell: a byte-order mark, else
// UTF-8 when they are valid UTF-8 with at least one multi-byte sequence, else GBK when
// they are valid GBK; Unknown for anything else: bytes valid in none of them, or a NUL
// byte anywhere (a binary file, or UTF-16 without its mark).
enum class FileEncoding { Gbk, Utf8, Utf16Le, Utf16Be, Unknown };

// A file's or page's bytes as the box's text, and what the conversion could not keep.
struct LoadedText {
    Text text;
    FileEncoding encoding = FileEncoding::Gbk;
    // Characters GBK lacks (from UTF-8 or UTF-16), each now "?".
    std::size_t not_in_gbk = 0;
    // Which they were, and where their "?" is in the text.
    std::vector<text::NotInGbk> not_in_gbk_places = {};
    // Where the text ended before the end of what was read: at a NUL, at the end-of-file
    // mark 0x1A (files only), or at a UTF-16 file's odd last byte; `ended_at` is that
    // byte's offset in what was read and `dropped` the bytes from there on, left out.
    enum class End { Whole, Nul, EndOfFileMark, OddByte };
    End end = End::Whole;
    std::size_t ended_at = 0;
    std::size_t dropped = 0;
};

// Status bar after a read that filled the box, with the size of the new text in
// characters: "读取文件成功：1234 个字符", "读取网页成功：1234 个字符", and for a page
// whose answer was not a success status "读取网页成功（HTTP 404）：12 个字符", so that
// an error page is not taken for the page asked for.
Text file_loaded_text(const Text& text);
Text page_loaded_text(const Text& text, long http_status);
// The same for a loaded text, followed by what was not kept, so that nothing is lost
// without a word: "，其中 3 个不在 GBK 中，已换成 ?" and "；第 27 字节是 NUL，其后 5 字节
// 未读入".
Text file_loaded_text(const LoadedText& loaded);
Text page_loaded_text(const LoadedText& loaded, long http_status);

// Why a file could not be read.
enum class FileFailure {
    None,
    NoName,
    NotFound,
    NoPermission,
    NotRegular,
    ReadError,
    TooLarge,
    Cancelled
};
// "读取文件失败：权限不足", "读取文件失败：不是普通文件" …
Text file_failed_text(FileFailure failure);
// "读取网页失败（HTTP 404）" for an answer that is not a success, "读取网页失败：连接被拒绝",
// "读取网页失败：重定向次数过多", "读取网页失败：不支持的地址（file://）", "读取网页失败：
// 内容超过 256 MB 已停止" … for a read that got nothing.
Text page_failed_text(const sys::http::GetResult& result,
                      std::size_t max_body_bytes = sys::http::GetOptions{}.max_body_bytes);
// Whether an answer's status is a success (2xx): other answers do not replace the box's
// text.
bool is_success_status(long http_status);

// The question before a file of no known encoding replaces the box's text, and its
// title.
const Text& unknown_encoding_question();  // "……仍按 GBK 载入吗？"
const Text& unknown_encoding_title();     // "文件编码"

// The longest address the box takes (the input box's own limit is far larger, so that a
// longer one is refused with a word instead of cut).
inline constexpr std::size_t kMaxAddressLength = 32767;
// "读取网页失败：网址太长（100023 个字符，最多 32767 个）".
Text address_too_long_text(std::size_t characters);

// Sets up the program's file dialog for source files: the text-file filter selected,
// starting in `desktop_folder` (a "/" is appended when it lacks one), one file at a time.
void configure_source_dialog(FileDialogObject& dialog, const Text& desktop_folder);

// Shows the open dialog for a source file; the chosen full path, or nothing when the
// user cancelled.
std::optional<Text> choose_source_file(FileDialogObject& dialog,
                                       sys::file_dialog::WindowHandle owner_window);

// The bytes of a source file as the box's text. A file that starts with the UTF-8
// byte-order mark, or that is valid UTF-8 and holds at least one multi-byte sequence, is
// converted from UTF-8 (characters GBK lacks become "?"; the mark is dropped). Any other
// file is taken as GBK as it is. Either way the text ends before the first NUL or 0x1A
// byte that starts a character.
Text file_text(std::string_view bytes);
// The same with what was lost on the way (LoadedText). A file that starts with the
// UTF-16 byte-order mark (FF FE or FE FF) is converted from UTF-16.
LoadedText decode_file(std::string_view bytes);

// The file at `path` (GBK) read as text (file_text). The file is opened for reading only
// and closed before returning. Nothing when it is not a regular file or cannot be opened
// or read, or when `job` asked to cancel; an empty file gives the empty text. With a
// `job`, the bytes read so far are counted on it.
std::optional<Text> read_source_file(const Text& path, sys::JobState* job = nullptr);

// The same with the reason when it fails, and what the text lost (decode_file).
struct SourceFile {
    std::optional<LoadedText> loaded;
    FileFailure failure = FileFailure::None;
};
SourceFile load_source_file(const Text& path, sys::JobState* job = nullptr);

enum class PageEncoding { Utf8, Gbk };

// The address to read for what the user typed: surrounding white space dropped; for
// http and https, the slashes or backslashes after the colon become "//" and
// backslashes before any "?" or "#" become "/"; an address without a scheme is read
// as http ("www.x.cn\a" and "//www.x.cn/a" give "http://www.x.cn/a"). Other schemes
// are left as they are.
Text normalise_address(const Text& typed);

// A downloaded body as the box's text: the bytes before the first NUL byte, converted
// from UTF-8 to GBK for a UTF-8 page and taken as they are for a GBK page.
Text page_text(const ByteString& body, PageEncoding encoding);
LoadedText decode_page(const ByteString& body, PageEncoding encoding);

// The encoding a page declares: the charset of its Content-Type header, else that of a
// <meta charset> or <meta http-equiv="Content-Type" content="…; charset=…"> near the start
// of its body. UTF-8 for "utf-8"/"utf8", GBK for "gbk", "gb2312", "gb18030" and their
// aliases; nothing when no charset is declared or it is another one.
std::optional<PageEncoding> declared_encoding(std::string_view content_type, std::string_view body);

// Reads the page at the typed address (normalise_address) with an HTTP GET.
sys::http::GetResult download_page(const Text& typed_address,
                                   const sys::http::GetOptions& options = {});

// Reads the page at the typed address and turns it into the box's text; an error page
// is a page like any other. Nothing when nothing at all could be read (bad address, no
// connection, timeout).
std::optional<Text> load_page(const Text& typed_address, PageEncoding encoding,
                              const sys::http::GetOptions& options = {});

}  // namespace xlt::source
