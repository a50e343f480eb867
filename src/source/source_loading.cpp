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
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "sys/files.h"
#include "text/codepage.h"
#include "text/gbk_convert.h"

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

}  // namespace

Text reading_file_text(std::uint64_t bytes_read) {
    return to_gbk("正在读取文件… 已读 " + size_text(bytes_read));
}
Text reading_page_text(std::uint64_t bytes_read) {
    return to_gbk("正在读取网页… 已读 " + size_text(bytes_read));
}
Text file_loaded_text(const Text& text) {
    return to_gbk("读取文件成功：" + std::to_string(text::character_count(text)) + " 个字符");
}
Text page_loaded_text(const Text& text, long http_status) {
    const bool success = http_status >= 200 && http_status < 300;
    const std::string status =
        success ? std::string() : "（HTTP " + std::to_string(http_status) + "）";
    return to_gbk("读取网页成功" + status + "：" + std::to_string(text::character_count(text)) +
                  " 个字符");
}

namespace {

// What a loaded text lost, for the end of a status message.
std::string losses(const LoadedText& loaded) {
    std::string out;
    if (loaded.not_in_gbk > 0) {
        out += "，其中 " + std::to_string(loaded.not_in_gbk) + " 个不在 GBK 中，已换成 ?";
    }
    if (loaded.dropped > 0) {
        const std::string at = "第 " + std::to_string(loaded.ended_at + 1) + " 字节";
        switch (loaded.end) {
            case LoadedText::End::Nul:
                out += "；" + at + "是 NUL，";
                break;
            case LoadedText::End::EndOfFileMark:
                out += "；" + at + "是文件结束符 0x1A，";
                break;
            default:
                out += "；" + at + "不成 UTF-16 字符，";
                break;
        }
        out += "其后 " + std::to_string(loaded.dropped) + " 字节未读入";
    }
    return out;
}

}  // namespace

Text file_loaded_text(const LoadedText& loaded) {
    return file_loaded_text(loaded.text) + to_gbk(losses(loaded));
}

Text page_loaded_text(const LoadedText& loaded, long http_status) {
    return page_loaded_text(loaded.text, http_status) + to_gbk(losses(loaded));
}

bool is_success_status(long http_status) {
    return http_status >= 200 && http_status < 300;
}

Text file_failed_text(FileFailure failure) {
    const char* why = "";
    switch (failure) {
        case FileFailure::None:
        case FileFailure::Cancelled:
            return read_file_failed_text();
        case FileFailure::NoName:
            why = "文件名无效";
            break;
        case FileFailure::NotFound:
            why = "文件不存在";
            break;
        case FileFailure::NoPermission:
            why = "权限不足";
            break;
        case FileFailure::NotRegular:
            why = "不是普通文件";
            break;
        case FileFailure::ReadError:
            why = "读取出错";
            break;
        case FileFailure::TooLarge:
            why = "文件太大，内存不足";
            break;
    }
    return read_file_failed_text() + to_gbk(std::string("：") + why);
}

Text page_failed_text(const sys::http::GetResult& result, std::size_t max_body_bytes) {
    using sys::http::Failure;
    if (result.received) {
        return read_page_failed_text() + to_gbk("（HTTP " + std::to_string(result.status) + "）");
    }
    std::string why;
    switch (result.failure) {
        case Failure::none:
        case Failure::cancelled:
            return read_page_failed_text();
        case Failure::bad_address:
            why = "网址无效";
            break;
        case Failure::unsupported:
            why = "不支持的地址" +
                  (result.scheme.empty() ? std::string() : "（" + result.scheme + "://）");
            break;
        case Failure::not_found_host:
            why = "找不到服务器";
            break;
        case Failure::refused:
            why = "连接被拒绝";
            break;
        case Failure::unreachable:
            why = "无法连接到服务器";
            break;
        case Failure::timed_out:
            why = "连接超时";
            break;
        case Failure::too_many_redirects:
            why = "重定向次数过多";
            break;
        case Failure::too_large:
            why = "内容超过 " +
                  (max_body_bytes % (1 << 20) == 0 ? std::to_string(max_body_bytes >> 20) + " MB"
                                                   : size_text(max_body_bytes)) +
                  " 已停止";
            break;
        case Failure::tls:
            why = "安全连接失败（证书或握手）";
            break;
        case Failure::cut_short:
            why = "连接中断，内容不完整";
            break;
        case Failure::other:
            why = "网络错误";
            break;
    }
    return read_page_failed_text() + to_gbk("：" + why);
}

const Text& unknown_encoding_question() {
    static const Text t = to_gbk(
        "这个文件不是有效的 GBK、UTF-8 或 UTF-16 文本（也许是二进制文件），载入后源文本会被"
        "替换。\r\n仍按 GBK 载入吗？");
    return t;
}

const Text& unknown_encoding_title() {
    static const Text t = to_gbk("文件编码");
    return t;
}

Text address_too_long_text(std::size_t characters) {
    return read_page_failed_text() +
           to_gbk("：网址太长（" + std::to_string(characters) + " 个字符，最多 " +
                  std::to_string(kMaxAddressLength) + " 个）");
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

namespace {

std::size_t question_marks(std::string_view text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '?'));
}

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// `utf8` converted into the loaded text, with the characters GBK lacks counted (and found,
// when there are any: a count of "?" is cheap, their places are not).
void convert_utf8(LoadedText& loaded, std::string_view utf8) {
    loaded.text = text::utf8_to_gbk(utf8);
    loaded.not_in_gbk = question_marks(loaded.text) - question_marks(utf8);
    if (loaded.not_in_gbk > 0) {
        loaded.not_in_gbk_places = text::chars_not_in_gbk(utf8);
    }
}

// Marks where `bytes` (what was read) stop being part of the text, at `end`.
void mark_end(LoadedText& loaded, std::string_view bytes, std::size_t end) {
    if (end >= bytes.size()) {
        return;
    }
    const char c = bytes[end];
    loaded.end = c == '\0'     ? LoadedText::End::Nul
                 : c == '\x1A' ? LoadedText::End::EndOfFileMark
                               : LoadedText::End::OddByte;
    loaded.ended_at = end;
    loaded.dropped = bytes.size() - end;
}

// A UTF-16 file after its byte-order mark (2 bytes into `bytes`), up to its first NUL or
// end-of-file mark, converted to GBK.
void decode_utf16(LoadedText& loaded, std::string_view bytes, bool little_endian) {
    std::u16string units;
    units.reserve((bytes.size() - 2) / 2);
    std::size_t pos = 2;
    for (; pos + 1 < bytes.size(); pos += 2) {
        const auto lo = static_cast<unsigned char>(bytes[little_endian ? pos : pos + 1]);
        const auto hi = static_cast<unsigned char>(bytes[little_endian ? pos + 1 : pos]);
        const auto unit = static_cast<char16_t>(lo | (hi << 8));
        if (unit == 0 || unit == 0x1A) {
            break;
        }
        units.push_back(unit);
    }
    if (pos < bytes.size()) {
        loaded.end = pos + 1 == bytes.size() ? LoadedText::End::OddByte
                     : bytes[little_endian ? pos : pos + 1] == '\0'
                         ? LoadedText::End::Nul
                         : LoadedText::End::EndOfFileMark;
        loaded.ended_at = pos;
        loaded.dropped = bytes.size() - pos;
    }
    loaded.text = text::from_utf16(units, text::kGbk);
    const auto typed = static_cast<std::size_t>(std::count(units.begin(), units.end(), u'?'));
    loaded.not_in_gbk = question_marks(loaded.text) - typed;
    if (loaded.not_in_gbk > 0) {
        loaded.not_in_gbk_places = text::chars_not_in_gbk(std::u16string_view(units));
    }
}

// Whether bytes that are not valid UTF-8 are still mostly UTF-8: far more well-formed
// multi-byte sequences than stray bytes, as in a UTF-8 file with a broken character. GBK
// text forms such sequences only now and then.
bool mostly_utf8(std::string_view bytes) {
    std::size_t good = 0;
    std::size_t bad = 0;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[pos]);
        if (lead < 0x80) {
            ++pos;
            continue;
        }
        const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                                   : lead >= 0xE0 && lead <= 0xEF ? 3
                                   : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                                  : 0;
        if (length != 0 && pos + length <= bytes.size() &&
            text::is_well_formed(bytes.substr(pos, length), text::kUtf8)) {
            ++good;
            pos += length;
        } else {
            ++bad;
            ++pos;
        }
    }
    return good > 0 && good >= 4 * bad;
}

}  // namespace

LoadedText decode_file(std::string_view bytes) {
    LoadedText loaded;
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        const bool little_endian = bytes[0] == '\xFF';
        loaded.encoding = little_endian ? FileEncoding::Utf16Le : FileEncoding::Utf16Be;
        decode_utf16(loaded, bytes, little_endian);
        return loaded;
    }
    const bool bom = bytes.starts_with(kUtf8Bom);
    const std::size_t start = bom ? kUtf8Bom.size() : 0;
    // NUL and 0x1A are ASCII in UTF-8 and never part of a longer sequence.
    const std::size_t end =
        std::min(bytes.size(), bytes.find_first_of(std::string_view("\0\x1A", 2), start));
    const std::string_view utf8 = bytes.substr(start, end - start);
    const bool multi_byte = std::any_of(
        utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    const bool valid = multi_byte && text::is_well_formed(utf8, text::kUtf8);
    // A UTF-8 file with a broken character is of no known encoding, but it is read as
    // UTF-8 (the broken bytes as "?"): taken as GBK, all of it would be garbled.
    const bool broken = multi_byte && !bom && !valid && mostly_utf8(utf8);
    // Text files hold no NUL: one means a binary file, or UTF-16 without its mark.
    const bool nul = bytes.find('\0', start) != std::string_view::npos;
    if (bom || valid || broken) {
        loaded.encoding = broken || nul ? FileEncoding::Unknown : FileEncoding::Utf8;
        convert_utf8(loaded, utf8);
        mark_end(loaded, bytes, end);
        return loaded;
    }
    loaded.text = text::text_from_file_bytes(bytes);
    loaded.encoding = !nul && text::is_well_formed(loaded.text, text::kGbk) ? FileEncoding::Gbk
                                                                            : FileEncoding::Unknown;
    std::size_t cut = loaded.text.size();
    if (cut < bytes.size() && bytes[cut] != '\0' && bytes[cut] != '\x1A') {
        ++cut;  // a lead byte taken with the NUL after it
    }
    mark_end(loaded, bytes, cut);
    return loaded;
}

Text file_text(std::string_view bytes) {
    return decode_file(bytes).text;
}

SourceFile load_source_file(const Text& path, sys::JobState* job) {
    SourceFile result;
    const std::string name = text::gbk_to_utf8(path);
    if (name.empty()) {
        result.failure = FileFailure::NoName;
        return result;
    }
    // Only regular files are read.
    const int fd = open_for_reading(name);
    if (fd < 0) {
        const int open_error = errno;
        std::error_code ec;
        // Windows refuses to open a folder at all (access denied): say what it is.
        if (std::filesystem::is_directory(sys::files::path_from_utf8(name), ec)) {
            result.failure = FileFailure::NotRegular;
            return result;
        }
        result.failure = open_error == ENOENT || open_error == ENOTDIR ? FileFailure::NotFound
                         : open_error == EACCES || open_error == EPERM ? FileFailure::NoPermission
                                                                       : FileFailure::ReadError;
        return result;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        result.failure = FileFailure::ReadError;
    } else if (!S_ISREG(info.st_mode)) {
        result.failure = FileFailure::NotRegular;
    } else {
        try {
            if (const std::optional<ByteString> bytes = read_all(fd, info.st_size, job)) {
                result.loaded = decode_file(*bytes);
            } else {
                result.failure = job != nullptr && job->cancelled() ? FileFailure::Cancelled
                                                                    : FileFailure::ReadError;
            }
        } catch (const std::bad_alloc&) {
            result.loaded.reset();  // too large to hold: a failure, not a crash
            result.failure = FileFailure::TooLarge;
        } catch (const std::length_error&) {
            result.loaded.reset();
            result.failure = FileFailure::TooLarge;
        }
    }
    close(fd);
    return result;
}

std::optional<Text> read_source_file(const Text& path, sys::JobState* job) {
    SourceFile file = load_source_file(path, job);
    if (!file.loaded) {
        return std::nullopt;
    }
    return std::move(file.loaded->text);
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

LoadedText decode_page(const ByteString& body, PageEncoding encoding) {
    LoadedText loaded;
    const std::size_t nul = std::min(body.size(), body.find('\0'));
    if (encoding == PageEncoding::Gbk) {
        loaded.text = body.substr(0, nul);
    } else {
        loaded.encoding = FileEncoding::Utf8;
        // Without the byte-order mark: a signature of the encoding, not a character of the
        // page (GBK has none, so it would show as "?").
        std::string_view utf8 = std::string_view(body).substr(0, nul);
        if (utf8.starts_with(kUtf8Bom)) {
            utf8.remove_prefix(kUtf8Bom.size());
        }
        convert_utf8(loaded, utf8);  // no copy of a large page
    }
    mark_end(loaded, body, nul);
    return loaded;
}

Text page_text(const ByteString& body, PageEncoding encoding) {
    return decode_page(body, encoding).text;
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
