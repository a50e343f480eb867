#include "source/source_loading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "sys/files.h"
#include "text/codepage.h"
#include "text/gbk_lacking.h"

namespace xlt::source {
namespace {

Text to_gbk(std::string_view utf8) {
    return text::utf8_to_gbk(utf8);
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool is_scheme_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
}

bool is_slash(char c) {
    return c == '/' || c == '\\';
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char x = (a[i] >= 'A' && a[i] <= 'Z') ? static_cast<char>(a[i] + 32) : a[i];
        if (x != b[i]) {
            return false;
        }
    }
    return true;
}

// Host and path with every backslash before "?" or "#" turned into "/", character by
// character so that the second byte of a GBK character is never taken for one.
Text forward_slashes(std::string_view rest) {
    Text out;
    out.reserve(rest.size());
    std::size_t pos = 0;
    while (pos < rest.size()) {
        const char c = rest[pos];
        if (c == '?' || c == '#') {
            out.append(rest.substr(pos));
            break;
        }
        const std::size_t len = text::char_length(rest, pos);
        if (len == 1 && c == '\\') {
            out.push_back('/');
        } else {
            out.append(rest.substr(pos, len));
        }
        pos += len;
    }
    return out;
}

// The rest of an open file; nothing when a read fails or the job asks to cancel.
// Opens a file named in UTF-8 for reading, read-only. On Windows through its UTF-16 name
// (never the ANSI code page) and in binary mode; elsewhere non-blocking, so that a FIFO
// does not wait for a writer.
int open_for_reading(const std::string& name) {
#ifdef _WIN32
    return _wopen(sys::files::path_from_utf8(name).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
#else
    return open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
#endif
}

std::optional<ByteString> read_all(int fd, off_t size_hint, sys::JobState* job) {
    ByteString bytes;
    bytes.reserve(static_cast<std::size_t>(size_hint > 0 ? size_hint : 0));
    char buffer[65536];
    for (;;) {
        if (job != nullptr && job->cancelled()) {
            return std::nullopt;
        }
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, static_cast<std::size_t>(n));
            if (job != nullptr) {
                job->add_bytes(static_cast<std::uint64_t>(n));
            }
        } else if (n == 0) {
            return bytes;
        } else if (errno != EINTR) {
            return std::nullopt;
        }
    }
}

}  // namespace

const Text& file_cancelled_text() {
    static const Text t = to_gbk("已取消读取文件");
    return t;
}
const Text& page_cancelled_text() {
    static const Text t = to_gbk("已取消读取网页");
    return t;
}

namespace {

// "512 B", "3.4 KB", "1.2 MB", "2.0 GB".
std::string size_text(std::uint64_t bytes) {
    if (bytes < 1024) {
        return std::to_string(bytes) + " B";
    }
    static constexpr const char* units[] = {"KB", "MB", "GB"};
    double value = static_cast<double>(bytes) / 1024.0;
    int unit = 0;
    while (value >= 1024.0 && unit < 2) {
        value /= 1024.0;
        ++unit;
    }
    char out[32];
    std::snprintf(out, sizeof out, "%.1f %s", value, units[unit]);
    return out;
}

std::size_t character_count(const Text& text) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += text::char_length(text, pos)) {
        ++count;
    }
    return count;
}

}  // namespace

Text reading_file_text(std::uint64_t bytes_read) {
    return to_gbk("正在读取文件… 已读 " + size_text(bytes_read));
}
Text reading_page_text(std::uint64_t bytes_read) {
    return to_gbk("正在读取网页… 已读 " + size_text(bytes_read));
}
namespace {

std::string lacking_note(std::size_t lacking) {
    return lacking == 0 ? std::string()
                        : "，其中 " + std::to_string(lacking) + " 个不在 GBK 中，已换成 ?";
}

}  // namespace

Text file_loaded_text(const Text& text, std::size_t lacking) {
    return to_gbk("读取文件成功：" + std::to_string(character_count(text)) + " 个字符" +
                  lacking_note(lacking));
}
Text page_loaded_text(const Text& text, long http_status, std::size_t lacking) {
    const bool success = http_status >= 200 && http_status < 300;
    const std::string status =
        success ? std::string() : "（HTTP " + std::to_string(http_status) + "）";
    return to_gbk("读取网页成功" + status + "：" + std::to_string(character_count(text)) +
                  " 个字符" + lacking_note(lacking));
}

const Text& read_file_failed_text() {
    static const Text t = to_gbk("读取文件失败");
    return t;
}
const Text& read_page_failed_text() {
    static const Text t = to_gbk("读取网页失败");
    return t;
}
const Text& file_dialog_title() {
    static const Text t = to_gbk("从文本导入");
    return t;
}
const Text& text_file_filter() {
    static const Text t = to_gbk("文本文件（TXT,HTM,HTML）|*.txt;*.htm;*.html|所有文件(*.*)|*.*");
    return t;
}
const Text& address_prompt() {
    static const Text t = to_gbk("请输入HTTP:\\\\开头的网站地址");
    return t;
}
const Text& address_title() {
    static const Text t = to_gbk("网站(URL)地址");
    return t;
}
const Text& page_encoding_title() {
    static const Text t = to_gbk("网页编码");
    return t;
}
const Text& page_encoding_question() {
    static const Text t = to_gbk("是=UTF_8编码\r\n否=GBK_编码");
    return t;
}

void configure_source_dialog(FileDialogObject& dialog, const Text& desktop_folder) {
    Text folder = desktop_folder;
    if (!folder.empty() && folder.back() != '/') {
        folder.push_back('/');
    }
    dialog.configure(text_file_filter(), 0, folder, "", {.allow_multi_select = false});
}

std::optional<Text> choose_source_file(FileDialogObject& dialog,
                                       sys::file_dialog::WindowHandle owner_window) {
    Text names;
    if (!dialog.show_dialog(owner_window, kOpenDialog, names, file_dialog_title(), false)) {
        return std::nullopt;
    }
    return names;
}

Text file_text(std::string_view bytes, std::vector<text::LackingChar>* lacking) {
    if (lacking != nullptr) {
        lacking->clear();
    }
    static constexpr std::string_view kBom = "\xEF\xBB\xBF";
    const bool bom = bytes.starts_with(kBom);
    if (bom) {
        bytes.remove_prefix(kBom.size());
    }
    // NUL and 0x1A are ASCII in UTF-8 and never part of a longer sequence.
    const std::string_view utf8 =
        bytes.substr(0, bytes.find_first_of(std::string_view("\0\x1A", 2)));
    const bool multi_byte = std::any_of(
        utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (bom || (multi_byte && text::is_well_formed(utf8, text::kUtf8))) {
        if (lacking != nullptr) {
            *lacking = text::lacking_in_gbk_utf8(utf8);
        }
        return text::utf8_to_gbk(utf8);
    }
    return text::text_from_file_bytes(bytes);
}

std::optional<Text> read_source_file(const Text& path, sys::JobState* job,
                                     std::vector<text::LackingChar>* lacking) {
    const std::string name = text::gbk_to_utf8(path);
    if (name.empty()) {
        return std::nullopt;
    }
    // Only regular files are read.
    const int fd = open_for_reading(name);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat info {};
    std::optional<Text> text;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        try {
            if (const std::optional<ByteString> bytes = read_all(fd, info.st_size, job)) {
                text = file_text(*bytes, lacking);
            }
        } catch (const std::bad_alloc&) {
            text.reset();  // too large to hold: a failure, not a crash
        } catch (const std::length_error&) {
            text.reset();
        }
    }
    close(fd);
    return text;
}

Text normalise_address(const Text& typed) {
    std::size_t begin = 0;
    std::size_t end = typed.size();
    while (begin < end && is_space(typed[begin])) {
        ++begin;
    }
    while (end > begin && is_space(typed[end - 1])) {
        --end;
    }
    const std::string_view address = std::string_view(typed).substr(begin, end - begin);
    if (address.empty()) {
        return {};
    }

    std::size_t scheme_end = 0;
    while (scheme_end < address.size() && is_scheme_char(address[scheme_end])) {
        ++scheme_end;
    }
    const bool has_colon =
        scheme_end > 0 && scheme_end < address.size() && address[scheme_end] == ':' &&
        ((address[0] >= 'a' && address[0] <= 'z') || (address[0] >= 'A' && address[0] <= 'Z'));
    const std::string_view scheme = address.substr(0, scheme_end);
    const bool web = has_colon && (equals_ignoring_case(scheme, "http") ||
                                   equals_ignoring_case(scheme, "https"));
    if (has_colon && !web && scheme_end + 1 < address.size() && is_slash(address[scheme_end + 1])) {
        return Text(address);  // another scheme: read as typed (and refused)
    }

    std::string_view rest = web ? address.substr(scheme_end + 1) : address;
    while (!rest.empty() && is_slash(rest.front())) {
        rest.remove_prefix(1);
    }
    return (web ? Text(scheme) : Text("http")) + "://" + forward_slashes(rest);
}

Text page_text(const ByteString& body, PageEncoding encoding,
               std::vector<text::LackingChar>* lacking) {
    if (lacking != nullptr) {
        lacking->clear();
    }
    if (encoding == PageEncoding::Gbk) {
        return Text(text::before_nul(body));
    }
    // Up to the first NUL, without the byte-order mark: a signature of the encoding, not
    // a character of the page (GBK has none, so it would show as "?").
    std::string_view utf8(body);
    utf8 = utf8.substr(0, utf8.find('\0'));
    static constexpr std::string_view kBom = "\xEF\xBB\xBF";
    if (utf8.starts_with(kBom)) {
        utf8.remove_prefix(kBom.size());
    }
    if (lacking != nullptr) {
        *lacking = text::lacking_in_gbk_utf8(utf8);
    }
    return text::utf8_to_gbk(utf8);  // no copy of a large page
}

sys::http::GetResult download_page(const Text& typed_address,
                                   const sys::http::GetOptions& options) {
    return sys::http::get(normalise_address(typed_address), options);
}

namespace {

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

std::string lowered(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

// The value after "charset=" in `text` (already lower case), without quotes; empty when
// there is none.
std::string charset_in(std::string_view text) {
    const std::size_t at = text.find("charset");
    if (at == std::string_view::npos) {
        return {};
    }
    std::size_t pos = at + 7;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) {
        ++pos;
    }
    if (pos >= text.size() || text[pos] != '=') {
        return {};
    }
    ++pos;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '"' || text[pos] == '\'')) {
        ++pos;
    }
    std::size_t end = pos;
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) != 0 ||
                                 text[end] == '-' || text[end] == '_')) {
        ++end;
    }
    return std::string(text.substr(pos, end - pos));
}

std::optional<PageEncoding> encoding_named(std::string_view name) {
    if (name == "utf-8" || name == "utf8") {
        return PageEncoding::Utf8;
    }
    if (name == "gbk" || name == "gb2312" || name == "gb18030" || name == "x-gbk" ||
        name == "cp936" || name == "euc-cn" || name == "gb_2312-80") {
        return PageEncoding::Gbk;
    }
    return std::nullopt;
}

}  // namespace

std::optional<PageEncoding> declared_encoding(std::string_view content_type,
                                              std::string_view body) {
    if (const std::string named = charset_in(lowered(content_type)); !named.empty()) {
        return encoding_named(named);
    }
    // Browsers look for the declaration in the first 1024 bytes; pages in the wild put
    // it later at times, so look a little further.
    const std::string head = lowered(body.substr(0, 8192));
    for (std::size_t meta = head.find("<meta"); meta != std::string::npos;
         meta = head.find("<meta", meta + 5)) {
        const std::size_t close = head.find('>', meta);
        const std::string_view tag = std::string_view(head).substr(
            meta, close == std::string::npos ? std::string::npos : close - meta);
        if (const std::string named = charset_in(tag); !named.empty()) {
            return encoding_named(named);
        }
    }
    return std::nullopt;
}

std::optional<Text> load_page(const Text& typed_address, PageEncoding encoding,
                              const sys::http::GetOptions& options) {
    const sys::http::GetResult result = download_page(typed_address, options);
    if (!result.received) {
        return std::nullopt;
    }
    return page_text(result.body, encoding);
}

}  // namespace xlt::source
