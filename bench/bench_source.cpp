// Loading a 5 MB source text: the share of each step of "网络URL" and "本地文件" (HTTP
// GET over loopback, body to GBK text, file read), each beside a plain peer measured in
// the same run (a byte copy, ICU's conversion, an ifstream read). Then every conversion
// the program makes, both ways between GBK and UTF-8 and UTF-16, on that mostly ASCII
// page and on bench_match's mostly Chinese one, beside ICU's conversion.
// Run: build/bench/bench_source
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "match_workloads.h"
#include "source/source_loading.h"
#include "support/conversion_reference.h"
#include "support/http_test_server.h"
#include "sys/http.h"
#include "text/codepage.h"
#include "text/gbk_convert.h"

namespace {

double median_ms(const std::function<void()>& step, int runs = 7) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        step();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void report(const char* name, double ms, std::size_t bytes) {
    std::printf("%-34s %8.2f ms  %8.1f MB/s\n", name, ms, bytes / 1e6 / (ms / 1e3));
}

}  // namespace

int main() {
    // About 5 MB of UTF-8: 100,000 lines like <span class=num>128</span>中文 plus padding.
    std::string page;
    for (int i = 0; page.size() < 5'000'000; ++i) {
        page += "<li><span class=num>" + std::to_string(i) +
                "</span> \xE4\xB8\xAD\xE6\x96\x87 text text text</li>\r\n";
    }
    const std::size_t size = page.size();
    std::printf("page: %zu bytes\n", size);
    volatile std::size_t sink = 0;

    report("copy (peer)", median_ms([&] { sink = std::string(page).size(); }), size);
    report("ICU's utf8_to_gbk (peer)",
           median_ms([&] { sink = xlt::icu_reference::utf8_to_gbk(page).size(); }), size);
    report("xlt::text::utf8_to_gbk", median_ms([&] { sink = xlt::text::utf8_to_gbk(page).size(); }),
           size);
    report("page_text, UTF-8", median_ms([&] {
               sink = xlt::source::page_text(page, xlt::source::PageEncoding::Utf8).size();
           }),
           size);

    xlt::testing::TestHttpServer server(
        {{"/page", xlt::testing::TestHttpServer::reply(200, page)}});
    report("xlt::sys::http::get over loopback",
           median_ms([&] { sink = xlt::sys::http::get(server.url("/page")).body.size(); }), size);
    report("load_page, UTF-8 over loopback", median_ms([&] {
               sink = xlt::source::load_page(server.url("/page"), xlt::source::PageEncoding::Utf8)
                          ->size();
           }),
           size);

    const std::string path = (std::filesystem::temp_directory_path() / "xlt-bench-source.txt");
    std::ofstream(path, std::ios::binary) << page;
    report("ifstream read (peer)", median_ms([&] {
               std::ifstream in(path, std::ios::binary);
               sink = std::string(std::istreambuf_iterator<char>(in), {}).size();
           }),
           size);
    report("read_source_file",
           median_ms([&] { sink = xlt::source::read_source_file(path)->size(); }), size);
    std::filesystem::remove(path);

    // Conversions, MB/s of their input: the entry points the program calls.
    namespace icu = xlt::icu_reference;
    const struct {
        const char* name;
        std::string utf8;
    } pages[] = {{"list page (mostly ASCII)", page},
                 {"shop page (mostly Chinese)", xlt::bench::make_page_utf8(5'000'000)}};
    for (const auto& p : pages) {
        const std::string gbk = icu::utf8_to_gbk(p.utf8);
        const std::u16string units = icu::utf8_to_utf16(p.utf8);
        std::printf("\n%s: %zu bytes of UTF-8, %zu of GBK\n", p.name, p.utf8.size(), gbk.size());
        const struct {
            const char* name;
            std::size_t bytes;
            std::function<std::size_t()> run;
        } rows[] = {
            {"UTF-8 -> GBK, ICU (peer)", p.utf8.size(),
             [&] { return icu::utf8_to_gbk(p.utf8).size(); }},
            {"UTF-8 -> GBK, ours", p.utf8.size(),
             [&] { return xlt::text::utf8_to_gbk(p.utf8).size(); }},
            {"GBK -> UTF-8, ICU (peer)", gbk.size(), [&] { return icu::gbk_to_utf8(gbk).size(); }},
            {"GBK -> UTF-8, ours", gbk.size(), [&] { return xlt::text::gbk_to_utf8(gbk).size(); }},
            {"GBK -> UTF-16, ICU (peer)", gbk.size(),
             [&] { return icu::gbk_to_utf16(gbk).size(); }},
            {"GBK -> UTF-16, ours", gbk.size(),
             [&] { return xlt::text::gbk_to_utf16(gbk).size(); }},
            {"UTF-16 -> GBK, ICU (peer)", units.size() * 2,
             [&] { return icu::utf16_to_gbk(units).size(); }},
            {"UTF-16 -> GBK, ours", units.size() * 2,
             [&] { return xlt::text::utf16_to_gbk(units).size(); }},
        };
        for (const auto& row : rows) {
            report(row.name, median_ms([&] { sink = row.run(); }), row.bytes);
        }
    }
    return 0;
}
