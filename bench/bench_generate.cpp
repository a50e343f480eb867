// Expression generation on a page-like sample of about 1 MB with a few thousand target
// occurrences, timed against the plain generation that rescans the untouched text for
// every piece, on the whole page and on smaller slices of it. Then the checked generation:
// its figures on the corpus of record pages next to the rules' own expressions, and its
// time for a 1 MB sample against a 5 MB source next to the rules' generation alone.
//
//   build/bench/bench_generate
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "generator/checked_generate.h"
#include "generator/generate.h"
#include "support/gbk.h"
#include "support/generate_corpus.h"
#include "support/plain_generate.h"
#include "text/codepage.h"

namespace {

using xlt::test::G;

using xlt::Text;
using xlt::generator::TargetEntry;

// A shop's product list: a head, then table rows with dates, names, prices, stock and
// telephone numbers, and now and then a paragraph of Chinese text. Values repeat often
// enough for the targets to occur a few thousand times; the rest varies, so the pieces
// between the targets are mostly different from one another.
Text make_page(std::size_t bytes) {
    std::mt19937 random(20161109);
    auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    const std::vector<std::string> dates = {"2016-11-07", "2016-11-08", "2016-11-09", "2016-11-10",
                                            "2016-11-11"};
    const std::vector<std::string> names = {G("苹果"), G("香蕉"), G("橙子"), G("葡萄"),
                                            G("西瓜"), G("草莓"), G("芒果")};
    const std::vector<std::string> stock = {G("有货"), G("缺货"), G("预订")};
    const std::string paragraph =
        G("本店所有商品均为正品，价格以结算页面为准。如有疑问，请拨打客服电话，"
          "工作时间：周一至周五 9:00-18:00。");
    Text page = "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"gbk\">\r\n<title>" +
                G("商品列表") + "</title>\r\n</head>\r\n<body>\r\n<table class=\"list\">\r\n";
    for (int row = 0; page.size() < bytes; ++row) {
        const std::string id = std::to_string(100000 + row * 7 + pick(7));
        const std::string& name = names[pick(names.size())];
        page += "<tr class=\"item\" data-id=\"" + id + "\">\r\n";
        page += "  <td class=\"date\">" + dates[pick(dates.size())] + "</td>\r\n";
        page += "  <td class=\"name\"><a href=\"/goods/" + id + ".html\" title=\"" + name + "\">" +
                name + " " + std::to_string(pick(500)) + "g</a></td>\r\n";
        page += "  <td class=\"price\">" + std::to_string(1 + pick(300)) + "." +
                std::to_string(10 + pick(90)) + "</td>\r\n";
        page += "  <td class=\"stock\">" + stock[pick(stock.size())] + "</td>\r\n";
        page += "  <td class=\"tel\">138" + std::to_string(10000000 + pick(89999999)) +
                "</td>\r\n</tr>\r\n";
        if (row % 40 == 39) {
            page += "<tr><td colspan=\"5\"><p>" + paragraph + "</p></td></tr>\r\n";
        }
    }
    return page + "</table>\r\n</body>\r\n</html>\r\n";
}

const std::vector<TargetEntry> kRows = {
    {"2016-11-09", G("日期型")},
    {G("缺货"), G("通常方式")},
    {"9:00", G("通常方式")},
};

std::size_t count(std::string_view text, std::string_view needle) {
    std::size_t n = 0;
    for (std::size_t at = text.find(needle); at != std::string_view::npos;
         at = text.find(needle, at + needle.size())) {
        ++n;
    }
    return n;
}

// The best of `runs` timings, in milliseconds.
double best_ms(int runs, const std::function<void()>& work) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

}  // namespace

int main() {
    const Text page = make_page(1 << 20);
    std::size_t occurrences = 0;
    for (const TargetEntry& row : kRows) {
        occurrences += count(page, row.text);
    }
    std::printf("sample: %zu bytes, %zu target occurrences of %zu rows\n", page.size(), occurrences,
                kRows.size());

    Text expression;
    const double full =
        best_ms(5, [&] { expression = xlt::generator::generate_expression(page, kRows, true); });
    std::printf("generate_expression, whole sample: %.1f ms (expression %zu bytes)\n", full,
                expression.size());

    std::printf("\n%10s %12s %12s %8s\n", "slice", "indexed ms", "plain ms", "ratio");
    for (const std::size_t slice : {16u << 10, 64u << 10, 256u << 10, 1024u << 10}) {
        const Text part = make_page(slice);
        Text fast, plain;
        const double fast_ms =
            best_ms(3, [&] { fast = xlt::generator::generate_expression(part, kRows, true); });
        const double plain_ms =
            best_ms(1, [&] { plain = xlt::generate_expression_plain(part, kRows, true); });
        std::printf("%9zuK %12.1f %12.1f %7.0fx%s\n", part.size() >> 10, fast_ms, plain_ms,
                    plain_ms / fast_ms, fast == plain ? "" : "  (expressions differ!)");
    }

    // The corpus: the rules' expression and the checked one, each run over its page.
    struct Figures {
        std::size_t cases = 0, round_trips = 0, exact = 0;
        double recall = 0, precision = 0;
    };
    Figures rules_figures, checked_figures;
    auto add = [](Figures& f, const xlt::corpus::Case& c, const Text& expression) {
        const xlt::corpus::Extraction e = xlt::corpus::extract(expression, c);
        ++f.cases;
        f.round_trips += xlt::corpus::round_trips(expression, c) ? 1 : 0;
        f.exact += e.exact ? 1 : 0;
        f.recall += e.truth ? static_cast<double>(e.correct) / e.truth : 1.0;
        f.precision += e.extracted ? static_cast<double>(e.correct) / e.extracted : 0.0;
        return e;
    };
    std::printf("\ncorpus cases where the checked expression is not exact:\n");
    for (const xlt::corpus::Case& c : xlt::corpus::build_corpus()) {
        add(rules_figures, c, xlt::generator::generate_expression(c.sample, c.rows, true));
        const xlt::generator::CheckedGeneration checked =
            xlt::generator::generate_checked(c.sample, c.rows, true, c.page, {});
        const xlt::corpus::Extraction e = add(checked_figures, c, checked.expression);
        if (!e.exact) {
            std::printf("  %-45s %zu of %zu right, %zu taken: %s\n", c.name.c_str(), e.correct,
                        e.truth, e.extracted, xlt::text::gbk_to_utf8(checked.expression).c_str());
        }
    }
    std::printf("\n%-10s %6s %11s %15s %12s %15s\n", "", "cases", "round-trip", "exact extraction",
                "mean recall", "mean precision");
    for (const auto& [name, f] : {std::pair<const char*, const Figures&>{"rules", rules_figures},
                                  {"checked", checked_figures}}) {
        std::printf("%-10s %6zu %10.1f%% %15.1f%% %11.1f%% %14.1f%%\n", name, f.cases,
                    100.0 * f.round_trips / f.cases, 100.0 * f.exact / f.cases,
                    100.0 * f.recall / f.cases, 100.0 * f.precision / f.cases);
    }

    // A 1 MB sample checked against a 5 MB source, and one row of that source against the
    // whole of it (every row a record), each next to the rules' generation alone.
    const Text source = make_page(5 << 20);
    auto time_checked = [&](const char* what, const Text& sample,
                            const std::vector<TargetEntry>& rows) {
        xlt::generator::CheckedGeneration result;
        const double checked_ms = best_ms(
            3, [&] { result = xlt::generator::generate_checked(sample, rows, true, source, {}); });
        const double rules_ms = best_ms(
            3, [&] { expression = xlt::generator::generate_expression(sample, rows, true); });
        std::printf(
            "checked generation, %s against the 5 MB source: %.1f ms (rules alone %.3f "
            "ms); %zu records found, %zu matched; steps:",
            what, checked_ms, rules_ms, result.records_found, result.records_matched);
        for (const std::string& step : result.steps) {
            std::printf(" [%s]", step.c_str());
        }
        std::printf("\n");
    };
    std::printf("\n");
    time_checked("the 1 MB sample", page, kRows);
    const std::size_t row_start = source.find("<tr class=\"item\"");
    const std::size_t row_end = source.find("</tr>\r\n", row_start) + 7;
    const Text row = source.substr(row_start, row_end - row_start);
    const std::size_t date_at = row.find("2016-11-");
    const std::size_t stock_at = row.find("\"stock\">") + 8;
    time_checked("one row", row,
                 {{row.substr(date_at, 10), G("日期型")},
                  {row.substr(stock_at, row.find('<', stock_at) - stock_at), G("通常方式")}});
    return 0;
}
