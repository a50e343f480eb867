// Differential test: generated patterns and subjects run through both engines of the
// regex component (the general one over UTF-16 and, where it takes the pattern and the
// subject is GBK, the direct one over GBK bytes) and through Node.js's RegExp
// (ECMAScript), compared match by match.
//
// The generator builds the shapes users write and the ones that engines get wrong:
// non-capturing alternations followed by more, quantified back references (also to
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
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "regex/direct/gbk_matcher.h"
#include "regex/vbscript_regexp.h"
#include "text/codepage.h"
#include "text/gbk_units.h"

namespace xlt {
namespace {

struct TestCase {
    std::u16string pattern, subject;
    std::string flags;
};

class PatternGenerator {
public:
    explicit PatternGenerator(unsigned seed) : rng_(seed) {}

    std::u16string pattern(bool ignore_case) {
        ignore_case_ = ignore_case;
        groups_open_ = 0;
        groups_closed_ = 0;
        few_letters_ = false;
        bool nullable = false;
        std::u16string out = disjunction(0, false, nullable);
        if (chance(4)) {
            out += large_mandatory_repeat();
        }
        return out;
    }

    std::u16string subject() {
        static const std::u16string everything = u"abcABx01中éÉ- \n.<>_κΚяЯａＡσΣ";
        static const std::u16string few = u"abcAB- \n";
        const std::u16string& alphabet = few_letters_ && chance(75) ? few : everything;
        std::u16string s;
        const int n = pick(13);
        for (int i = 0; i < n; ++i) {
            s += alphabet[pick(static_cast<int>(alphabet.size()))];
        }
        return s;
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    bool chance(int percent) { return pick(100) < percent; }

    template <typename T>
    const T& one_of(const std::vector<T>& items) {
        return items[pick(static_cast<int>(items.size()))];
    }

    // Each part reports in `nullable` whether it can match the empty text.
    std::u16string disjunction(int depth, bool in_repeat, bool& nullable) {
        std::u16string out = alternative(depth, in_repeat, nullable);
        while (chance(20)) {
            bool other = false;
            out += u'|';
            out += alternative(depth, in_repeat, other);
            nullable = nullable || other;
        }
        return out;
    }

    std::u16string alternative(int depth, bool in_repeat, bool& nullable) {
        std::u16string out;
        nullable = true;
        const int terms = chance(5) ? 0 : 1 + pick(4);
        for (int i = 0; i < terms; ++i) {
            bool term_nullable = false;
            out += term(depth, in_repeat, term_nullable);
            nullable = nullable && term_nullable;
        }
        return out;
    }

    std::u16string quantifier(bool& may_skip) {
        static const std::vector<std::u16string> forms = {u"*",    u"+",     u"?",    u"{2}",
                                                          u"{1,}", u"{0,2}", u"{1,3}"};
        const int form = pick(static_cast<int>(forms.size()));
        may_skip = form == 0 || form == 2 || form == 5;
        std::u16string q = forms[form];
        if (chance(30)) {
            q += u'?';
        }
        return q;
    }

    std::u16string term(int depth, bool in_repeat, bool& nullable) {
        const int kind = pick(100);
        nullable = true;
        if (kind < 6) {
            return one_of<std::u16string>({u"^", u"$", u"\\b", u"\\B"});
        }
        if (kind < 11 && groups_closed_ > 0) {
            // A back reference, now and then quantified (a group that took no part
            // matches the empty text, however often).
            std::u16string ref = u"\\" + std::u16string(1, u'0' + 1 + pick(groups_closed_));
            if (!chance(40)) {
                ref = u"(?:" + ref + u")";  // no digit can follow it
            }
            if (chance(50)) {
                bool may_skip = false;
                ref += quantifier(may_skip);
            } else if (ref[0] == u'\\') {
                ref = u"(?:" + ref + u")";
            }
            return ref;
        }
        if (kind < 15 && depth < 3) {
            // A non-capturing alternation followed by more.
            bool a = false;
            bool b = false;
            // One statement each: a back reference must come after its group.
            std::u16string out = u"(?:" + alternative(depth + 1, in_repeat, a);
            out += u"|" + alternative(depth + 1, in_repeat, b);
            out += u")";
            bool rest = false;
            out += chance(50) ? simple_atom() : term(depth + 1, in_repeat, rest);
            nullable = false;
            return out;
        }
        if (kind < 17) {
            return large_repeat(nullable);
        }
        if (kind < 21 && !in_repeat && depth < 3 && groups_open_ < 9) {
            return captured_repeat_in_a_repeat(depth);
        }
        bool repeat = chance(35);
        std::u16string atom;
        bool lookahead = false;
        nullable = false;
        if (kind < 35 && depth < 3) {
            atom = group(depth, in_repeat || repeat, nullable, lookahead);
        } else if (kind < 48) {
            atom = char_class();
        } else {
            atom = simple_atom();
        }
        if (!repeat) {
            return atom;
        }
        bool may_skip = false;
        atom += quantifier(may_skip);
        nullable = nullable || may_skip;
        return atom;
    }

    // A group repeated up to counts that PCRE2 could not write out as copies: bodies
    // of a fixed width, of none, of varying width, and ones that can match the empty
    // text (those with a small least number of iterations).
    std::u16string large_repeat(bool& nullable) {
        static const std::vector<std::u16string> bodies = {
            u"(?:a)",     u"(?:ab)",  u"(?:a|b)",    u"(?:\\w\\d)", u"(?:中.)",   u"(?:)",
            u"(?:(?=a))", u"(?:\\b)", u"(?:[ab]x?)", u"(?:a|bc)",   u"(?:Ａ|яя)", u"(?:a|b?)",
        };
        static const std::vector<std::u16string> counts = {
            u"{0,65535}",  u"{1,65535}", u"{2,30000}", u"{0,10000}?",
            u"{3,40000}?", u"{65535}",   u"{0,5000}",  u"{1000,}",
        };
        const std::size_t body = pick(static_cast<int>(bodies.size()));
        std::u16string count = one_of(counts);
        if (body + 1 == bodies.size()) {
            count = one_of<std::u16string>({u"{0,65535}", u"{0,20000}?", u"{2,30000}"});
        }
        nullable = true;
        return bodies[body] + count;
    }

    // Many mandatory iterations of a body that can always match the empty text, at the
    // end of the pattern: what comes after them could fail and send both engines
    // through every way of spreading a few units over 40000 iterations, which takes
    // hours; at the end the first way succeeds.
    std::u16string large_mandatory_repeat() {
        static const std::vector<std::u16string> bodies = {
            u"(?:a|b?)", u"(?:a*|b)", u"(?:|ab)",      u"(?:中|文?)",
            u"(?:x?)",   u"(?:A|я?)", u"(?:\\w|\\s?)", u"(?:(?=a)|b?)",
        };
        static const std::vector<std::u16string> counts = {
            u"{40000}", u"{65535}", u"{3000}", u"{40000,}", u"{20000,30000}", u"{30000,}?",
        };
        return one_of(bodies) + one_of(counts);
    }

    // A capturing group repeated at least once over a body that can match the empty
    // text, on every path of a repeated group: each iteration of the outer repeat sets
    // the group again, so its value is the same whether a repeat resets the groups in
    // it at each iteration or keeps their last values. The inner repeat must iterate
    // beyond its least number in one outer iteration and not in a later one, so the
    // bodies are short and the subjects are drawn from their letters.
    std::u16string captured_repeat_in_a_repeat(int depth) {
        static const std::vector<std::u16string> bodies = {
            u"a|b?", u"b|a?", u"a|",    u"|a",    u"a*",       u"[ab]?",   u"\\w?",
            u".?",   u"a?b?", u"ab|b?", u"a|b*?", u"(?:a|b)?", u"a|(?=b)", u"[^c]?",
        };
        static const std::vector<std::u16string> before = {
            u"c", u"-", u" ", u"\\W", u"x", u"c?", u"\\b", u"(?:c|-)",
        };
        few_letters_ = true;
        std::u16string out = u"(?:";
        if (chance(40)) {
            out += one_of(before);
        }
        ++groups_open_;
        std::u16string body;
        if (chance(85)) {
            body = one_of(bodies);
        } else {
            bool nullable = false;
            body = disjunction(depth + 1, true, nullable);
            if (!nullable) {
                body = chance(50) ? body + u"|" : u"(?:" + body + u")?";
            }
        }
        out += u"(" + body + u")" +
               one_of<std::u16string>(
                   {u"+", u"+", u"{1,}", u"{2}", u"{1,3}", u"{2,4}", u"+?", u"{1,2}?"});
        ++groups_closed_;
        // Often nothing the outer iteration must move over: nested repeats that may both
        // match the empty text then try every way to split the subject, which a run
        // without a deadline follows to the end as ECMAScript does.
        if (chance(80)) {
            out += one_of(before);
        }
        return out + u")" +
               one_of<std::u16string>({u"*", u"+", u"+", u"{2}", u"{0,3}", u"*?", u"{1,}"});
    }

    std::u16string group(int depth, bool in_repeat, bool& nullable, bool& lookahead) {
        const int kind = pick(10);
        std::u16string open;
        bool capturing = false;
        if (kind < 4 && !in_repeat && groups_open_ < 9) {
            open = u"(";
            capturing = true;
            ++groups_open_;
        } else if (kind < 7) {
            open = u"(?:";
        } else {
            open = kind < 9 ? u"(?=" : u"(?!";
            lookahead = true;
        }
        std::u16string body = disjunction(depth + 1, in_repeat, nullable);
        nullable = nullable || lookahead;
        if (capturing) {
            ++groups_closed_;
        }
        return open + body + u")";
    }

    std::u16string simple_atom() {
        static const std::vector<std::u16string> atoms = {
            u"a",   u"b",   u"c",   u"A",     u"B",     u"x",       u"0",     u"1",
            u"中",  u"é",   u"É",   u"-",     u" ",     u"<",       u">",     u".",
            u"\\.", u"\\-", u"\\<", u"\\>",   u"\\d",   u"\\D",     u"\\w",   u"\\W",
            u"\\s", u"\\S", u"\\n", u"\\x41", u"\\x61", u"\\u4e2d", u"\\060", u"\\cJ",
            u"\\$", u"\\(", u"\\)", u"\\[",   u"\\{",   u"]",       u"}",     u"_",
            u"κ",   u"Κ",   u"я",   u"ａ",    u"Ａ",    u"σ",       u"Σ",     u"\\u03ba",
        };
        return one_of(atoms);
    }

    std::u16string char_class() {
        static const std::vector<std::u16string> members = {
            u"a",   u"b",   u"A",     u"x",     u"0",   u"中",  u"é",
            u"É",   u"-",   u" ",     u"a-c",   u"0-9", u"A-Z", u"à-ö",
            u"\\d", u"\\w", u"\\s",   u"\\D",   u"\\W", u"\\S", u"\\n",
            u"\\b", u"\\-", u"\\]",   u"\\x41", u".",   u"<",   u"\\u4e00-\\u9fa5",
            u"κ",   u"я-ё", u"ａ-ｚ", u"α-ω",
        };
        std::u16string out = u"[";
        if (chance(30)) {
            out += u'^';
        }
        const int n = pick(4);
        for (int i = 0; i < n; ++i) {
            out += one_of(members);
        }
        return out + u"]";
    }

    std::mt19937 rng_;
    bool ignore_case_ = false;
    int groups_open_ = 0;
    int groups_closed_ = 0;
    bool few_letters_ = false;  // subjects mostly of the letters of the pattern's bodies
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
            out += "[" + codepage::from_utf16(m.sub_match(k), codepage::kUtf8) + "]";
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
    const gbk::DirectMatcher* direct = re.direct_matcher();
    if (direct == nullptr) {
        return false;
    }
    const std::string text = gbk::encode(c.subject);
    if (gbk::decode(text) != c.subject) {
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
            if (offsets[m + k] != gbk::DirectMatcher::kUnset) {
                group = codepage::from_utf16(
                    gbk::decode(text.substr(offsets[m + k], offsets[m + k + 1] - offsets[m + k])),
                    codepage::kUtf8);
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
            out += "[" + codepage::from_utf16(text, codepage::kUtf8) + "]";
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
            out += codepage::from_utf16(std::u16string_view(&c, 1), codepage::kUtf8);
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

// Runs `cases` through Node's RegExp; its output, or empty when Node is missing.
std::string run_node(const std::vector<TestCase>& cases, std::vector<std::string>& rendered) {
    const std::string script =
        (std::filesystem::path(XLT_FIXTURES).parent_path() / "regex" / "node_regexp.js").string();
    const auto dir =
        std::filesystem::temp_directory_path() / ("xlt-regexp-hard-" + std::to_string(::getpid()));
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
    // Beside this file; the fixtures' folder is an absolute path (__FILE__ need not be).
    const std::string script =
        (std::filesystem::path(XLT_FIXTURES).parent_path() / "regex" / "node_regexp.js").string();
    const bool fixed = std::getenv("XLT_REGEXP_DIFF_SEED") == nullptr;
    const unsigned seed = corpus_seed();
    PatternGenerator gen(seed);
    std::vector<TestCase> cases;
    static const std::vector<std::string> flag_sets = {"", "g", "i", "m", "gi", "gm", "gim"};
    for (int p = 0; p < corpus_patterns(); ++p) {
        const std::string flags = flag_sets[p % flag_sets.size()];
        const std::u16string pattern = gen.pattern(flags.find('i') != std::string::npos);
        for (int s = 0; s < 4; ++s) {
            cases.push_back({pattern, gen.subject(), flags});
        }
    }

    const auto dir =
        std::filesystem::temp_directory_path() / ("xlt-regexp-diff-" + std::to_string(::getpid()));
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
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    std::ifstream node(output, std::ios::binary);
    int failures = 0;
    int direct_runs = 0;
    for (const TestCase& c : cases) {
        const std::string theirs = render_node(c, node);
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
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace xlt
