// Filling the source text box from a local file or from a web address: the steps of the
// two loading commands that need no window. A command asks its questions through the
// window, calls one of these functions, and either replaces the box's text with the
// result or, when there is none, leaves the box alone and shows the failure text in the
// status bar.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "source/file_dialog_object.h"
#include "sys/file_dialog.h"
#include "sys/http.h"
#include "sys/job_state.h"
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
// Status bar after a read that filled the box, with the size of the new text in
// characters: "读取文件成功：1234 个字符", "读取网页成功：1234 个字符", and for a page
// whose answer was not a success status "读取网页成功（HTTP 404）：12 个字符", so that
// an error page is not taken for the page asked for.
Text file_loaded_text(const Text& text);
Text page_loaded_text(const Text& text, long http_status);
// What reading a file as text (file_text) left out or changed, for the status bar.
struct FileTextNotes {
    std::optional<std::uint64_t> nul_at;  // the file's first NUL byte, which ends the text
    std::size_t bad_utf8 = 0;             // malformed stretches of a UTF-8 file, each now "?"
    std::uint64_t first_bad_utf8 = 0;     // where the first of them lies in the file
};
// The status after a read with such notes: a text that a NUL ended says where, and that
// the rest was not read in ("读取文件成功：12 个字符（第 13 字节是 NUL，其后的内容未读入）");
// a UTF-8 file with bytes that are not UTF-8 is not called a success ("已按 UTF-8 读入文件：
// 12 个字符，其中 1 处不是有效的 UTF-8，已变为 ?（第一处在第 5 字节）"). Places count
// from 1. Without notes, file_loaded_text(text).
Text file_loaded_text(const Text& text, const FileTextNotes& notes);
// A page's text that a NUL ended, as for a file.
Text page_loaded_before_nul_text(const Text& text, long http_status, std::uint64_t nul_at);

// Sets up the program's file dialog for source files: the text-file filter selected,
// starting in `desktop_folder` (a "/" is appended when it lacks one), one file at a time.
void configure_source_dialog(FileDialogObject& dialog, const Text& desktop_folder);

// Shows the open dialog for a source file; the chosen full path, or nothing when the
// user cancelled.
std::optional<Text> choose_source_file(FileDialogObject& dialog,
                                       sys::file_dialog::WindowHandle owner_window);

// The bytes of a source file as the box's text. A file that starts with the UTF-8
// byte-order mark, or that is valid UTF-8 and holds at least one multi-byte sequence, is
// converted from UTF-8 (characters GBK lacks become "?"; the mark is dropped). So is a
// file that is UTF-8 but for a few malformed stretches (each becomes "?", and `notes`
// count them): read as GBK, every character of it would be garbled. Any other file is
// taken as GBK as it is. Either way the text ends before the first NUL or 0x1A byte that
// starts a character.
Text file_text(std::string_view bytes, FileTextNotes* notes = nullptr);

// The file at `path` (GBK) read as text (file_text). The file is opened for reading only
// and closed before returning. Nothing when it is not a regular file or cannot be opened
// or read, or when `job` asked to cancel; an empty file gives the empty text. With a
// `job`, the bytes read so far are counted on it.
// `notes`, when given, receive what file_text says of the file.
std::optional<Text> read_source_file(const Text& path, sys::JobState* job = nullptr,
                                     FileTextNotes* notes = nullptr);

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
