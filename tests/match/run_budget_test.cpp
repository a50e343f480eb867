// Runs that backtrack without end stop at their budget: each hostile case ends as a
// failed run soon after the deadline, and a run cancelled from another thread stops at
// once.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "match/regex_object.h"
#include "text/codepage.h"

namespace xlt::match {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A page of list items of about `bytes` bytes, as release notes are written.
Text list_page(std::size_t bytes) {
    std::mt19937 random(3);
    const std::vector<std::string> words = {
        "the",        "compiler", "now", "supports", "more", "options", "for",     "code",
        "generation", "and",      "the", "library",  "has",  "new",     "features"};
    Text page;
    while (page.size() < bytes) {
        page += "<li>";
        const int n = 5 + static_cast<int>(random() % 8);
        for (int i = 0; i < n; ++i) {
            page += (i ? " " : "") + words[random() % words.size()];
        }
        page += " <code>opt</code> in the <a href=\"x.html\">page</a></li>\r\n";
    }
    return page;
}

// Lines of one letter, with `last` once at the end so that a search cannot rule the
// pattern out before trying it.
Text letter_lines(char letter, char last, int lines) {
    Text text;
    for (int i = 0; i < lines; ++i) {
        text += std::string(30, letter) + "\n";
    }
    return text + last;
}

struct Hostile {
    std::string name;
    std::string pattern;
    const Text* source;
    bool multiline_too = true;  // hostile in multi-line mode as well
};

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

TEST(RunBudgetTest, HostileCasesFailWithinTheDeadline) {
    const Text page16k = list_page(16 * 1024);
    const Text page1m = list_page(1024 * 1024);
    const Text as = letter_lines('a', 'c', 500);
    const Text xs = letter_lines('x', 'y', 500);
    const std::string gaps = "\\ [\\S\\s]*?[a-z]e\\>(.*?)\\</[\\S\\s]*?[a-z]e\\>(.*?)$";
    const std::vector<Hostile> cases = {
        {"nested lazy gaps, 1 MB", gaps, &page1m, false},  // "$" finds line ends
        {"adjacent lazy gaps, 16 KB", "<[\\S\\s]*?<[\\S\\s]*?<[\\S\\s]*?>x", &page16k},
        {"adjacent lazy gaps, 1 MB", "<[\\S\\s]*?<[\\S\\s]*?<[\\S\\s]*?>x", &page1m},
        {"alternation under a star", "(a|aa)*c", &as},
        {"greedy dots repeated", "(.*a){20}", &as},
        {"nested plus", "(x+x+)+y", &xs},
        {"back reference after a nested plus", "(a+)+\\1c", &as},
        {"back reference between lazy gaps", "(<[a-z]+>)[\\S\\s]*?\\1[\\S\\s]*?\\1[\\S\\s]*?\\1x",
         &page16k},
    };
    struct Flags {
        bool case_sensitive, multiline;
    };
    const milliseconds deadline(400);
    for (const Hostile& c : cases) {
        for (const Flags f : {Flags{true, false}, Flags{false, false}, Flags{true, true}}) {
            if (f.multiline && !c.multiline_too) {
                continue;
            }
            SCOPED_TRACE(c.name + (f.case_sensitive ? "" : ", ignore-case") +
                         (f.multiline ? ", multi-line" : ""));
            RegexObject re;
            const auto t0 = Clock::now();
            const bool ok = re.create(text::utf8_to_gbk(c.pattern), *c.source, f.case_sensitive,
                                      f.multiline, true, false, regex::RunBudget(deadline));
            const double took = seconds_since(t0);
            EXPECT_FALSE(ok);
            EXPECT_EQ(re.error(), regex::RunError::timeout);
            EXPECT_EQ(re.match_count(), 0);
            EXPECT_LT(took, 0.4 + 0.5);
        }
    }
}

// Seconds as a user gives them (--timeout): only 0 means no limit. A tiny positive limit
// once truncated to zero nanoseconds and so ran without any.
TEST(RunBudgetTest, OnlyZeroSecondsMeansNoLimit) {
    struct Case {
        double seconds;
        bool limited;
    };
    const std::vector<Case> cases = {
        {0, false}, {-1, false}, {1e-10, true}, {1e-4, true}, {0.5, true}, {1e6, true},
    };
    for (const Case& c : cases) {
        const auto before = regex::RunBudget::Clock::now();
        const regex::RunBudget budget = regex::RunBudget::seconds(c.seconds);
        EXPECT_EQ(budget.has_deadline(), c.limited) << c.seconds;
        if (c.limited) {
            EXPECT_GE(budget.deadline() - before, std::chrono::milliseconds(1)) << c.seconds;
        }
    }
    // A limit that small is spent at once.
    const regex::RunBudget tiny = regex::RunBudget::seconds(1e-10);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(tiny.spent());
    EXPECT_EQ(tiny.stop_reason(), regex::RunError::timeout);
}

// The case of the report: with every unit spelt as a class the engine rules the page
// out at once, where a dot-all dot took half a minute.
TEST(RunBudgetTest, NestedGapsOverAShortPageEndWithoutMatch) {
    RegexObject re;
    EXPECT_TRUE(
        re.create(text::utf8_to_gbk("\\ [\\S\\s]*?[a-z]e\\>(.*?)\\</[\\S\\s]*?[a-z]e\\>(.*?)$"),
                  list_page(16 * 1024), false, false, true, false,
                  regex::RunBudget(std::chrono::seconds(5))));
    EXPECT_EQ(re.error(), regex::RunError::none);
    EXPECT_EQ(re.match_count(), 0);
}

TEST(RunBudgetTest, CancelFromAnotherThreadStopsTheRun) {
    const Text page1m = list_page(1024 * 1024);
    const Text as = letter_lines('a', 'c', 2000);
    const std::vector<Hostile> cases = {
        {"lazy gaps", "\\ [\\S\\s]*?[a-z]e\\>(.*?)\\</[\\S\\s]*?[a-z]e\\>(.*?)$", &page1m},
        {"alternation under a star", "(a|aa)*c", &as},
        // Many cheap searches: stays with the direct engine.
        {"plain class", "[a-z]", &page1m},
    };
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.name);
        regex::RunBudget budget;  // no deadline
        Clock::time_point cancelled_at;
        std::thread canceller([&] {
            std::this_thread::sleep_for(milliseconds(150));
            cancelled_at = Clock::now();
            budget.cancel();
        });
        RegexObject re;
        bool ok = true;
        // The plain class ends on its own before the cancel: run it until it is hit.
        for (int round = 0; ok && round < 1000; ++round) {
            ok = re.create(text::utf8_to_gbk(c.pattern), *c.source, true, false, true, false,
                           budget);
        }
        const auto ended = Clock::now();
        canceller.join();
        EXPECT_FALSE(ok);
        EXPECT_EQ(re.error(), regex::RunError::cancelled);
        EXPECT_LT(std::chrono::duration<double>(ended - cancelled_at).count(), 0.2);
    }
}

TEST(RunBudgetTest, SpentBudgetFailsEveryEngine) {
    regex::RunBudget cancelled;
    cancelled.cancel();
    regex::RunBudget passed(std::chrono::nanoseconds(1));
    std::this_thread::sleep_for(milliseconds(20));
    const Text source = list_page(4096);
    // The first runs straight over GBK, the second needs the general engine.
    for (const std::string pattern : {"<li>([a-z]+)", "(<li>)\\1"}) {
        RegexObject re;
        EXPECT_FALSE(
            re.create(text::utf8_to_gbk(pattern), source, false, false, true, false, cancelled));
        EXPECT_EQ(re.error(), regex::RunError::cancelled) << pattern;
        EXPECT_FALSE(
            re.create(text::utf8_to_gbk(pattern), source, false, false, true, false, passed));
        EXPECT_EQ(re.error(), regex::RunError::timeout) << pattern;
        // The same run with room to spare succeeds.
        EXPECT_TRUE(re.create(text::utf8_to_gbk("<li>([a-z]+)"), source, false, false, true, false,
                              regex::RunBudget(std::chrono::seconds(60))));
        EXPECT_EQ(re.error(), regex::RunError::none);
    }
    RegexObject invalid;
    EXPECT_FALSE(invalid.create("(", source));
    EXPECT_EQ(invalid.error(), regex::RunError::syntax);
}

}  // namespace
}  // namespace xlt::match
