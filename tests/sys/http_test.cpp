/*
 * Tests sys::http::get against a local TestHttpServer whose fixed routes each give one reply, plus
 * the percent-encoding helpers address_to_url, percent_encode and file_url. A read counts as
 * received whenever a reply came, whatever its status; a failed one has an empty body, an error
 * text, a Failure kind and, for a refused scheme, that scheme. GetOptions carries the timeout, the
 * body limit and a JobState through which a transfer is cancelled and its body bytes counted.
 */
#include "sys/http.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/http_test_server.h"
#include "sys/files.h"

namespace xlt::sys::http {
namespace {

using xlt::testing::TestHttpServer;

// "<p>compressed body</p>" compressed with gzip.
const std::string kGzipBody(
    "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xb3\x29\xb0\x4b\xce\xcf\x2d\x28\x4a\x2d\x2e\x4e"
    "\x4d\x51\x48\xca\x4f\xa9\xb4\xd1\x2f\xb0\x03\x00\x03\x82\xea\xa6\x16\x00\x00\x00",
    42);

const std::string kUtf8Page = "<p>\xE4\xB8\xAD\xE6\x96\x87</p>";  // 中文
const std::string kGbkPage = "<p>\xD6\xD0\xCE\xC4</p>";
// The length is given so the NUL stays in the string; a literal alone would stop at it.
const std::string kNulPage("a\0b", 3);

// Each test builds its own server. /short announces 100 bytes and sends fewer, /silent accepts and
// never answers, /to-file redirects to a file: address and /loop redirects to itself.
TestHttpServer make_server() {
    return TestHttpServer({
        {"/utf8", TestHttpServer::reply(200, kUtf8Page, "Content-Type: text/html\r\n")},
        {"/gbk", TestHttpServer::reply(200, kGbkPage)},
        {"/nul", TestHttpServer::reply(200, kNulPage)},
        {"/empty", TestHttpServer::reply(200, "")},
        {"/moved", TestHttpServer::reply(302, "go away", "Location: /utf8\r\n")},
        {"/missing", TestHttpServer::reply(404, "<h1>not here</h1>")},
        {"/gzip", TestHttpServer::reply(200, kGzipBody, "Content-Encoding: gzip\r\n")},
        {"/short", {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly a part", false}},
        {"/silent", TestHttpServer::silence()},
        {"/to-file", TestHttpServer::reply(302, "", "Location: file:///etc/hostname\r\n")},
        {"/loop", TestHttpServer::reply(302, "", "Location: /loop\r\n")},
    });
}

struct PageCase {
    std::string path;
    long status;
    std::string body;
};

// The 404's body is returned as received; /moved's 302 is followed, so the status is the final
// page's 200; the gzip body comes back decoded.
TEST(HttpTest, ReadsTheBodyWhateverTheStatus) {
    TestHttpServer pages = make_server();
    const std::vector<PageCase> cases = {
        {"/utf8", 200, kUtf8Page},
        {"/gbk", 200, kGbkPage},
        {"/nul", 200, kNulPage},     // NUL bytes kept
        {"/empty", 200, ""},         // an empty body is still a received page
        {"/moved", 200, kUtf8Page},  // redirect followed
        {"/missing", 404, "<h1>not here</h1>"},
        {"/gzip", 200, "<p>compressed body</p>"},
    };
    for (const auto& c : cases) {
        const GetResult r = get(pages.url(c.path));
        EXPECT_TRUE(r.received) << c.path << ": " << r.error;
        EXPECT_EQ(r.status, c.status) << c.path;
        EXPECT_EQ(r.body, c.body) << c.path;
    }
}

TEST(HttpTest, NothingReadIsToldApartFromAnEmptyBody) {
    TestHttpServer pages = make_server();
    GetOptions quick;
    // A short timeout keeps the silent route's case to about 300 milliseconds.
    quick.timeout = std::chrono::milliseconds(300);
    struct Case {
        std::string address;
        Failure failure;
        std::string scheme;
    };
    // closed_port gives a port with no listener, hence refused; an unclosed bracket and an empty
    // address are both bad_address.
    const std::vector<Case> cases = {
        // accepts and never answers: ends at the timeout
        {pages.url("/silent"), Failure::timed_out, ""},
        // closes before the announced length
        {pages.url("/short"), Failure::cut_short, ""},
        // redirects are followed over http and https only
        {pages.url("/to-file"), Failure::unsupported, "file"},
        {pages.url("/loop"), Failure::too_many_redirects, ""},
        {"http://127.0.0.1:" + std::to_string(TestHttpServer::closed_port()) + "/",
         Failure::refused, ""},
        {"http://[::1", Failure::bad_address, ""},
        {"ftp://127.0.0.1/", Failure::unsupported, "ftp"},
        {"", Failure::bad_address, ""},
    };
    // Each failure: not received, empty body, a non-empty error.
    for (const auto& c : cases) {
        const GetResult r = get(c.address, quick);
        EXPECT_FALSE(r.received) << c.address;
        EXPECT_TRUE(r.body.empty()) << c.address;
        EXPECT_FALSE(r.error.empty()) << c.address;
        EXPECT_EQ(r.failure, c.failure) << c.address << ": " << r.error;
        EXPECT_EQ(r.scheme, c.scheme) << c.address;
    }
}

// A job's cancel stops a transfer to a silent server soon, and a finished one counts
// its body bytes and keeps the Content-Type header.
TEST(HttpTest, JobCancelsAndCounts) {
    TestHttpServer pages = make_server();
    sys::JobState job;
    GetOptions options;
    options.job = &job;
    // A second thread asks for the cancel after 200 ms while get waits on the silent route; get
    // must return well within 3 seconds.
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        job.cancel_requested = true;
    });
    const auto start = std::chrono::steady_clock::now();
    const GetResult silent = get(pages.url("/silent"), options);
    // Joined before the checks so the cancel has surely been set.
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_FALSE(silent.received);
    EXPECT_TRUE(silent.cancelled);

    sys::JobState counted;
    options.job = &counted;
    const GetResult page = get(pages.url("/utf8"), options);
    EXPECT_TRUE(page.received);
    EXPECT_FALSE(page.cancelled);
    // bytes_done counts only body bytes, here the page's size.
    EXPECT_EQ(counted.bytes_done.load(), kUtf8Page.size());
    // content_type holds the header's value as the server sent it.
    EXPECT_EQ(page.content_type, "text/html");
}

TEST(HttpTest, RefusesABodyAboveTheLimit) {
    TestHttpServer pages = make_server();
    GetOptions small;
    // The limit of 4 bytes is below the page's size, so the page is refused as too_large.
    small.max_body_bytes = 4;
    const GetResult r = get(pages.url("/utf8"), small);
    EXPECT_FALSE(r.received);
    EXPECT_NE(r.error.find("larger"), std::string::npos) << r.error;
    EXPECT_EQ(r.failure, Failure::too_large);
}

// The server records each request target; GBK bytes of the path are sent as UTF-8 percent-encoded,
// the space as %20, while '?' and '=' stay.
TEST(HttpTest, NonAsciiInThePathIsSentPercentEncoded) {
    TestHttpServer pages = make_server();
    // "/查 询?q=中" typed in GBK: 查 B2 E9, 询 D1 AF, 中 D6 D0.
    get(pages.url("/\xB2\xE9 \xD1\xAF?q=\xD6\xD0"));
    ASSERT_EQ(pages.targets().size(), 1u);
    EXPECT_EQ(pages.targets()[0], "/%E6%9F%A5%20%E8%AF%A2?q=%E4%B8%AD");
}

// The host is converted to UTF-8 but not percent-encoded; in the path only the space is encoded,
// and an existing %41, the query and the fragment stay.
TEST(HttpTest, AddressToUrlLeavesTheHostAndAsciiAlone) {
    EXPECT_EQ(address_to_url("http://\xD6\xD0.example/a b"), "http://\xE4\xB8\xAD.example/a%20b");
    EXPECT_EQ(address_to_url("http://host/%41?x=1#y"), "http://host/%41?x=1#y");
}

// Letters, digits and -._~ stay, as do bytes named in also_plain; every other byte becomes %XX in
// upper-case hex, as "a b/c" with "/" gives "a%20b/c".
TEST(HttpTest, PercentEncodingKeepsUnreservedBytesAndThoseAskedFor) {
    struct Case {
        std::string bytes, also_plain, encoded;
    };
    const std::vector<Case> cases = {
        {"", "", ""},
        {"aZ09-._~", "", "aZ09-._~"},
        {"a b/c", "", "a%20b%2Fc"},
        {"a b/c", "/", "a%20b/c"},
        {"//x//", "/", "//x//"},
        {"/\xE4\xB8\xAD/", "/", "/%E4%B8%AD/"},
        {std::string("\0\x7F\xFF+", 4), "", "%00%7F%FF%2B"},
        {"%41?x=1&y", "%?=&", "%41?x=1&y"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(percent_encode(c.bytes, c.also_plain), c.encoded) << c.encoded;
    }
#ifdef _WIN32
    // A drive's path: forward slashes, the colon kept, the name from UTF-16 as UTF-8.
    EXPECT_EQ(file_url(sys::files::path_from_utf8("C:\\Users\\\xE6\x88\x91 x\\a#1.html")),
              "file:///C:/Users/%E6%88%91%20x/a%231.html");
#else
    EXPECT_EQ(file_url(sys::files::path_from_utf8("/tmp/\xE6\x88\x91 x/a#1.html")),
              "file:///tmp/%E6%88%91%20x/a%231.html");
#endif
}

}  // namespace
}  // namespace xlt::sys::http
