// Time to failure of runs that backtrack without end, on a 5 MB page, printed beside
// the deadline they were given: how long a user waits for "匹配失败" after a hostile
// expression (the peer is the deadline itself). Each case runs through RegexObject as
// the window's match run does, ignore-case, single-line, global.
//
// usage: bench_budget [DEADLINE_SECONDS]   (default 5, the window's)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "match/regex_object.h"
#include "text/codepage.h"

namespace {

// List items as release notes are written, up to `bytes`.
xlt::Text list_page(std::size_t bytes) {
    std::mt19937 random(3);
    const std::vector<std::string> words = {"the",     "compiler", "now",  "supports",   "more",
                                            "options", "for",      "code", "generation", "and",
                                            "library", "has",      "new",  "features"};
    xlt::Text page;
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

// Lines of one letter, and `last` at the very end (so that no search rules it out).
xlt::Text letter_lines(char letter, char last, std::size_t bytes) {
    xlt::Text text;
    while (text.size() < bytes) {
        text += std::string(30, letter) + "\n";
    }
    return text + last;
}

}  // namespace

int main(int argc, char** argv) {
    const double deadline = argc > 1 ? std::atof(argv[1]) : 5.0;
    constexpr std::size_t kPage = 5 * 1024 * 1024;
    const xlt::Text page = list_page(kPage);
    const xlt::Text as = letter_lines('a', 'c', kPage);
    const xlt::Text xs = letter_lines('x', 'y', kPage);
    struct Case {
        const char* name;
        const char* pattern;
        const xlt::Text* text;
    };
    const std::vector<Case> cases = {
        {"nested lazy gaps", "\\ [\\S\\s]*?[a-z]e\\>(.*?)\\</[\\S\\s]*?[a-z]e\\>(.*?)$", &page},
        {"adjacent lazy gaps", "<[\\S\\s]*?<[\\S\\s]*?<[\\S\\s]*?>x", &page},
        {"(a|aa)*c", "(a|aa)*c", &as},
        {"(.*a){20}", "(.*a){20}", &as},
        {"(x+x+)+y", "(x+x+)+y", &xs},
        {"back reference", "(a+)+\\1c", &as},
        {"back reference, gaps", "(<[a-z]+>)[\\S\\s]*?\\1[\\S\\s]*?\\1[\\S\\s]*?\\1x", &page},
    };
    std::printf("page %.1f MB, deadline %.2f s\n", page.size() / 1e6, deadline);
    std::printf("%-22s %10s %10s  %s\n", "case", "deadline s", "failed s", "why");
    for (const Case& c : cases) {
        xlt::match::RegexObject re;
        const auto start = std::chrono::steady_clock::now();
        const bool ok = re.create(xlt::text::utf8_to_gbk(c.pattern), *c.text, false, false, true,
                                  false, xlt::regex::RunBudget::seconds(deadline));
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%-22s %10.2f %10.2f  %s\n", c.name, deadline, took,
                    ok ? "(ended without failing)" : xlt::regex::run_error_kind(re.error()));
    }
    return 0;
}
