// Differential test: generated patterns and subjects run through both engines of the
// regex component (the general one over UTF-16 and, where it takes the pattern and the
// subject is GBK, the direct one over GBK bytes) and through Node.js's RegExp
// (ECMAScript), compared match by match.
//
// The shared generator (support/random_pattern.h), with every shape ECMAScript takes,
// builds the shapes users write and the ones that engines get wrong: non-capturing
// alternations followed by more, quantified back references (also to
// groups that took no part), repeats whose body can match the empty text, large
// counted repeats of groups (also many mandatory iterations of a body that can match
// the empty text), captures in a repeat over such a body nested in another repeat,
// and back references to non-ASCII letters under ignore-case. It keeps to where the two
// flavours are meant to agree. The deliberate differences, which it avoids, are:
// - Line terminators: ECMAScript's "." also stops at CR, U+2028 and U+2029 and its
//   multi-line anchors know U+2028 and U+2029; here "." stops at LF only and the
//   anchors know LF and CR. Subjects hold no CR, U+2028 or U+2029.
// - "\s" here is [ \f\n\r\t\v]; ECMAScript adds the Unicode spaces and U+FEFF.
//   Subjects hold no such spaces.
// - Back references: "\n" here refers to a group only when n groups open before it
//   (else it is octal), and "\nm" falls back to group n followed by "m"; ECMAScript
//   counts every group of the pattern and falls back to octal. The generator refers
//   only to groups closed before the reference and never puts a digit after one.
// - Groups inside a repeated group keep their last capture here; ECMAScript resets
//   them at each iteration. The generator puts a capturing group inside a repeat only
//   where every iteration sets it again (a group repeated at least once, on every path
//   of the enclosing repeat), where both rules give the same value.
// - Ignore-case uses each character's simple upper-case mapping; ECMAScript skips a
//   character whose full upper case is several characters (e.g. U+1F80). The
//   alphabet holds none.
// - "\c" before a digit or "_" inside a class, repeat counts above 65535, and the
//   constructs outside the dialect (look-behind, named groups, ...) that ECMAScript
//   accepts: none are generated.
//
// XLT_REGEXP_DIFF_SEED and XLT_REGEXP_DIFF_PATTERNS set another corpus (see
// scripts/regexp-differential.sh); the fixed one must agree case for case, another one
// in at least 99.9% of its cases.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "regex/direct/direct_matcher.h"
#include "regex/regexp.h"
#include "support/random_pattern.h"
#include "text/codepage.h"
#include "text/gbk_convert.h"

namespace xlt::regex {
namespace {

struct TestCase {
    std::u16string pattern, subject;
    std::string flags;
};

std::string json_string(std::u16string_view units) {
    static const char* hex = "0123456789abcdef";
    std::string out = "\"";
    for (const char16_t c : units) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) {
                out += hex[(c >> shift) & 0xF];
            }
        }
    }
    return out + "\"";
}

void configure(RegExp& re, const TestCase& c) {
    re.set_pattern(c.pattern);
    re.set_ignore_case(c.flags.find('i') != std::string::npos);
    re.set_multiline(c.flags.find('m') != std::string::npos);
    re.set_global(c.flags.find('g') != std::string::npos);
}

// A run rendered for comparison: "E" or one "index-end [g1][g2]" per match, where a
// group that took no part shows as empty, as the component reports it.
std::string render_ours(const TestCase& c, const RunBudget& budget = RunBudget()) {
    RegExp re;
    configure(re, c);
    const auto matches = re.execute(c.subject, budget);
    if (!matches) {
        return "E";
    }
    std::string out;
    for (std::size_t i = 0; i < matches->count(); ++i) {
        const RegExpMatch m = matches->item(i);
        out += std::to_string(m.first_index()) + "-" + std::to_string(m.first_index() + m.length());
        for (std::size_t k = 0; k < m.sub_match_count(); ++k) {
            out += "[" + text::from_utf16(m.sub_match(k), text::kUtf8) + "]";
        }
        out += " ";
    }
    return out;
}

// The same from the direct engine over the subject's GBK bytes, its byte offsets
// turned into units; false when it does not take the pattern or the subject has
// characters outside the code page.
bool render_direct(const TestCase& c, std::string& out) {
    RegExp re;
    configure(re, c);
    const direct::DirectMatcher* direct = re.direct_matcher();
    if (direct == nullptr) {
        return false;
    }
    const std::string text = text::utf16_to_gbk(c.subject);
    if (text::gbk_to_utf16(text) != c.subject) {
        return false;
    }
    std::vector<std::size_t> unit_at(text.size() + 1, 0);
    for (std::size_t i = 0, unit = 0; i <= text.size(); ++unit) {
        unit_at[i] = unit;
        i += i < text.size() && static_cast<unsigned char>(text[i]) >= 0x81 ? 2 : 1;
    }
    std::vector<std::uint32_t> offsets;
    if (!direct->run(text, re.global(), offsets)) {
        out = "(the direct engine did not run)";
        return true;
    }
    const std::size_t stride = 2 * (direct->groups() + 1);
    out.clear();
    for (std::size_t m = 0; m < offsets.size(); m += stride) {
        out += std::to_string(unit_at[offsets[m]]) + "-" + std::to_string(unit_at[offsets[m + 1]]);
        for (std::size_t k = 2; k < stride; k += 2) {
            std::string group;
            if (offsets[m + k] != direct::DirectMatcher::kUnset) {
                group = text::from_utf16(text::gbk_to_utf16(text.substr(
                                             offsets[m + k], offsets[m + k + 1] - offsets[m + k])),
                                         text::kUtf8);
            }
            out += "[" + group + "]";
        }
        out += " ";
    }
    return true;
}

std::string render_node(const TestCase& c, std::istream& in) {
    std::string line;
    std::string out;
    while (std::getline(in, line)) {
        if (line == "E") {
            return "E";
        }
        if (line == "END") {
            return out;
        }
        std::istringstream fields(line.substr(2));
        long start = 0;
        long end = 0;
        fields >> start >> end;
        out += std::to_string(start) + "-" + std::to_string(end);
        long gs = 0;
        long ge = 0;
        while (fields >> gs >> ge) {
            const std::u16string_view text =
                gs < 0 ? std::u16string_view() : std::u16string_view(c.subject).substr(gs, ge - gs);
            out += "[" + text::from_utf16(text, text::kUtf8) + "]";
        }
        out += " ";
    }
    return "(node output ended early)";
}

// The units as UTF-8, with control characters escaped.
std::string show(std::u16string_view units) {
    std::string out = "\"";
    for (const char16_t c : units) {
        if (c < 0x20) {
            out += "\\x" + std::to_string(c / 16) + "0123456789abcdef"[c % 16];
        } else {
            out += text::from_utf16(std::u16string_view(&c, 1), text::kUtf8);
        }
    }
    return out + "\"";
}

// The corpus: the fixed one, or the one the environment asks for.
unsigned corpus_seed() {
    const char* seed = std::getenv("XLT_REGEXP_DIFF_SEED");
    return seed != nullptr ? static_cast<unsigned>(std::strtoul(seed, nullptr, 10)) : 20240531;
}
int corpus_patterns() {
    const char* patterns = std::getenv("XLT_REGEXP_DIFF_PATTERNS");
    return patterns != nullptr ? std::atoi(patterns) : 5000;
}

// Runs `cases` through Node's RegExp, each one's matches rendered into `rendered`;
// empty, or the command that failed.
std::string run_node(const std::vector<TestCase>& cases, std::vector<std::string>& rendered) {
    // Beside this file; the fixtures' folder is an absolute path (__FILE__ need not be).
    const std::string script =
        (std::filesystem::path(XLT_FIXTURES).parent_path() / "regex" / "node_regexp.js").string();
    const auto dir =
        std::filesystem::temp_directory_path() / ("xlt-regexp-node-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto input = dir / "cases.json";
    const auto output = dir / "node.txt";
    {
        std::ofstream json(input, std::ios::binary);
        json << "[";
        for (std::size_t i = 0; i < cases.size(); ++i) {
            json << (i ? ",\n" : "") << "{\"p\":" << json_string(cases[i].pattern)
                 << ",\"s\":" << json_string(cases[i].subject) << ",\"f\":\"" << cases[i].flags
                 << "\"}";
        }
        json << "]";
    }
    const std::string command =
        "node '" + script + "' '" + input.string() + "' '" + output.string() + "'";
    if (std::system(command.c_str()) != 0) {
        return command;
    }
    std::ifstream node(output, std::ios::binary);
    for (const TestCase& c : cases) {
        rendered.push_back(render_node(c, node));
    }
    std::filesystem::remove_all(dir);
    return "";
}

// Positions that need far more steps than one plain call may take, but end well within
// the run's budget: the run spends what it needs there and finds ECMAScript's match,
// never a timeout.
TEST(RegExpDifferentialTest, HardPositionsSpendTheRunsBudget) {
    if (std::system("node --version >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "Node.js ('node') is not on the PATH";
    }
    const auto letters = [](char c, int n, const char16_t* tail) {
        return std::u16string(static_cast<std::size_t>(n), static_cast<char16_t>(c)) + tail;
    };
    const std::vector<TestCase> cases = {
        // Nested repeats that may both match the empty text, tried at every split.
        {u"(?:([^c]?){1,})+$", letters('a', 12, u"c"), "g"},
        {u"(?:([^c]?){1,})+$", letters('a', 12, u"c"), ""},
        {u"(?:(a|b?)+)+$", letters('a', 12, u"c"), "g"},
        {u"(?:(A|b?)+)+$", letters('a', 12, u"c"), "i"},
        {u"(?:([^c]?){1,})+$", letters('a', 12, u"c\nab"), "m"},
        // Many mandatory iterations of a nullable body: the one 'a' is tried in each.
        {u"(?:(a)|b?){3000}(a)", u"ba", ""},
    };
    std::vector<std::string> theirs;
    const std::string failed = run_node(cases, theirs);
    ASSERT_EQ(failed, "");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const TestCase& c = cases[i];
        // A deadline far off: a run that still fails here fails as "E".
        const std::string ours = render_ours(c, RunBudget(std::chrono::minutes(2)));
        EXPECT_EQ(ours, theirs[i])
            << show(c.pattern) << " \"" << c.flags << "\" subject " << show(c.subject);
    }
}

TEST(RegExpDifferentialTest, AgreesWithEcmaScriptOnGeneratedCases) {
    if (std::system("node --version >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "Node.js ('node') is not on the PATH: the differential test against "
                        "ECMAScript's RegExp needs it (Debian package nodejs)";
    }
    const bool fixed = std::getenv("XLT_REGEXP_DIFF_SEED") == nullptr;
    const unsigned seed = corpus_seed();
    test::RandomPatterns gen(seed, test::PatternOptions::full_ecmascript());
    std::vector<TestCase> cases;
    static const std::vector<std::string> flag_sets = {"", "g", "i", "m", "gi", "gm", "gim"};
    for (int p = 0; p < corpus_patterns(); ++p) {
        const std::string flags = flag_sets[p % flag_sets.size()];
        const std::u16string pattern = gen.pattern();
        for (int s = 0; s < 4; ++s) {
            cases.push_back({pattern, gen.subject(), flags});
        }
    }

    std::vector<std::string> rendered;
    const std::string failed = run_node(cases, rendered);
    ASSERT_EQ(failed, "");

    int failures = 0;
    int direct_runs = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const TestCase& c = cases[i];
        const std::string& theirs = rendered[i];
        const std::string ours = render_ours(c);
        std::string direct;
        const bool direct_ran = render_direct(c, direct);
        direct_runs += direct_ran;
        if ((ours != theirs || (direct_ran && direct != theirs)) && ++failures <= 50) {
            ADD_FAILURE() << "pattern " << show(c.pattern) << " flags \"" << c.flags
                          << "\" subject " << show(c.subject) << "\n  general: " << ours
                          << "\n  direct:  " << (direct_ran ? direct : "(not taken)")
                          << "\n  node:    " << theirs;
        }
    }
    const double agreed =
        100.0 * static_cast<double>(cases.size() - failures) / static_cast<double>(cases.size());
    std::printf(
        "differential: seed %u, %zu cases (%d also on the direct engine), %d differ, "
        "%.3f%% agree\n",
        seed, cases.size(), direct_runs, failures, agreed);
    if (fixed) {
        EXPECT_EQ(failures, 0) << "cases that differ, of " << cases.size();
    } else {
        EXPECT_GE(agreed, 99.9) << "cases that differ, of " << cases.size();
    }
}

}  // namespace
}  // namespace xlt::regex
