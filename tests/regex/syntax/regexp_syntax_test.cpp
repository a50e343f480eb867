// The pattern dialect of the regex component: escapes, classes, anchors, groups,
// quantifiers, syntax errors, ignore-case and global matching, each as a table run
// through RegExp::execute, and the cases where the engines once differed from ECMAScript
// 3 also through the direct GBK engine.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "regex/direct/direct_matcher.h"
#include "regex/regexp.h"
#include "regex/syntax/regexp_translate.h"
#include "text/codepage.h"
#include "text/gbk_convert.h"

namespace xlt::regex {
namespace {

std::u16string u16(const std::string& utf8) {
    return text::to_utf16(utf8, text::kUtf8);
}
std::string u8(std::u16string_view units) {
    return text::from_utf16(units, text::kUtf8);
}

// Runs `pattern` over `subject` with `flags` ('i' ignore-case, 'm' multi-line, 'g'
// global; '@' shows each match's index) and renders the matches as "[value|g1|g2]",
// or "ERROR" when the pattern is rejected.
std::string run(const std::string& pattern, const std::string& subject, const std::string& flags) {
    RegExp re;
    re.set_pattern(u16(pattern));
    re.set_ignore_case(flags.find('i') != std::string::npos);
    re.set_multiline(flags.find('m') != std::string::npos);
    re.set_global(flags.find('g') != std::string::npos);
    const auto matches = re.execute(u16(subject));
    if (!matches) {
        return "ERROR";
    }
    std::string out;
    for (std::size_t i = 0; i < matches->count(); ++i) {
        const RegExpMatch m = matches->item(i);
        out += "[" + u8(m.value());
        for (std::size_t k = 0; k < m.sub_match_count(); ++k) {
            out += "|" + u8(m.sub_match(k));
        }
        out += "]";
        if (flags.find('@') != std::string::npos) {
            out += "@" + std::to_string(m.first_index());
        }
    }
    return out;
}

struct Case {
    std::string pattern, subject, flags, expected;
};

void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.pattern, c.subject, c.flags), c.expected)
            << "pattern=" << c.pattern << " subject=" << c.subject << " flags=" << c.flags;
    }
}

TEST(RegExpSyntaxTest, Escapes) {
    check({
        {R"(\f\n\r\t\v)", "\f\n\r\t\v", "", "[\f\n\r\t\v]"},
        {R"(\v)", "\n\x0B", "", "[\x0B]"},  // vertical tab only
        {R"(\cJ\cj)", "\n\n", "", "[\n\n]"},
        {R"(\c1)", "\\c1", "", "[\\c1]"},  // no letter: a backslash, then "c"
        {R"(\x41\x4a)", "AJ", "", "[AJ]"},
        {R"(\x4)", "x4", "", "[x4]"},  // one hex digit: a literal "x"
        {R"(\x4g)", "x4g", "", "[x4g]"},
        {R"(\u4e2D)", "中", "", "[中]"},
        {R"(\u004)", "u004", "", "[u004]"},
        {R"(\u{2})", "uu", "", "[uu]"},  // "u" repeated twice
        {R"(\101\60)", "A0", "", "[A0]"},
        {R"(\377)", "ÿ", "", "[ÿ]"},
        {R"(\400)", " 0", "", "[ 0]"},  // \40 then "0"
        {R"(\0)", std::string("a\0", 2), "", std::string("[\0]", 3)},
        {R"(\08)",
         std::string("\0"
                     "8",
                     2),
         "",
         std::string("[\0"
                     "8]",
                     4)},
        {R"(\18)",
         "\x01"
         "8",
         "",
         "[\x01"
         "8]"},  // octal: no group precedes
        {R"(\8\9)", "89", "", "[89]"},
        {R"(\y\a\e\-\<\>\价\Q\E\A\z\K\p\k\i)", "yae-<>价QEAzKpki", "", "[yae-<>价QEAzKpki]"},
        {R"(\.\*\+\?\(\)\[\]\{\}\|\^\$\/\\)", R"(.*+?()[]{}|^$/\)", "", R"([.*+?()[]{}|^$/\])"},
    });
}

TEST(RegExpSyntaxTest, BackReferenceNeedsEnoughGroupsBeforeIt) {
    check({
        {R"((a)\1)", "aa", "", "[aa|a]"},
        {R"(\1(a))",
         "\x01"
         "a",
         "",
         "[\x01"
         "a|a]"},                                // no group yet: octal
        {R"((a)\2)", "a\x02", "", "[a\x02|a]"},  // one group: \2 is octal
        {R"((a)\12)", "aa2", "", "[aa2|a]"},     // \1 then "2"
        {R"((a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)\12)", "abcdefghijkll", "",
         "[abcdefghijkll|a|b|c|d|e|f|g|h|i|j|k|l]"},
        {R"((a)|b\1)", "b", "", "[b|]"},  // unset group matches empty
        {R"((A)\1)", "aA", "i", "[aA|a]"},
    });
}

TEST(RegExpSyntaxTest, ClassesAndClassEscapes) {
    check({
        {R"([\b])", "\b", "", "[\b]"},
        {R"([\d-z]+)", "5-zm", "", "[5-z]"},  // dash next to a class escape is literal
        {R"([a-\d]+)", "a-5b", "", "[a-5]"},
        {R"([-a]+)", "a-b", "", "[a-]"},
        {R"([a-]+)", "-a", "", "[-a]"},
        {R"([a-c-e]+)", "b-ed", "", "[b-e]"},
        {R"([\-\]]+)", "-]", "", "[-]]"},
        {R"([\x41-\x43]+)", "ABCD", "", "[ABC]"},
        {R"([\u4e00-\u9fa5]+)", "a中文b", "", "[中文]"},
        {R"([^\s]+)", " ab ", "", "[ab]"},
        {R"([\1])", "\x01", "", "[\x01]"},  // octal inside a class
        {R"([\B])", "B", "", "[B]"},
        {R"([]a)", "a", "", ""},            // [] matches nothing
        {R"([^]+)", "a\nb", "", "[a\nb]"},  // [^] matches anything
        {R"(a[^]*?b)", "a\r\nb", "", "[a\r\nb]"},
        {R"([\S\s]+)", "x\ny", "", "[x\ny]"},
    });
}

TEST(RegExpSyntaxTest, PerlClassesAreAscii) {
    check({
        {R"(\d+)", "٣12３", "g", "[12]"},  // Arabic-Indic and full-width digits
        {R"(\w+)", "éa_1中", "g", "[a_1]"},
        {R"(\W)", "é", "", "[é]"},
        {R"(\bx)", "éx", "@", "[x]@1"},  // é is not a word character
        {R"(a\B)", "aé ab", "g@", "[a]@3"},
        {R"(\s+)", " \f\n\r\t\v", "", "[ \f\n\r\t\v]"},
        {R"(\s)", "\u00a0\u3000\u2028\ufeff", "g", ""},  // no Unicode spaces
        {R"(\S+)", "\u00a0\u3000", "", "[\u00a0\u3000]"},
        {R"(\D\S\W)", "1 中a", "", ""},
        {R"(\D\S\W)", "a中-", "", "[a中-]"},
    });
}

TEST(RegExpSyntaxTest, DotAndAnchors) {
    check({
        {R"(.+)", "中\r文\nx", "g", "[中\r文][x]"},  // "." stops at LF only
        {R"(^b)", "a\nb", "", ""},
        {R"(a$)", "a\n", "", ""},  // never before a final line break
        {R"(^a$)", "a", "", "[a]"},
        {R"(^b)", "a\nb", "m", "[b]"},
        {R"(^b)", "a\rb", "m", "[b]"},
        {R"(a$)", "a\r\n", "m", "[a]"},
        {R"(^$)", "a\r\nb", "mg@", "[]@2"},  // between CR and LF
        {R"(^\w)", "ab\ncd", "g", "[a]"},
        {R"(^\w)", "ab\ncd", "mg", "[a][c]"},
        {R"(\w$)", "ab\ncd", "mg", "[b][d]"},
        {R"(^)", "a\nb", "mg@", "[]@0[]@2"},
    });
}

TEST(RegExpSyntaxTest, GroupsAndQuantifiers) {
    check({
        {R"((a)(?:b)(c))", "abc", "", "[abc|a|c]"},
        {R"(a(?=b))", "ac ab", "@", "[a]@3"},
        {R"(a(?!b))", "ab ac", "@", "[a]@3"},
        {R"((?=(a))?a)", "a", "", "[a|]"},  // an optional look-ahead is skipped
        {R"((?=(a)){2}a)", "a", "", "[a|a]"},
        {R"(a+?)", "aaa", "", "[a]"},
        {R"(a*?b)", "aab", "", "[aab]"},
        {R"(a{2})", "aaa", "", "[aa]"},
        {R"(a{2,})", "aaaa", "", "[aaaa]"},
        {R"(a{1,2}?)", "aa", "", "[a]"},
        {R"(a{0})", "a", "", "[]"},
        {R"(a{)", "a{", "", "[a{]"},  // not a quantifier: literals
        {R"(a{,2})", "a{,2}", "", "[a{,2}]"},
        {R"(a{1,2)", "a{1,2", "", "[a{1,2]"},
        {R"(a{x})", "a{x}", "", "[a{x}]"},
        {R"({)", "{", "", "[{]"},
        {R"(})", "}", "", "[}]"},
        {R"(])", "]", "", "[]]"},
        {R"(a|)", "b", "", "[]"},
        {R"((a)|(b))", "b", "", "[b||b]"},
        {R"((a)|b)", "b", "", "[b|]"},
    });
}

// A group repeated no times matches the empty text wherever the rest can match, also
// when an alternative of it is an anchor or a look-ahead.
TEST(RegExpSyntaxTest, AGroupRepeatedNoTimesIsSteppedOverWhole) {
    check({
        {R"((?:a|^){0}>)", "x>", "", "[>]"},
        {R"((?:a|^){0}>)", "x\n>", "m@", "[>]@2"},
        {R"((a|^){0}>)", "x>", "", "[>|]"},
        {R"((?:a|^b){0,0}>)", "x>", "", "[>]"},
        {R"((?:a|(?=x)){0}>)", ">", "", "[>]"},
        {R"((?:a|(?=x)){0}?>)", "x>", "@", "[>]@1"},
        {R"((?:[^]*[(\-]|^[9_à-ö]*?){0,0}>)", "κ>Α", "i", "[>]"},
        {R"((?:\b|^){0,7000}>)", "x>", "", "[>]"},
        {R"(x(?:a|^){0}>)", "x>", "g", "[x>]"},
    });
}

// A repeat reached again at an earlier position through a shorter alternative of the
// group before it (PCRE2 10.42's JIT gave up on it and found nothing).
TEST(RegExpSyntaxTest, ARepeatAfterAlternativesOfDifferentLengthsIsTriedAgainEarlier) {
    check({
        {R"((a|ab)(c|bcd)(d*)\S)", "abcd abc aaccd", "g@", "[abcd|ab|c|]@0[acc|a|c|]@10"},
        {R"((?:a|ab)(?:c|bcd)d*\S)", "abcd ", "", "[abcd]"},
        {R"((1|)b*1)", "1", "", "[1|]"},
        {R"((?:1|)[bc]*1)", "1", "", "[1]"},
        {R"((?:1|)b*?1)", "1", "", "[1]"},
        {R"(z(?:1|)b*1)", "z1", "", "[z1]"},
        {R"((11|1)b*1)", "11", "", "[11|1]"},
        {R"((?:(1|)b*1|q))", "1", "", "[1|]"},
        {R"((?:1|)(b*)1)", "1", "", "[1|]"},
        {R"((?:价|价格)(?:式|格式化)化*\S)", "价格式化 ", "", "[价格式化]"},
        {R"((?:A1|A)B*1)", "a1", "i", "[a1]"},
    });
}

TEST(RegExpSyntaxTest, ConstructsOutsideTheDialectAreSyntaxErrors) {
    for (const char* pattern :
         {"(?<=a)b", "(?<!a)b", "(?<n>a)", "(?P<n>a)", "(?i)a", "(?i:a)",    "(?>a)",
          "a++",     "a*+",     "a?+",     "a{2}+",    "(?#c)", "(?(1)a|b)", "(?|a)",
          "a{2,1}",  "[z-a]",   "*a",      "+a",       "?a",    "a**",       "a*??",
          "{2}",     "x|{2}",   "a{2}{3}", "(a",       "a)",    "((a)",      "[a",
          "[",       "a\\",     "^*",      "$+",       "\\b*",  "a{99999}",  "(*ACCEPT)"}) {
        EXPECT_EQ(run(pattern, "a", ""), "ERROR") << pattern;
    }
}

TEST(RegExpSyntaxTest, IgnoreCaseFoldsWithoutCrossingIntoAscii) {
    check({
        {"A", "a", "", ""},
        {"A", "a", "i", "[a]"},
        {"é", "É", "i", "[É]"},
        {"а", "А", "i", "[А]"},  // Cyrillic
        {"Σ", "σ", "i", "[σ]"},
        {"µ", "μ", "i", "[μ]"},    // micro sign and Greek mu share "Μ"
        {"k", "\u212A", "i", ""},  // Kelvin sign
        {"\u212A", "kK", "gi", ""},
        {"s", "\u017F", "i", ""},  // long s
        {"[a-z]+", "\u017F\u212Aab", "gi", "[ab]"},
        {"[é]", "É", "i", "[É]"},
        {"[à-ö]+", "ÀÖ", "i", "[ÀÖ]"},
        {"[^é]", "É", "i", ""},
        {"[^a]", "A", "i", ""},
        {"[^a]", "A", "", "[A]"},
        {"\\u00e9", "É", "i", "[É]"},
        {"中", "中", "i", "[中]"},
    });
}

TEST(RegExpSyntaxTest, GlobalMatchingAdvancesPastEmptyMatches) {
    check({
        {"", "test", "g@", "[]@0[]@1[]@2[]@3[]@4"},
        {"a*", "baaa", "g@", "[]@0[aaa]@1[]@4"},
        {"a|", "ab", "g@", "[a]@0[]@1[]@2"},
        {"x*|b", "b", "g@", "[]@0[]@1"},
        {"a", "aaa", "@", "[a]@0"},  // not global: the first match only
        {"ab", "abab", "g@", "[ab]@0[ab]@2"},
        {"aa", "aaa", "g@", "[aa]@0"},  // no overlaps
        {"中", "中a中", "g@", "[中]@0[中]@2"},
    });
}

TEST(RegExpSyntaxTest, RunawayPatternFailsAndLongRunsFit) {
    RegExp re;
    re.set_pattern(u"(a+)+b");
    RunError why = RunError::none;
    EXPECT_EQ(re.execute(std::u16string(30, u'a') + u"Xb",
                         RunBudget(std::chrono::milliseconds(300)), &why),
              nullptr);
    EXPECT_EQ(why, RunError::timeout);
    EXPECT_TRUE(re.is_valid());

    // A repeated alternation over a long subject needs a deep backtracking stack.
    re.set_pattern(u"(?:a|b)*X");
    const auto matches = re.execute(std::u16string(1'000'000, u'a') + u"X");
    ASSERT_NE(matches, nullptr);
    ASSERT_EQ(matches->count(), 1u);
    EXPECT_EQ(matches->item(0).length(), 1'000'001u);
}

// A lazy star followed by a literal at the end of the pattern is translated to an
// unrolled possessive loop. Each pattern must give the same matches and groups as the
// plain translation, which appending an empty group "(?:)" keeps (it ends the literal
// tail), and the rewrite must be applied exactly where `rewritten` says.
TEST(RegExpSyntaxTest, LazyTailRewriteKeepsMatchesAndGroups) {
    struct RewriteCase {
        std::string pattern;
        bool rewritten;
    };
    const std::vector<RewriteCase> cases = {
        {"<td>(.*?)</td>", true},
        {"<tr[^>]*>([\\S\\s]*?)</tr>", true},
        {"<a href=\"([^\"]*)\">([\\S\\s]*?)</a>", true},
        {"(<td>.*?</td>)", true},  // group closes after the literal
        {"((.*?))<", true},        // and before it
        {"a.*?a", true},           // the literal's first unit is a letter
        {".*?k", true},            // Kelvin sign and "k" under ignore-case
        {"(.*?)价", true},
        {"[^<]*?<a", true},  // the loop cannot take the literal's first unit
        {"[a-c]*?c", true},  // it can take some of them
        {"\\d*?\\D", true},
        {"x|<.*?>", true},       // the last alternative
        {"(?:.*?<){1}", false},  // a repeated group
        {".*?<|x", false},       // an alternative after it
        {"(.*?)<\\d+", false},   // a repeated atom in the tail
        {"(.*?)<(a)", false},    // a group in the tail
        {"(.*?)<\\1", false},    // a back reference
        {".*?<$", false},        // an assertion
        {".*?<\\b", false},
        {"(?=.*?<)", false},  // inside a look-ahead
        {"(.*?)", false},     // nothing after it
        {".*?<.*?>", true},   // only the last star is rewritten
        {"a+?<", false},      // not a star
        {"<(.)*?>", false},   // a group repeated, not an atom
    };
    const std::vector<std::string> subjects = {
        "<td>a</td><td>b</td>",
        "<TD>x<</tD>\n<td>y\n</td></td><td></td>",
        "<tr class=1><td>a</td></tr><TR>b</tr><tr>c</tr",
        "<a href=\"/x\">A<b>1</b></A> <a href=\"\">\n</a>",
        "aXAxa k\u212Ak k\u212A",
        "价格<a<b>价 ab<c> 12c34c<5a",
        "",
    };
    for (const RewriteCase& c : cases) {
        for (const bool ignore_case : {false, true}) {
            const std::u16string translated =
                regex::syntax::translate(u16(c.pattern), ignore_case, false).pattern;
            EXPECT_EQ(translated.find(u"*+") != std::u16string::npos, c.rewritten)
                << c.pattern << " translated to " << u8(translated);
            const std::string flags = ignore_case ? "gi@" : "g@";
            for (const std::string& subject : subjects) {
                EXPECT_EQ(run(c.pattern, subject, flags), run(c.pattern + "(?:)", subject, flags))
                    << "pattern=" << c.pattern << " subject=" << subject << " flags=" << flags;
            }
        }
    }
}

TEST(RegExpSyntaxTest, InvalidPatternHasAReason) {
    RegExp re;
    re.set_pattern(u"(a");
    EXPECT_FALSE(re.is_valid());
    EXPECT_FALSE(re.error().empty());
    EXPECT_EQ(re.execute(u"a"), nullptr);
    EXPECT_EQ(re.replace(u"a", u"b"), std::nullopt);
}

struct ReplaceCase {
    std::string pattern, flags, source, replacement, expected;
};

// The same from the direct engine over the GBK text; "" when it does not take the
// pattern.
std::string run_direct(const Case& c, bool& taken) {
    RegExp re;
    re.set_pattern(u16(c.pattern));
    re.set_ignore_case(c.flags.find('i') != std::string::npos);
    re.set_multiline(c.flags.find('m') != std::string::npos);
    re.set_global(c.flags.find('g') != std::string::npos);
    const direct::DirectMatcher* direct = re.direct_matcher();
    taken = direct != nullptr;
    if (!taken) {
        return "";
    }
    const std::string text = text::utf8_to_gbk(c.subject);
    std::vector<std::uint32_t> offsets;
    if (!direct->run(text, re.global(), offsets)) {
        return "(did not run)";
    }
    const std::size_t stride = 2 * (direct->groups() + 1);
    std::string out;
    for (std::size_t m = 0; m < offsets.size(); m += stride) {
        for (std::size_t k = 0; k < stride; k += 2) {
            out += k == 0 ? "[" : "|";
            if (offsets[m + k] != direct::DirectMatcher::kUnset) {
                out += u8(text::gbk_to_utf16(
                    text.substr(offsets[m + k], offsets[m + k + 1] - offsets[m + k])));
            }
        }
        out += "]";
    }
    return out;
}

// Where a plain translation or the direct engine once went astray from ECMAScript 3:
// each case on the general engine and, when the pattern is simple enough for it (as
// `simple` says it must be), on the direct engine over GBK. The expected values are
// what ECMAScript's RegExp gives.
void check_both_engines(const std::vector<Case>& cases, bool simple) {
    for (const Case& c : cases) {
        const std::string label =
            "pattern=" + c.pattern + " subject=" + c.subject + " flags=" + c.flags;
        EXPECT_EQ(run(c.pattern, c.subject, c.flags), c.expected) << label << " (general engine)";
        bool taken = false;
        const std::string direct = run_direct(c, taken);
        EXPECT_EQ(taken, simple) << label;
        if (taken) {
            EXPECT_EQ(direct, c.expected) << label << " (direct engine)";
        }
    }
}

// A literal after a non-capturing alternation belongs after every alternative, not to
// the last one.
TEST(RegExpSyntaxTest, NonCapturingAlternationFollowedByMore) {
    check_both_engines(
        {
            {"(?:a|b)c", "ac bc", "g", "[ac][bc]"},
            {"(?:http|https)://", "see https://x.org and http://y.org", "g", "[https://][http://]"},
            {"z(?:a|b)c", "zac", "", "[zac]"},
            {"(?:|b)P", "P", "g", "[P]"},
            {"(?:a|b)c", "AC bC", "gi", "[AC][bC]"},
            {"(?:ab|cd)ef", "x\ncdef", "gm", "[cdef]"},
            {"^(?:a|b)c$", "ac\nbc", "gm", "[ac][bc]"},
            {"(?:中|文)字", "文字中字", "g", "[文字][中字]"},
            {"x(?:a|b)(?:c|d)e", "xbde", "", "[xbde]"},
            {"((?:a|b)c)", "bc ac", "g", "[bc|bc][ac|ac]"},
            {"(?:(?:a|b)c|d)e", "ace bce de", "g", "[ace][bce][de]"},
            {"(?:a|bc)d", "bcd ad", "g", "[bcd][ad]"},
            {"(?:a|b)c*d", "ad bccd", "g", "[ad][bccd]"},
            {"(?:a|b)\\.", "a. b.", "g", "[a.][b.]"},
            {"(?:a|b|)c", "c bc", "g", "[c][bc]"},
        },
        true);
}

// A back reference to a group that took no part matches the empty text, quantified
// or not.
TEST(RegExpSyntaxTest, QuantifiedBackReferenceToAnUnsetGroup) {
    check_both_engines(
        {
            {"(?:(a)|b)\\1+c", "bc", "", "[bc|]"},
            {"(\\1+)x", "x", "", "[x|]"},
            {"(\\1{2})x", "x", "", "[x|]"},
            {"(?:(a)|b)\\1{2,}c", "bc", "", "[bc|]"},
            {"(?:(a)|b)\\1+?c", "bc", "", "[bc|]"},
            {"(?:(a)|b)\\1*c", "bc", "", "[bc|]"},
            {"(a)\\1+c", "aaac", "", "[aaac|a]"},
            {"(a)\\1{2}", "aaaa", "", "[aaa|a]"},
            {"(a)\\1+", "aAa", "i", "[aAa|a]"},
            {"(?:(a)|b)\\1+", "b ab aa", "g", "[b|][b|][aa|a]"},
            {"(?:(a)|b)\\1+$", "x\nb", "gm", "[b|]"},
        },
        false);
}

// An iteration beyond the least number that matches the empty text is rejected, and
// the engine backtracks into it for a longer one.
TEST(RegExpSyntaxTest, EmptyIterationsOfARepeat) {
    check_both_engines(
        {
            {"(?:|a)*", "a", "", "[a]"},
            {"(a|b?)*", "ab", "", "[ab|b]"},
            {"(?:a|b*?)*", "ab", "", "[ab]"},
            {"(.*){1,}", "x", "", "[x|x]"},
            {"(a*)*", "aa", "", "[aa|aa]"},
            {"(a*)+", "b", "", "[|]"},
            {"(?:a|)+b", "aab", "", "[aab]"},
            {"(?:x*)*y", "xxy", "", "[xxy]"},
            {"(\\s*\\w*)*", "ab cd", "", "[ab cd| cd]"},
            {"(?:a|)*?b", "aab", "", "[aab]"},
            {"(?:a|b?){2,3}c", "abc", "", "[abc]"},
            {"(?:a|b?){2,3}", "ab", "", "[ab]"},
            {"(?:|a)*", "aAa", "gi", "[aAa][]"},
            {"^(?:|a)+$", "aa\na", "gm", "[aa][a]"},
            {"(?:a|(?=b))*b", "aab", "", "[aab]"},
            {"(?:a?){2,}", "aaa", "", "[aaa]"},
            {"(?:a?"
             "?)+b",
             "aab", "", "[aab]"},
            {"(?:(?:a|)*)*b", "aab", "", "[aab]"},
            {"(x|)(?:y|)*z", "yyz", "", "[yyz|]"},
            {"(a|)\\1(?:b|)*c", "abbc", "", "[bbc|]"},
            {"((?:a|)+)\\1", "aa", "", "[aa|a]"},
            // A group inside the repeat keeps its last capture (where ECMAScript resets it
            // at each iteration).
            {"(?:(a)|b?)+", "ab", "", "[ab|a]"},
        },
        false);
}

// Counted repeats of groups up to the limit of 65535, however large, and not beyond it.
TEST(RegExpSyntaxTest, LargeCountedRepeatsOfGroups) {
    check_both_engines(
        {
            {"(?:a){0,65535}z", "aaz", "", "[aaz]"},
            {"(){65535}", "x", "", "[|]"},
            {"(){0,65535}x", "x", "", "[x|]"},
            {"(?:ab){0,10000}z", "ababz", "", "[ababz]"},
            {"(?:a|b){3,30000}?c", "abbac", "", "[abbac]"},
            {"(a|b){2,5000}", "abab", "", "[abab|b]"},
            {"(?:ab){3,5000}", "ababx", "", ""},
            {"(?:ab){1,5000}?", "abab", "g", "[ab][ab]"},
            {"(?:a){0,3}?(a){2,40000}", "aaaaa", "", "[aaaaa|a]"},
            {"(?:中文){0,20000}$", "中文中文", "m", "[中文中文]"},
            {"(?:A){0,65535}", "aAa", "gi", "[aAa][]"},
            {"(?:a|bc){0,10000}z", "bcaz abcbcz aaaaz", "g", "[bcaz][abcbcz][aaaaz]"},
            {"(?:a|bc){2,3}?z", "bcaz abcbcz aaaaz", "g", "[bcaz][abcbcz][aaaz]"},
            {"(?:a|bc){3,40000}z", "bcaz abcbcz aaaaz", "g", "[abcbcz][aaaaz]"},
            {"(?:a|(?=b)){0,65535}b", "aab", "", "[aab]"},
            {"(?:a|b?){2,30000}c", "abc c", "g", "[abc][c]"},
            {"(a|bc){1,20000}?$", "abca", "", "[abca|a]"},
            {"(?:ab){2,65536}", "abab", "", "ERROR"},
            {"(?:ab){65536}", "abab", "", "ERROR"},
        },
        false);
    check_both_engines({{"[]{65535}", "x", "", ""}, {"[]{0,65535}x", "x", "", "[x]"}}, true);
    // A count as large as the text.
    std::string subject;
    for (int i = 0; i < 20005; ++i) {
        subject += "ab";
    }
    RegExp re;
    re.set_pattern(u"^(?:(a)|b){40000}(?:ab){0,10}$");
    const auto matches = re.execute(u16(subject));
    ASSERT_NE(matches, nullptr);
    ASSERT_EQ(matches->count(), 1u);
    EXPECT_EQ(matches->item(0).length(), subject.size());
    EXPECT_EQ(u8(matches->item(0).sub_match(0)), "a");
}

// Many mandatory iterations of a body that can match the empty text: each may match it,
// so they can't be counted by where they end, and are too many to write out.
TEST(RegExpSyntaxTest, ManyMandatoryIterationsOfABodyThatCanMatchEmpty) {
    check_both_engines(
        {
            {"(?:a|b?){40000}", "ab", "", "[ab]"},
            {"(?:a|b?){40000}c", "abc", "", "[abc]"},
            {"(?:a|b?){40000}", "ab ab", "g", "[ab][][ab][]"},
            {"(?:a|b?){40000}", "AB", "i", "[AB]"},
            {"^(?:a|b?){40000}$", "ab\nba", "gm", "[ab][ba]"},
            {"(?:a|b?){40000,}", "abab", "", "[abab]"},
            {"(?:a|b?){40000,50000}c", "ababc", "", "[ababc]"},
            {"(?:a|b?){40000,}?", "ab", "", "[ab]"},
            {"(?:a|b?){40000}?", "ab", "", "[ab]"},
            {"(?:a|b?){3000}", "bab", "", "[bab]"},
            {"(?:a|b?){65535}", "ab", "", "[ab]"},
            {"(?:|a){40000}", "a", "", "[]"},
            {"(?:a*|b){40000}c", "aabc", "", "[aabc]"},
            {"(?:a|(?=b)){40000}b", "aab", "", "[aab]"},
            {"(?:中|文?){40000}", "中文x", "g", "[中文][][]"},
            {"(?:\\w|\\s?){20000}", "a b", "", "[a b]"},
            {"(?:(?:a|b?){300}){300}", "abba", "", "[abba]"},
            {"((?:a|b?){40000})x", "abx", "", "[abx|ab]"},
            {"(?:(a)|b?){2000}(a)", "ba", "", "[ba||a]"},  // back into every iteration
            // The groups of the body hold what the last iteration left in them (where
            // a shorter repeat keeps the last capture of any iteration).
            {"(?:(a)|b?){40000}", "ab", "", "[ab|]"},
            {"(?:a|b?){65536}", "ab", "", "ERROR"},
        },
        false);
}

// A group in a repeat over a body that can match the empty text is written in several
// copies; nested in another repeat, a copy set in an earlier iteration of that repeat
// must not stand for the group.
TEST(RegExpSyntaxTest, CapturesInARepeatNestedInAnotherRepeat) {
    check_both_engines(
        {
            {"(?:(a|b?)+c)+", "abcac", "", "[abcac|a]"},
            {"(?:(a|b?)+c)+\\1", "abcaca", "", "[abcaca|a]"},
            {"(?:(a|b?)+c)+\\1", "abcacb", "", "[c|]"},
            {"(?:(a|b?)+\\1c)+", "abbcaac", "", "[abbcaac|a]"},
            {"(?:x(a|b?){2,3}y)+", "xabbyxay", "", "[xabbyxay|]"},
            {"(?:(a|b?)+c)+", "ABCAC", "i", "[ABCAC|A]"},
            {"(?:(a|b?)+c)+", "aBcAc", "gi", "[aBcAc|A]"},
            {"^(?:(a|b?)+c)+$", "abcac\nbcac", "gm", "[abcac|a][bcac|a]"},
            {"(?:(a|b?)+c)+x", "abcacx", "m", "[abcacx|a]"},
            {"(?:(a|b?)+c)+", "abcac bcbc", "g", "[abcac|a][bcbc|b]"},
            {"(?:(a|b?)+?c)+", "abcac", "", "[abcac|a]"},
            {"(?:(a|b?){1,}c){2}", "abbcac", "", "[abbcac|a]"},
            {"(?:(a|b?)+c)*d", "abcacd", "", "[abcacd|a]"},
            {"(?:(中|文?)+c)+", "中文c中c", "", "[中文c中c|中]"},
            {"((a|b?)+c)+", "abcac", "", "[abcac|ac|a]"},
            {"(?:(\\w|\\s?)+;)+", "ab;c;", "", "[ab;c;|c]"},
            {"(?:(a|b?){2,30000}c)+", "abbcac", "", "[abbcac|]"},
            {"(?:(a|b?){3000}c)+", "abcac", "", "[abcac|]"},
            // A group the last iteration does not reach keeps its last capture (where
            // ECMAScript resets it at each iteration).
            {"(?:(?:(a)|b?)+c)+", "acbc", "", "[acbc|a]"},
        },
        false);
}

// Under ignore-case a back reference compares letters of every script as literals do,
// never folding a non-ASCII letter onto an ASCII one.
TEST(RegExpSyntaxTest, IgnoreCaseBackReferencesFoldEveryScript) {
    check_both_engines(
        {
            {"(κ)\\1", "κΚ", "i", "[κΚ|κ]"},
            {"(я)\\1", "яЯ", "i", "[яЯ|я]"},
            {"(ａ)\\1", "ａＡ", "i", "[ａＡ|ａ]"},
            {"(κ)\\1", "κΚ", "", ""},
            {"(a)\\1", "aA", "i", "[aA|a]"},
            {"(é+)\\1", "éÉ", "i", "[éÉ|é]"},
            {"(k)\\1", "k\u212A", "i", ""},
            {"(ſ)\\1", "ſS", "i", ""},
            {"(σ)\\1", "σς", "i", "[σς|σ]"},
            {"(Ω)\\1", "ωΩΩω", "gi", "[ωΩ|ω][Ωω|Ω]"},
            {"^(д)\\1$", "x\nдД", "mi", "[дД|д]"},
            {"(\\w)\\1([^a]).\\2", "aAΣxς", "i", "[aAΣxς|a|Σ]"},
        },
        false);
}

TEST(RegExpReplaceTest, ReplacementSyntax) {
    const std::vector<ReplaceCase> cases = {
        {R"((\w+)@(\w+))", "g", "x a@b y", "$2 at $1", "x b at a y"},
        {"b", "g", "abc", "[$&]", "a[b]c"},
        {"b", "g", "abc", "[$`]", "a[a]c"},
        {"b", "g", "abc", "[$']", "a[c]c"},
        {"b", "g", "abc", "$$", "a$c"},
        {"b", "g", "abc", "$0$x$", "a$0$x$c"},
        {"(b)", "g", "abc", "$2", "a$2c"},   // no such group: literal
        {"(b)", "g", "abc", "$10", "ab0c"},  // $1 then "0"
        {"(b)", "g", "abc", "$01", "abc"},
        {"(a)|(b)", "g", "ab", "[$2]", "[][b]"},  // unset group: empty
        {"a", "", "aaa", "b", "baa"},             // not global: the first match
        {"a", "g", "aaa", "b", "bbb"},
        {"x*", "g", "ab", "-", "-a-b-"},
        {"中", "g", "中文中", "zh", "zh文zh"},
    };
    for (const ReplaceCase& c : cases) {
        RegExp re;
        re.set_pattern(u16(c.pattern));
        re.set_global(c.flags.find('g') != std::string::npos);
        const auto result = re.replace(u16(c.source), u16(c.replacement));
        ASSERT_TRUE(result.has_value()) << c.pattern;
        EXPECT_EQ(u8(*result), c.expected) << "pattern=" << c.pattern << " with " << c.replacement;
    }
}

// The result of a replace can grow with the square of the source ($' on every
// character): it stops at its limit, or at the run's deadline, as a failed run.
TEST(RegExpSyntaxTest, ReplaceStopsAtItsLimitAndDeadline) {
    RegExp re;
    re.set_pattern(u"a");
    re.set_global(true);
    const std::u16string source(20'000, u'a');  // $' gives 200 million units
    struct Case {
        std::string what;
        std::size_t max_units;
        std::chrono::milliseconds deadline;
        RunError expected;
    };
    const std::vector<Case> cases = {
        {"over the limit", 1'000'000, std::chrono::milliseconds(0), RunError::limit},
        {"the limit is the result's length", 200'010'000, std::chrono::milliseconds(1),
         RunError::timeout},
    };
    for (const Case& c : cases) {
        RunError why = RunError::none;
        const RunBudget budget(c.deadline);
        EXPECT_EQ(re.replace(source, u"$'", budget, &why, c.max_units), std::nullopt) << c.what;
        EXPECT_EQ(why, c.expected) << c.what;
    }
    // At the limit exactly: taken whole.
    RunError why = RunError::syntax;
    const auto exact = re.replace(u"aaa", u"$'", RunBudget(), &why, 3);
    ASSERT_TRUE(exact.has_value());
    EXPECT_EQ(*exact, u"aaa");
    EXPECT_EQ(why, RunError::none);
    EXPECT_EQ(re.replace(u"aaa", u"$'", RunBudget(), &why, 2), std::nullopt);
    EXPECT_EQ(why, RunError::limit);
}

}  // namespace
}  // namespace xlt::regex
