#include "generator/checked_generate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "generator/generate.h"
#include "generator/record_skeleton.h"
#include "match/regex_object.h"
#include "regex/regex_budget.h"
#include "support/gbk.h"
#include "support/generate_corpus.h"

namespace xlt::generator {
namespace {

using test::G;
using test::U;

std::size_t occurrences(std::string_view text, std::string_view needle) {
    std::size_t n = 0;
    for (std::size_t at = text::find_aligned(text, needle); at != Text::npos;
         at = text::find_aligned(text, needle, at + needle.size())) {
        ++n;
    }
    return n;
}

// Whether the run over the page has a match that starts where the page holds the sample
// and whose groups are the targets. Match places are found by their text, left to right.
bool captures_at_sample_place(const Text& expression, const corpus::Case& c) {
    const std::size_t place = c.page.find(c.sample);
    match::RegexObject regex;
    if (!regex.create(expression, c.page, false, false, true, false)) {
        return false;
    }
    std::size_t cursor = 0;
    for (std::int32_t i = 1; i <= regex.match_count(); ++i) {
        const Text text = regex.match_text(i);
        const std::size_t at = text::find_aligned(c.page, text, cursor);
        if (at == place) {
            for (std::size_t k = 0; k < c.rows.size(); ++k) {
                if (regex.sub_match_text(i, static_cast<std::int32_t>(k + 1)) != c.rows[k].text) {
                    return false;
                }
            }
            return true;
        }
        if (at == Text::npos || at > place) {
            return false;
        }
        cursor = at + text.size();
    }
    return false;
}

TEST(CheckedGenerationCorpus, EverySampleRoundTripsAndIsCapturedAtItsPlace) {
    for (const corpus::Case& c : corpus::build_corpus()) {
        // The corpus itself: every target once in its sample, the sample once in its page.
        for (const TargetEntry& row : c.rows) {
            ASSERT_EQ(occurrences(c.sample, row.text), 1u) << c.name << ": " << U(row.text);
        }
        ASSERT_EQ(occurrences(c.page, c.sample), 1u) << c.name;

        const CheckedGeneration result = generate_checked(c.sample, c.rows, true, c.page, {});
        EXPECT_TRUE(corpus::round_trips(result.expression, c))
            << c.name << ": " << U(result.expression);
        EXPECT_TRUE(captures_at_sample_place(result.expression, c))
            << c.name << ": " << U(result.expression);
        EXPECT_TRUE(result.sample.passed && result.source_place.ran && result.source_place.passed)
            << c.name;
    }
}

TEST(CheckedGenerationCorpus, NoCaseExtractsFewerCorrectRecordsThanTheRules) {
    for (const corpus::Case& c : corpus::build_corpus()) {
        const Text rules = generate_expression(c.sample, c.rows, true);
        const Text checked = generate_checked(c.sample, c.rows, true, c.page, {}).expression;
        EXPECT_GE(corpus::extract(checked, c).correct, corpus::extract(rules, c).correct)
            << c.name << "\nrules:   " << U(rules) << "\nchecked: " << U(checked);
    }
}

// The link of a documentation menu, and a page of 30 such links with two other links.
const std::string kLink = R"x(<a class="nav" href="/docs/intro.html">入门</a>)x";

std::string link_page() {
    std::string page = "<div class=\"top\"><a class=\"logo\" href=\"/\">首页</a></div>\r\n<ul>\r\n";
    for (int i = 1; i <= 30; ++i) {
        page += "  <li><a class=\"nav\" href=\"/docs/" + std::to_string(i) + ".html\">第" +
                std::to_string(i) + "章</a></li>\r\n";
    }
    return page + "</ul>\r\n<p><a class=\"beian\" href=\"/beian\">备案</a></p>\r\n";
}

struct Outcome {
    std::string name;
    std::string sample;
    std::vector<std::pair<std::string, std::string>> rows;  // text, kind
    std::string source;
    bool rules_kept;
    std::string status;
};

TEST(CheckedGeneration, KeepsOrTightensAndSaysWhatHappened) {
    const std::string span = "<span class=num>128</span>";
    const std::vector<Outcome> cases = {
        {"the rules' expression passes", span, {{"128", "整数型"}}, "", true, "生成成功"},
        {"the rules' expression passes over the records too",
         span,
         {{"128", "整数型"}},
         span + " <span class=num>7</span>\r\n<span class=num>64</span>",
         true,
         "生成成功：源文本中找到 3 条同类记录，全部取到"},
        {"the link captures its address alone",
         kLink,
         {{"/docs/intro.html", "通常方式"}},
         "",
         false,
         "生成成功（已按样本与源文本收紧）"},
        {"a page of 30 links",
         kLink,
         {{"/docs/intro.html", "通常方式"}},
         link_page(),
         false,
         "生成成功：源文本中找到 30 条同类记录，全部取到"},
        {"a target not in the sample",
         span,
         {{"128", "整数型"}, {"256", "整数型"}},
         "",
         true,
         "待取文本「256」不在样本中"},
        {"an empty sample", "", {{"128", "整数型"}}, "", true, "待取文本「128」不在样本中"},
        {"a date kind on a price",
         "价格：5999元",
         {{"5999", "日期型"}},
         "",
         true,
         "待取文本「5999」的文本属性与样本不符"},
        {"a mobile kind on a short number",
         "电话：12345",
         {{"12345", "手机号"}},
         "",
         true,
         "待取文本「12345」的文本属性与样本不符"},
        {"an IP kind on an address",
         "from 10.0.0.1 ok",
         {{"10.0.0.1", "IP段"}},
         "",
         true,
         "生成成功"},
        {"a name that is a link in another row",
         "<tr><td>张伟</td><td>100</td></tr>",
         {{"张伟", "通常方式"}, {"100", "整数型"}},
         "<tr><td>张伟</td><td>100</td></tr>\r\n<tr><td><a href=\"/u/2\">王芳</a></td>"
         "<td>109</td></tr>\r\n<tr><td>李娜</td><td>118</td></tr>",
         false,
         "生成成功：源文本中找到 2 条同类记录，全部取到"},
        {"a record no expression can take",
         "<li>苹果 5</li>",
         {{"5", "整数型"}},
         "<li>苹果 5</li>\r\n<li>香蕉 x</li>",
         true,
         "生成成功：源文本中找到 2 条同类记录，取到 1 条"},
    };
    for (const Outcome& c : cases) {
        std::vector<TargetEntry> rows;
        for (const auto& [text, kind] : c.rows) {
            rows.push_back({G(text), G(kind)});
        }
        const CheckedGeneration result = generate_checked(G(c.sample), rows, true, G(c.source), {});
        const Text rules = generate_expression(G(c.sample), rows, true);
        EXPECT_EQ(U(result.status), c.status) << c.name;
        EXPECT_EQ(result.expression == rules, c.rules_kept)
            << c.name << ": " << U(result.expression);
        EXPECT_EQ(result.tightened, !c.rules_kept) << c.name;
        // The same input gives the same expression.
        EXPECT_EQ(generate_checked(G(c.sample), rows, true, G(c.source), {}).expression,
                  result.expression)
            << c.name;
    }
}

// Every group of every match, in order.
std::vector<std::vector<std::string>> run_groups(const Text& expression, const Text& source) {
    match::RegexObject regex;
    std::vector<std::vector<std::string>> out;
    if (!regex.create(expression, source, false, false, true, false)) {
        return out;
    }
    for (std::int32_t i = 1; i <= regex.match_count(); ++i) {
        std::vector<std::string> groups;
        for (std::int32_t k = 1; k <= regex.sub_match_count(); ++k) {
            groups.push_back(U(regex.sub_match_text(i, k)));
        }
        out.push_back(groups);
    }
    return out;
}

TEST(CheckedGeneration, LinkExampleOnItsOwnAndOnAPageOf30) {
    const std::vector<TargetEntry> rows = {{"/docs/intro.html", G("通常方式")}};
    const CheckedGeneration alone = generate_checked(G(kLink), rows, true, "", {});
    EXPECT_EQ(run_groups(alone.expression, G(kLink)),
              (std::vector<std::vector<std::string>>{{"/docs/intro.html"}}));

    const Text page = G(link_page());
    const CheckedGeneration on_page = generate_checked(G(kLink), rows, true, page, {});
    std::vector<std::vector<std::string>> expected;
    for (int i = 1; i <= 30; ++i) {
        expected.push_back({"/docs/" + std::to_string(i) + ".html"});
    }
    EXPECT_EQ(run_groups(on_page.expression, page), expected) << U(on_page.expression);
    EXPECT_EQ(on_page.records_found, 30u);
    EXPECT_EQ(on_page.records_matched, 30u);

    // Sub-match mode off: no groups, and every match still one link of the menu.
    const CheckedGeneration no_groups = generate_checked(G(kLink), rows, false, page, {});
    EXPECT_TRUE(no_groups.records.ran && no_groups.records.passed) << U(no_groups.expression);
    match::RegexObject regex;
    ASSERT_TRUE(regex.create(no_groups.expression, page, false, false, true, false));
    EXPECT_EQ(regex.match_count(), 30);
    EXPECT_EQ(regex.sub_match_count(), 0);
}

// One group a row, at the occurrence the user meant (the first that no earlier row
// took): a text that stands twice in the sample does not make two groups.
TEST(CheckedGeneration, ATextThatStandsTwiceIsStillOneGroup) {
    struct Case {
        const char* name;
        const char* sample;
        std::vector<std::pair<std::string, std::string>> rows;  // text, kind
        std::vector<std::string> groups;                        // over the sample
    };
    const Case cases[] = {
        {"a link's title and its text",
         "<a title=\"入门\" href=\"/a\">入门</a>",
         {{"入门", "通常方式"}},
         {"入门"}},
        {"a number that is also inside an address",
         "门店12号 地址 10.12.0.12",
         {{"12", "整数型"}},
         {"12"}},
        {"a second row after the first's text",
         "<b>7</b> 共 7 件",
         {{"7", "整数型"}, {"件", "通常方式"}},
         {"7", "件"}},
    };
    for (const Case& c : cases) {
        std::vector<TargetEntry> rows;
        for (const auto& [text, kind] : c.rows) {
            rows.push_back({G(text), G(kind)});
        }
        const CheckedGeneration result = generate_checked(G(c.sample), rows, true, "", {});
        const auto groups = run_groups(result.expression, G(c.sample));
        ASSERT_FALSE(groups.empty()) << c.name << ": " << U(result.expression);
        EXPECT_EQ(groups.front(), c.groups) << c.name << ": " << U(result.expression);
    }
}

// A date target as pages write dates: the kind's own form (2024-03-04) does not take
// them, so the row's group takes any of these forms instead of the generation failing.
TEST(CheckedGeneration, DatesAsPagesWriteThem) {
    const char* const dates[] = {"2024-3-4", "2024/3/4", "2024年3月4日", "2024.03.04"};
    for (const char* date : dates) {
        const std::string sample = std::string("<td>发布 ") + date + "</td>";
        const std::string page = "<td>发布 2023-12-1</td>\r\n<td>发布 2023/1/15</td>\r\n" + sample +
                                 "\r\n<td>发布 2022年10月9日</td>";
        const std::vector<TargetEntry> rows = {{G(date), G("日期型")}};
        const CheckedGeneration result = generate_checked(G(sample), rows, true, G(page), {});
        EXPECT_FALSE(result.failed) << date << ": " << U(result.status);
        EXPECT_EQ(run_groups(result.expression, G(sample)),
                  (std::vector<std::vector<std::string>>{{date}}))
            << date << ": " << U(result.expression);
        EXPECT_EQ(run_groups(result.expression, G(page)).size(), 4u)
            << date << ": " << U(result.expression);
    }
    // Not a date in any form: still told.
    const CheckedGeneration price =
        generate_checked(G("价格 2024-345"), {{"2024-345", G("日期型")}}, true, "", {});
    EXPECT_EQ(U(price.status), "待取文本「2024-345」的文本属性与样本不符");
}

// Elements with the sample's tags but their attributes in another order, or one more,
// are not taken: the status says how many instead of "全部取到". Elements of the very
// same shape with another class are another kind, and leave it alone.
TEST(CheckedGeneration, ElementsOfTheSampleTagsWithOtherAttributesAreTold) {
    const std::string sample = "<li class=\"item\"><a href=\"/p/1\" title=\"甲\">甲</a></li>";
    const std::vector<TargetEntry> rows = {{"/p/1", G("通常方式")}};
    struct Case {
        const char* name;
        std::string page;
        const char* status;
    };
    const Case cases[] = {
        {"attributes in another order and one more",
         sample + "\r\n<li class=\"item\"><a title=\"乙\" href=\"/p/2\">乙</a></li>\r\n" +
             "<li class=\"item\"><a href=\"/p/3\" title=\"丙\">丙</a></li>\r\n" +
             "<li class=\"item\"><a target=\"_blank\" href=\"/p/4\" title=\"丁\">丁</a></li>",
         "生成成功（已按样本与源文本收紧）：源文本中找到 2 条同类记录，取到 2 条；另有 2 "
         "处标签相同、属性不同的内容未取到"},
        {"the same shape with another class",
         sample + "\r\n<li class=\"item\"><a href=\"/p/2\" title=\"乙\">乙</a></li>\r\n" +
             "<li class=\"item\"><a href=\"/p/3\" title=\"丙\">丙</a></li>\r\n" +
             "<li class=\"nav\"><a href=\"/\" title=\"首页\">首页</a></li>",
         "生成成功：源文本中找到 3 条同类记录，全部取到"},
    };
    for (const Case& c : cases) {
        const CheckedGeneration result = generate_checked(G(sample), rows, true, G(c.page), {});
        EXPECT_EQ(U(result.status), c.status) << c.name << ": " << U(result.expression);
    }
}

// A record of markup runs to the sample's end: its closing tags tell it from elements
// that begin alike. Before them a record may hold an inline element the sample lacks (a
// badge), but not more of the sample's own elements nor a block.
TEST(CheckedGeneration, AnElementRecordRunsToTheSamplesEnd) {
    struct Case {
        const char* name;
        const char* sample;
        const char* target;
        std::string page;
        std::vector<std::vector<std::string>> taken;
    };
    const std::string items =
        "<li><a href=\"#a\">甲</a></li>\r\n<li><a href=\"#b\">乙</a></li>\r\n"
        "<li><a href=\"#c\">丙</a></li>\r\n";
    const Case cases[] = {
        {"entries that open a nested list are no records",
         "<li><a href=\"#a\">甲</a></li>",
         "#a",
         "<ul>\r\n<li><a href=\"#top\">目录</a><ul>\r\n" + items +
             "</ul></li>\r\n<li><a href=\"#more\">更多</a><ol><li>x</li></ol></li>\r\n</ul>",
         {{"#a"}, {"#b"}, {"#c"}}},
        {"a badge after the last target",
         "<li><a href=\"/n/1\">甲</a></li>",
         "/n/1",
         "<li><a href=\"/n/1\">甲</a></li>\r\n<li><a href=\"/n/2\">乙</a><span "
         "class=\"hot\">热</span></li>\r\n<li><a href=\"/n/3\">丙</a></li>",
         {{"/n/1"}, {"/n/2"}, {"/n/3"}}},
        {"one link more is another kind of entry",
         "<dd><a href=\"x1\">一</a><br/></dd>",
         "x1",
         "<dd><a href=\"x1\">一</a><br/></dd>\r\n<dd><a href=\"x2\">二</a><br/><a "
         "href=\"y2\">又</a><br/></dd>\r\n<dd><a href=\"x3\">三</a><br/></dd>",
         {{"x1"}, {"x3"}}},
    };
    for (const Case& c : cases) {
        const std::vector<TargetEntry> rows = {{c.target, G("通常方式")}};
        const Text page = G(c.page);
        const CheckedGeneration result = generate_checked(G(c.sample), rows, true, page, {});
        EXPECT_EQ(run_groups(result.expression, page), c.taken)
            << c.name << ": " << U(result.expression);
        EXPECT_EQ(result.records_found, c.taken.size()) << c.name;
        EXPECT_NE(U(result.status).find("全部取到"), std::string::npos)
            << c.name << ": " << U(result.status);
    }
}

TEST(CheckedGeneration, TheSamplesPlaceMustNotBeSwallowedByAnEarlierMatch) {
    // The rules' expression starts at any tag and crosses lines: its first match starts at
    // the paragraph before the sample and swallows the sample's place.
    const std::string sample = "<span class=num>128</span>";
    const std::string source = "<p>说明</p>\r\n" + sample + "\r\n<span class=num>64</span>\r\n";
    const std::vector<TargetEntry> rows = {{"128", G("整数型")}};
    const Text rules = generate_expression(G(sample), rows, true);
    ASSERT_EQ(run_groups(rules, G(source)).size(), 2u);  // both "found", one from the wrong place
    const CheckedGeneration result = generate_checked(G(sample), rows, true, G(source), {});
    EXPECT_NE(result.expression, rules);
    EXPECT_EQ(result.steps.front(), "rules: failed source-place records (1 of 2 matched, 1 stray)");
    EXPECT_TRUE(result.source_place.ran && result.source_place.passed) << U(result.expression);
    EXPECT_EQ(run_groups(result.expression, G(source)),
              (std::vector<std::vector<std::string>>{{"128"}, {"64"}}))
        << U(result.expression);
}

TEST(CheckedGeneration, RecordsAreFoundWithTheMatchPagesCaseOption) {
    const std::string sample = "<li>苹果</li>";
    const std::string source = "<li>苹果</li>\r\n<li>香蕉</li>\r\n<LI>标题</LI>";
    const std::vector<TargetEntry> rows = {{G("苹果"), G("通常方式")}};
    const CheckedGeneration folded = generate_checked(G(sample), rows, true, G(source), {});
    EXPECT_EQ(U(folded.status), "生成成功：源文本中找到 3 条同类记录，全部取到");
    CheckOptions sensitive;
    sensitive.case_sensitive = true;
    const CheckedGeneration exact = generate_checked(G(sample), rows, true, G(source), sensitive);
    EXPECT_EQ(U(exact.status), "生成成功：源文本中找到 2 条同类记录，全部取到");
    match::RegexObject regex;
    ASSERT_TRUE(regex.create(exact.expression, G(source), true, false, true, false));
    EXPECT_EQ(regex.match_count(), 2) << U(exact.expression);
}

TEST(RecordSearch, GivesUpWhenTheWorkRunsOverItsLimit) {
    const std::string sample = "<li>a</li>";
    std::string source;
    for (int i = 0; i < 1000; ++i) {
        source += "<li>x</li>";
    }
    const SampleSkeleton skeleton = sample_skeleton(sample, {{4, 5}});
    const RecordSearch full = find_records(source, skeleton, sample, 1'000'000, false);
    EXPECT_TRUE(full.complete);
    EXPECT_EQ(full.records.size(), 1000u);
    const RecordSearch cut = find_records(source, skeleton, sample, 100, false);
    EXPECT_FALSE(cut.complete);
    EXPECT_TRUE(cut.records.empty());
}

// The budget is the whole generation's, the source's tokenising included: a cancel and a
// deadline that has passed both end the search.
TEST(RecordSearch, GivesUpWhenItsBudgetIsSpent) {
    const std::string sample = "<li>a</li>";
    std::string source;
    for (int i = 0; i < 50000; ++i) {
        source += "<li>x</li>";
    }
    const SampleSkeleton skeleton = sample_skeleton(sample, {{4, 5}});
    regex::RunBudget unlimited;
    EXPECT_TRUE(find_records(source, skeleton, sample, 100'000'000, false, &unlimited).complete);
    regex::RunBudget cancelled;
    cancelled.cancel();
    regex::RunBudget past(std::chrono::nanoseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (const regex::RunBudget* spent : {&cancelled, &past}) {
        const RecordSearch cut = find_records(source, skeleton, sample, 100'000'000, false, spent);
        EXPECT_FALSE(cut.complete);
        EXPECT_TRUE(cut.records.empty());
        EXPECT_TRUE(cut.source_tokens.empty());
    }
}

// A cancel from another thread ends the checks soon, however long their deadline; the
// rules' expression stands.
// Starts with the sample, then has the rules' expression try on from every tag to the
// end of the page: the checks would run for their whole deadline.
const std::string kSlowSample = "<span class=num>128</span>";
std::string slow_page() {
    std::string page = kSlowSample + "\r\n";
    for (int i = 0; i < 20000; ++i) {
        page += "<li><b>am></b> " + std::to_string(i) + " <i>em>x</i></li>\r\n";
    }
    return page;
}

TEST(CheckedGeneration, CancelledBudgetEndsTheChecksSoon) {
    const std::string& sample = kSlowSample;
    const std::string page = slow_page();
    const std::vector<TargetEntry> rows = {{"128", G("整数型")}};
    for (const int cancel_after_ms : {0, 300}) {
        SCOPED_TRACE(cancel_after_ms);
        regex::RunBudget budget(std::chrono::seconds(60));
        std::thread canceller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(cancel_after_ms));
            budget.cancel();
        });
        const auto t0 = std::chrono::steady_clock::now();
        const CheckedGeneration result = generate_checked(sample, rows, true, page, {}, budget);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        canceller.join();
        EXPECT_LT(seconds, cancel_after_ms / 1000.0 + 1.0);
        EXPECT_EQ(result.expression, generate_expression(sample, rows, true));
    }
}

// Checks that the deadline cut short must not be reported as a success: the expression
// is still written, the status says it was not verified; cut short on the sample itself,
// the generation failed. With time enough, the same input passes its checks as usual.
TEST(CheckedGeneration, ChecksCutShortByTheDeadlineAreNotASuccess) {
    const std::string& sample = kSlowSample;
    const std::string page = slow_page();
    const std::vector<TargetEntry> rows = {{"128", G("整数型")}};
    CheckOptions hurried;
    hurried.time_limit_seconds = 1e-6;
    const CheckedGeneration cut = generate_checked(sample, rows, true, page, hurried);
    EXPECT_TRUE(cut.checks_timed_out);
    // The sample is still checked, for a moment of its own: the expression works there,
    // only the page is left unverified.
    EXPECT_TRUE(cut.sample.passed);
    EXPECT_FALSE(cut.failed);
    EXPECT_EQ(cut.status, G("已生成，但检查超时：表达式未在源文本上验证完"));
    EXPECT_EQ(cut.expression, generate_expression(sample, rows, true));

    const CheckedGeneration small = generate_checked(sample, rows, true, sample, {});
    EXPECT_FALSE(small.checks_timed_out);
    EXPECT_FALSE(small.failed);
    EXPECT_EQ(small.status.rfind(G("生成成功"), 0), 0u) << small.status;
}

struct FailedCase {
    std::string sample;
    std::vector<TargetEntry> rows;
    std::string status;
};

// The status the window shows never calls a useless expression a success.
TEST(CheckedGeneration, AnExpressionThatCannotWorkIsAFailure) {
    std::string words;
    std::vector<TargetEntry> many;
    for (int i = 0; i < 10000; ++i) {
        const std::string word = "w" + std::to_string(i) + "x";
        words += (i ? " " : "") + word;
        many.push_back({word, G("通常方式")});
    }
    const std::vector<FailedCase> cases = {
        {"ab 128", {{"999", G("整数型")}}, "待取文本「999」不在样本中"},
        {"ID:abc", {{"abc", G("整数型")}}, "待取文本「abc」的文本属性与样本不符"},
        {words, many, "生成失败：表达式无法使用（表达式太长）"},
    };
    for (const FailedCase& c : cases) {
        const CheckedGeneration result = generate_checked(c.sample, c.rows, true, "", {});
        EXPECT_TRUE(result.failed) << c.status;
        EXPECT_EQ(result.status, G(c.status));
    }
}

}  // namespace
}  // namespace xlt::generator
