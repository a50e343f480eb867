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
#include "text/gbk_lacking.h"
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
// When `lacking` characters of the file or page are not in GBK, it goes on with
// "，其中 3 个不在 GBK 中，已换成 ?".
Text file_loaded_text(const Text& text, std::size_t lacking = 0);
Text page_loaded_text(const Text& text, long http_status, std::size_t lacking = 0);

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
// With `lacking`, the characters that became "?" (empty for a file taken as GBK).
Text file_text(std::string_view bytes, std::vector<text::LackingChar>* lacking = nullptr);

// The file at `path` (GBK) read as text (file_text). The file is opened for reading only
// and closed before returning. Nothing when it is not a regular file or cannot be opened
// or read, or when `job` asked to cancel; an empty file gives the empty text. With a
// `job`, the bytes read so far are counted on it.
std::optional<Text> read_source_file(const Text& path, sys::JobState* job = nullptr,
                                     std::vector<text::LackingChar>* lacking = nullptr);

enum class PageEncoding { Utf8, Gbk };

// The address to read for what the user typed: surrounding white space dropped; for
// http and https, the slashes or backslashes after the colon become "//" and
// backslashes before any "?" or "#" become "/"; an address without a scheme is read
// as http ("www.x.cn\a" and "//www.x.cn/a" give "http://www.x.cn/a"). Other schemes
// are left as they are.
Text normalise_address(const Text& typed);

// A downloaded body as the box's text: the bytes before the first NUL byte, converted
// from UTF-8 to GBK for a UTF-8 page and taken as they are for a GBK page.
// With `lacking`, the characters of a UTF-8 page that became "?".
Text page_text(const ByteString& body, PageEncoding encoding,
               std::vector<text::LackingChar>* lacking = nullptr);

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
