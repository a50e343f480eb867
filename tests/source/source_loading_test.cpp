/*
 * Checks the loader that reads a file or a web page, settles its encoding and turns it into the
 * GBK text the program works on, together with the GBK status and failure messages it shows. The
 * pure helpers (message builders, decode_file, file_text, decode_page, page_text,
 * declared_encoding, normalise_address) are checked against tables of cases. The file tests write
 * real files into a temporary folder, and the page tests run a local HTTP server on the loopback
 * address. Expected strings are written in UTF-8 and passed through G, so they compare as GBK
 * bytes.
 */
#include "source/source_loading.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/gbk.h"
#include "support/http_test_server.h"
#include "text/codepage.h"

namespace xlt::source {
namespace {

using xlt::test::G;

using namespace std::string_literals;
using xlt::testing::TestHttpServer;
namespace fs = std::filesystem;

const std::string kUtf8Page = "<b>\xE4\xB8\xAD\xE6\x96\x87</b>";  // 中文
// The GBK form of the same markup as kUtf8Page: loading the UTF-8 page as UTF-8 must give exactly
// these bytes, so the two constants have to hold the same text.
const std::string kGbkPage = "<b>\xD6\xD0\xCE\xC4</b>";

TEST(SourceLoadingTest, CommandTextsAreGbk) {
    EXPECT_EQ(read_file_failed_text(), G("读取文件失败"));
    EXPECT_EQ(read_page_failed_text(), G("读取网页失败"));
    // The source escape "\\\\" is two backslash characters, put between the two GBK halves of the
    // prompt.
    EXPECT_EQ(address_prompt(), G("请输入HTTP:") + "\\\\" + G("开头的网站地址"));
    // The two answers of the question are separated by CR LF.
    EXPECT_EQ(page_encoding_question(), G("是=UTF_8编码") + "\r\n" + G("否=GBK_编码"));
}

TEST(SourceLoadingTest, LoadMessages) {
    // Sizes scale by 1024 with one decimal: 1258291 / 1048576 is about 1.2, so MB; 3500 / 1024 is
    // about 3.42, shown as 3.4 KB; zero stays in bytes.
    EXPECT_EQ(reading_page_text(0), G("正在读取网页… 已读 0 B"));
    EXPECT_EQ(reading_page_text(1258291), G("正在读取网页… 已读 1.2 MB"));
    EXPECT_EQ(reading_file_text(3500), G("正在读取文件… 已读 3.4 KB"));
    // The count is of characters, not bytes: the GBK text of two Chinese characters plus "ab" is
    // six bytes but four characters.
    EXPECT_EQ(file_loaded_text(G("中文ab")), G("读取文件成功：4 个字符"));
    // Status 200 is left out of the message; any other status is named in parentheses, even for an
    // empty body.
    EXPECT_EQ(page_loaded_text("abc", 200), G("读取网页成功：3 个字符"));
    EXPECT_EQ(page_loaded_text("abc", 404), G("读取网页成功（HTTP 404）：3 个字符"));
    EXPECT_EQ(page_loaded_text("", 500), G("读取网页成功（HTTP 500）：0 个字符"));
    EXPECT_EQ(file_cancelled_text(), G("已取消读取文件"));
    EXPECT_EQ(page_cancelled_text(), G("已取消读取网页"));
}

// What a load could not keep is said after the count, never dropped without a word.
TEST(SourceLoadingTest, LoadMessagesSayWhatWasNotKept) {
    struct Case {
        LoadedText loaded;
        Text file_message;
    };
    using End = LoadedText::End;
    // ended_at is the zero-based byte where the load stopped and is shown one-based, so 3 prints
    // as byte 4; dropped counts that byte and every byte after it, all unread.
    const std::vector<Case> cases = {
        {{.text = "ab"}, G("读取文件成功：2 个字符")},
        {{.text = "a?b", .not_in_gbk = 1},
         G("读取文件成功：3 个字符，其中 1 个不在 GBK 中，已换成 ?")},
        {{.text = "abc", .end = End::Nul, .ended_at = 3, .dropped = 5},
         G("读取文件成功：3 个字符；第 4 字节是 NUL，其后 5 字节未读入")},
        {{.text = "?", .not_in_gbk = 1, .end = End::EndOfFileMark, .ended_at = 4, .dropped = 1},
         G("读取文件成功：1 个字符，其中 1 个不在 GBK 中，已换成 ?；第 5 字节是文件结束符 0x1A，"
           "其后 1 字节未读入")},
        {{.text = "a", .end = End::OddByte, .ended_at = 4, .dropped = 1},
         G("读取文件成功：1 个字符；第 5 字节不成 UTF-16 字符，其后 1 字节未读入")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(file_loaded_text(c.loaded), c.file_message);
    }
    // Pages carry the same note about characters GBK lacks as files do.
    EXPECT_EQ(page_loaded_text(LoadedText{.text = "?", .not_in_gbk = 1}, 200),
              G("读取网页成功：1 个字符，其中 1 个不在 GBK 中，已换成 ?"));
}

TEST(SourceLoadingTest, FailureMessagesSayWhy) {
    using sys::http::Failure;
    using sys::http::GetResult;
    // A result that failed before any reply: only the failure kind and, for an unsupported
    // address, the scheme that the message quotes.
    const auto page = [](Failure failure, std::string scheme = {}) {
        GetResult r;
        r.failure = failure;
        r.scheme = std::move(scheme);
        return r;
    };
    // A reply that arrived with an error status is still a failure; its message names the status
    // instead of a failure kind.
    GetResult not_found;
    not_found.received = true;
    not_found.status = 404;
    struct Case {
        GetResult result;
        Text message;
    };
    // A cancelled request gets the bare failure text with no reason added.
    const std::vector<Case> cases = {
        {not_found, G("读取网页失败（HTTP 404）")},
        {page(Failure::refused), G("读取网页失败：连接被拒绝")},
        {page(Failure::too_many_redirects), G("读取网页失败：重定向次数过多")},
        {page(Failure::unsupported, "file"), G("读取网页失败：不支持的地址（file://）")},
        {page(Failure::too_large), G("读取网页失败：内容超过 256 MB 已停止")},
        {page(Failure::timed_out), G("读取网页失败：连接超时")},
        {page(Failure::not_found_host), G("读取网页失败：找不到服务器")},
        {page(Failure::cancelled), G("读取网页失败")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(page_failed_text(c.result), c.message);
    }
    EXPECT_EQ(file_failed_text(FileFailure::NoPermission), G("读取文件失败：权限不足"));
    EXPECT_EQ(file_failed_text(FileFailure::NotRegular), G("读取文件失败：不是普通文件"));
    // The message quotes both the typed length and the 32767-character limit.
    EXPECT_EQ(address_too_long_text(100023),
              G("读取网页失败：网址太长（100023 个字符，最多 32767 个）"));
    // 200 and 204 pass; 404 and 301 do not, so a redirect status that reaches the caller is not a
    // success.
    EXPECT_TRUE(is_success_status(200));
    EXPECT_TRUE(is_success_status(204));
    EXPECT_FALSE(is_success_status(404));
    EXPECT_FALSE(is_success_status(301));
}

// A file's encoding from its bytes: UTF-16 by its mark, UTF-8 when valid (a broken UTF-8
// file is still read as UTF-8 but of no known encoding), GBK when valid; anything else is
// of no known encoding, and the window asks before it loads it.
TEST(SourceLoadingTest, DecodeFileTellsTheEncodingAndWhatItLost) {
    using End = LoadedText::End;
    // The defaults describe a whole, clean load, so most rows give only bytes, text and encoding.
    struct Case {
        std::string what, bytes;
        Text text;
        FileEncoding encoding;
        std::size_t not_in_gbk = 0;
        End end = End::Whole;
        std::size_t ended_at = 0, dropped = 0;
    };
    // Offsets count from the first byte, mark included: in "UTF-16 with a NUL" the NUL unit starts
    // at byte 4 and it plus "b\0" make 4 dropped bytes. In "GBK, a lead byte before the NUL" the
    // lone lead byte at 1 leaves the text but is not counted as dropped. In "binary" the 0x1A at
    // byte 6 comes before any NUL, so it ends the load and 10 of the 16 bytes go. The s suffix
    // keeps the embedded NULs in the strings.
    const std::vector<Case> cases = {
        {"UTF-16 LE", "\xFF\xFE<\0b\0>\0-N\x87\x65"s, G("<b>中文"), FileEncoding::Utf16Le},
        {"UTF-16 BE", "\xFE\xFF\0<\0b\0>N-e\x87"s, G("<b>中文"), FileEncoding::Utf16Be},
        {"UTF-16 with a character GBK lacks",
         "\xFF\xFE\xA5\0"
         "1\0"s,
         "?1", FileEncoding::Utf16Le, 1},
        {"UTF-16, a typed ? is not counted", "\xFF\xFE?\0\xA5\0"s, "??", FileEncoding::Utf16Le, 1},
        {"UTF-16 with a NUL",
         "\xFF\xFE"
         "a\0\0\0b\0"s,
         "a", FileEncoding::Utf16Le, 0, End::Nul, 4, 4},
        {"UTF-16, odd last byte",
         "\xFF\xFE"
         "a\0b"s,
         "a", FileEncoding::Utf16Le, 0, End::OddByte, 4, 1},
        {"UTF-8", "\xC2\xA5\xE4\xB8\xAD?"s, G("?中?"), FileEncoding::Utf8, 1},
        {"UTF-8 with a NUL", "\xE4\xB8\xAD\0tail"s, G("中"), FileEncoding::Unknown, 0, End::Nul, 3,
         5},
        {"GBK", "\xD6\xD0\xCE\xC4"s, G("中文"), FileEncoding::Gbk},
        {"GBK with an end mark",
         "ab\x1A"
         "cd"s,
         "ab", FileEncoding::Gbk, 0, End::EndOfFileMark, 2, 3},
        {"GBK, a lead byte before the NUL", "a\xD6\0b"s, "a", FileEncoding::Unknown, 0, End::Nul, 2,
         2},
        {"binary", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s, "\x89PNG\r\n", FileEncoding::Unknown, 0,
         End::EndOfFileMark, 6, 10},
        {"UTF-16 without its mark", "a\0b\0"s, "a", FileEncoding::Unknown, 0, End::Nul, 1, 3},
        {"not GBK", "a\x81\x20"s, "a\x81\x20", FileEncoding::Unknown},
        {"UTF-8 with one broken byte", "\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD\xE6\x96\x87\xFF"s,
         G("中文中文?"), FileEncoding::Unknown, 1},
    };
    // Each field is checked on its own with the case name attached, so a failing row shows which
    // part of the result is wrong.
    for (const Case& c : cases) {
        const LoadedText loaded = decode_file(c.bytes);
        EXPECT_EQ(loaded.text, c.text) << c.what;
        EXPECT_EQ(loaded.encoding, c.encoding) << c.what;
        EXPECT_EQ(loaded.not_in_gbk, c.not_in_gbk) << c.what;
        EXPECT_EQ(loaded.end, c.end) << c.what;
        EXPECT_EQ(loaded.ended_at, c.ended_at) << c.what;
        EXPECT_EQ(loaded.dropped, c.dropped) << c.what;
    }
}

// UTF-8 files (with a byte-order mark, or valid with a multi-byte sequence) are
// converted; anything else loads as GBK, as it always did.
TEST(SourceLoadingTest, FileTextDetectsUtf8) {
    struct Case {
        std::string what, bytes;
        Text text;
    };
    // Only the text is returned: the BOM is stripped even before plain ASCII, and a lone BOM gives
    // empty text. Bytes that are not valid UTF-8 and have no BOM are kept unchanged as GBK, while
    // after a BOM a malformed byte becomes "?".
    const std::vector<Case> cases = {
        {"UTF-8", kUtf8Page + "\r\n", G("<b>中文</b>\r\n")},
        {"UTF-8 with BOM", "\xEF\xBB\xBF" + kUtf8Page, G("<b>中文</b>")},
        {"BOM, ASCII only",
         "\xEF\xBB\xBF"
         "abc",
         "abc"},
        {"BOM alone", "\xEF\xBB\xBF", ""},
        {"GBK", kGbkPage, kGbkPage},
        {"ASCII", "plain", "plain"},
        {"UTF-8 cut at 0x1A", "\xE4\xB8\xAD\x1A\xE6\x96\x87", G("中")},
        {"UTF-8 cut at NUL", "\xE4\xB8\xAD"s + '\0' + "x", G("中")},
        {"character GBK lacks",
         "a\xE0\xB8\x81"
         "b",
         "a?b"},
        {"BOM, then malformed",
         "\xEF\xBB\xBF"
         "a\xFF"
         "b",
         "a?b"},
        {"GBK that is not UTF-8", "\xC4\xE3\xBA\xC3", "\xC4\xE3\xBA\xC3"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(file_text(c.bytes), c.text) << c.what;
    }
}

// The characters a load turned into "?", by their place in the text it gives; none for
// a file taken as GBK, whose bytes are kept.
TEST(SourceLoadingTest, LoadsTellWhichCharactersBecameQuestionMarks) {
    // Each as (its character in the text, its code point).
    using Places = std::vector<std::pair<std::size_t, char32_t>>;
    // Reduces each recorded place to its character index and code point, so the cases compare as
    // plain vectors.
    const auto places = [](const LoadedText& loaded) {
        Places out;
        for (const text::NotInGbk& c : loaded.not_in_gbk_places) {
            out.emplace_back(c.character, c.code_point);
        }
        return out;
    };
    struct Case {
        std::string what, bytes;
        Places expected;
    };
    // Places count characters of the result, not bytes: in "yen and emoji" the yen is 0, then "1",
    // CR and LF take 1 to 3, and the emoji is 4. A byte-order mark takes no place, so the letter
    // after "a" is 1. A "?" already in a GBK file is not a place.
    const std::vector<Case> cases = {
        {"UTF-8 in GBK", kUtf8Page, {}},
        {"yen and emoji",
         "\xC2\xA5"
         "1\r\n\xF0\x9F\x98\x80",
         {{0, U'\u00A5'}, {4, U'\U0001F600'}}},
        {"after a byte-order mark",
         "\xEF\xBB\xBF"
         "a\xE0\xB8\x81",
         {{1, U'\u0E01'}}},
        {"GBK file", kGbkPage + "?", {}},
        {"UTF-16",
         std::string("\xFF\xFE"
                     "a\0\xA5\0",
                     6),
         {{1, U'\u00A5'}}},
    };
    for (const Case& c : cases) {
        const LoadedText file = decode_file(c.bytes);
        EXPECT_EQ(places(file), c.expected) << c.what;
        // The count must equal the number of places listed.
        EXPECT_EQ(file.not_in_gbk, c.expected.size()) << c.what;
    }
    // A page read as UTF-8 also drops its leading mark before counting, so the character after "x"
    // is at place 1.
    const LoadedText page = decode_page(
        "\xEF\xBB\xBF"
        "x\xE2\x82\xA9",
        PageEncoding::Utf8);
    EXPECT_EQ(page.text, "x?");
    EXPECT_EQ(places(page), (Places{{1, U'\u20A9'}}));
    EXPECT_TRUE(decode_page(kGbkPage, PageEncoding::Gbk).not_in_gbk_places.empty());
}

TEST(SourceLoadingTest, DeclaredEncoding) {
    using E = std::optional<PageEncoding>;
    struct Case {
        std::string content_type, body;
        E expected;
    };
    // The Content-Type header wins over the body: GB2312 in the header beats a UTF-8 meta tag, and
    // a header charset outside the two encodings gives no answer even when the body names one.
    // GB2312 and gb18030 count as Gbk, "utf8" without a hyphen as Utf8, and charset= in ordinary
    // text is no declaration.
    const std::vector<Case> cases = {
        {"text/html; charset=UTF-8", "", PageEncoding::Utf8},
        {"text/html;charset=\"gbk\"", "", PageEncoding::Gbk},
        {"text/html; charset=GB2312", "<meta charset=utf-8>", PageEncoding::Gbk},
        {"text/html", "<html><head><meta charset=\"utf8\">", PageEncoding::Utf8},
        {"", "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=gb18030\">",
         PageEncoding::Gbk},
        {"", "<meta name=\"x\" content=\"y\"><meta charset='GBK'>", PageEncoding::Gbk},
        {"text/html; charset=iso-8859-1", "<meta charset=utf-8>", std::nullopt},
        {"text/html", "<p>charset=utf-8 in the text</p>", std::nullopt},
        {"", "", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(declared_encoding(c.content_type, c.body), c.expected)
            << c.content_type << " | " << c.body;
    }
}

// Owns a fresh folder for one test and removes it with all its contents when the test ends.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "xlt-source-XXXXXX").string();
        // mkdtemp fills in the XXXXXX of the pattern in place, so the buffer must be writable.
        path = mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path write(const std::string& name, const std::string& bytes) const {
        const fs::path p = path / name;
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before the path is returned.
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    fs::path path;
};

struct FileCase {
    std::string name, bytes;
    // nullopt means the read must fail, while an empty Text means it succeeded with nothing in it.
    std::optional<Text> text;
};

TEST(SourceLoadingTest, ReadsFilesAsGbkText) {
    TempDir dir;
    const std::vector<FileCase> cases = {
        {"utf8.txt", kUtf8Page + "\r\n", G("<b>中文</b>\r\n")},  // converted
        {"eof-mark.txt",
         "abc\x1A"
         "def",
         "abc"},
        {"nul.txt", "abc\0def"s, "abc"},
        {"empty.txt", "", ""},  // read, and empty
    };
    for (const auto& c : cases) {
        const fs::path p = dir.write(c.name, c.bytes);
        EXPECT_EQ(read_source_file(p.string()), c.text) << c.name;
    }
}

TEST(SourceLoadingTest, ReadOnlyFilesLoad) {
    TempDir dir;
    const fs::path p = dir.write("locked.txt", "locked");
    // Mode 0444 lets no one write the file; the load must still succeed.
    chmod(p.c_str(), 0444);
    EXPECT_EQ(read_source_file(p.string()), "locked");
    // The running program: no one, not even root, may open it for writing.
    const std::optional<Text> program = read_source_file("/proc/self/exe");
    ASSERT_TRUE(program.has_value());
    // The literal is split so that the hex escape stops at 7F and does not take the E into it.
    EXPECT_EQ(program->substr(0, 4),
              "\x7F"
              "ELF");
}

TEST(SourceLoadingTest, GbkFileNamesAreFound) {
    TempDir dir;
    dir.write("\xE6\xBA\x90.txt", "named");  // 源.txt, UTF-8 on disk
    // The path is given in GBK while the name on disk is UTF-8, so the name must be converted
    // before the file is opened.
    EXPECT_EQ(read_source_file(dir.path.string() + "/\xD4\xB4.txt"), "named");
}

TEST(SourceLoadingTest, UnreadableFilesAreFailures) {
    TempDir dir;
    const std::string fifo = (dir.path / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The empty name, a missing file, a folder and a FIFO must all fail rather than give text.
    const std::vector<std::string> paths = {
        "", (dir.path / "missing.txt").string(),
        dir.path.string(),  // a folder
        fifo,               // would wait for a writer if opened blocking
    };
    for (const auto& p : paths) {
        EXPECT_EQ(read_source_file(p), std::nullopt) << p;
    }
    struct Case {
        std::string path;
        FileFailure failure;
    };
    const std::vector<Case> cases = {
        {"", FileFailure::NoName},
        {(dir.path / "missing.txt").string(), FileFailure::NotFound},
        {fifo, FileFailure::NotRegular},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(load_source_file(c.path).failure, c.failure) << c.path;
    }
    if (geteuid() != 0) {  // root reads any file
        const fs::path locked = dir.write("locked.txt", "x");
        // Mode 0 takes every permission away, so the open is refused for a user who is not root.
        chmod(locked.c_str(), 0);
        EXPECT_EQ(load_source_file(locked.string()).failure, FileFailure::NoPermission);
    }
}

TEST(SourceLoadingTest, SourceDialogIsConfiguredAndShown) {
    Text seen_title, seen_folder;
    // The handler records what the dialog was asked to show and answers as if one file were
    // chosen; the previous handler is kept so it can be put back at the end.
    const auto previous = sys::file_dialog::set_handler([&](const sys::file_dialog::Options& r) {
        seen_title = r.title;
        seen_folder = r.initial_folder;
        return sys::file_dialog::Answer{{"/tmp/a.txt"}, 0};
    });
    FileDialogObject dialog;
    configure_source_dialog(dialog, "/home/u/Desktop");
    EXPECT_EQ(choose_source_file(dialog, 0), "/tmp/a.txt");
    EXPECT_EQ(seen_title, G("从文本导入"));
    // A trailing slash is added to the starting folder.
    EXPECT_EQ(seen_folder, "/home/u/Desktop/");
    // With no handler installed the dialog reports a cancel, and choose_source_file gives nullopt.
    sys::file_dialog::set_handler(nullptr);
    EXPECT_EQ(choose_source_file(dialog, 0), std::nullopt);  // cancelled
    sys::file_dialog::set_handler(previous);
}

struct AddressCase {
    Text typed, address;
};

TEST(SourceLoadingTest, NormalisesTypedAddresses) {
    const std::vector<AddressCase> cases = {
        {"http://www.x.cn/a", "http://www.x.cn/a"},
        {"http:\\\\www.x.cn\\a\\b.htm", "http://www.x.cn/a/b.htm"},
        {"HTTP:\\\\www.x.cn", "HTTP://www.x.cn"},
        {"https:/\\www.x.cn", "https://www.x.cn"},
        {"www.x.cn/a?q=\\", "http://www.x.cn/a?q=\\"},  // query left alone
        {"127.0.0.1:8080/a", "http://127.0.0.1:8080/a"},
        {"//www.x.cn/a", "http://www.x.cn/a"},
        {"  www.x.cn \r\n", "http://www.x.cn"},
        {"ftp://x/a", "ftp://x/a"},
        {"C:\\page.htm", "C:\\page.htm"},
        // 乗 is 81 5C: its second byte is not a backslash to turn
        {"x.cn/\x81\x5C", "http://x.cn/\x81\x5C"},
        {"", ""},
        {"   ", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalise_address(c.typed), c.address) << c.typed;
    }
}

// /moved sends a 301 to /gbk, /missing answers 404 with a body, and /silent is expected to give
// nothing before the client's timeout.
TestHttpServer make_server() {
    return TestHttpServer({
        {"/utf8", TestHttpServer::reply(200, kUtf8Page)},
        {"/gbk", TestHttpServer::reply(200, kGbkPage)},
        {"/nul", TestHttpServer::reply(200, "ab\0cd"s)},
        {"/moved", TestHttpServer::reply(301, "", "Location: /gbk\r\n")},
        {"/missing", TestHttpServer::reply(404, "<h1>404</h1>")},
        {"/empty", TestHttpServer::reply(200, "")},
        {"/silent", TestHttpServer::silence()},
    });
}

struct PageCase {
    std::string path;
    PageEncoding encoding;
    std::optional<Text> text;
};

TEST(SourceLoadingTest, LoadsPagesInTheChosenEncoding) {
    TestHttpServer server = make_server();
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    sys::http::GetOptions quick;
    // The short timeout keeps the /silent and closed-port cases from holding up the run.
    quick.timeout = std::chrono::milliseconds(300);
    // The chosen encoding is applied as given: UTF-8 bytes read as GBK stay raw, and the GBK page
    // read as UTF-8 turns each of its four non-ASCII bytes into "?". A 404 body still loads, a NUL
    // cuts the page, a redirect is followed, and typed addresses are normalised first.
    const std::vector<PageCase> cases = {
        {server.url("/utf8"), PageEncoding::Utf8, kGbkPage},
        {server.url("/utf8"), PageEncoding::Gbk, kUtf8Page},  // garbled, ASCII intact
        {server.url("/gbk"), PageEncoding::Gbk, kGbkPage},
        {server.url("/gbk"), PageEncoding::Utf8, "<b>" + std::string(4, '?') + "</b>"},
        {server.url("/nul"), PageEncoding::Gbk, "ab"},
        {server.url("/moved"), PageEncoding::Gbk, kGbkPage},
        {server.url("/missing"), PageEncoding::Gbk, "<h1>404</h1>"},
        {server.url("/empty"), PageEncoding::Utf8, ""},
        {"http:\\\\" + host + "\\gbk", PageEncoding::Gbk, kGbkPage},
        {host + "/gbk", PageEncoding::Gbk, kGbkPage},
        // nothing could be read: the box keeps its text
        {server.url("/silent"), PageEncoding::Gbk, std::nullopt},
        {"http://127.0.0.1:" + std::to_string(TestHttpServer::closed_port()), PageEncoding::Gbk,
         std::nullopt},
        {"", PageEncoding::Utf8, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(load_page(c.path, c.encoding, quick), c.text) << c.path;
    }
}

// A page read as UTF-8 loses its byte-order mark (a signature, not a character) and ends
// at its first NUL; a mark anywhere else is a character GBK lacks.
TEST(SourceLoadingTest, PageTextDropsTheLeadingByteOrderMark) {
    struct Case {
        std::string body;
        Text expected;
    };
    // The last body is built with an explicit length of 7, so the NUL and what follows stay in the
    // string.
    const std::vector<Case> cases = {
        {"\xEF\xBB\xBF<p>\xE4\xB8\xAD</p>", G("<p>中</p>")},
        {"<p>\xE4\xB8\xAD</p>", G("<p>中</p>")},
        {"a\xEF\xBB\xBF"
         "b",
         "a?b"},
        {"\xEF\xBB\xBF", ""},
        {std::string("\xEF\xBB\xBF"
                     "ab\0cd",
                     7),
         "ab"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(page_text(c.body, PageEncoding::Utf8), c.expected) << c.body;
    }
}

}  // namespace
}  // namespace xlt::source
