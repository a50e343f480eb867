// Where the component follows ECMAScript 3 and a plain PCRE2 translation or the direct
// GBK engine once did not: each case runs on the general engine (over UTF-16) and, when
// the pattern is simple enough for it, on the direct engine (over GBK), and both must
// give the expected matches. The expected values are what ECMAScript's RegExp gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/gbk_matcher.h"
#include "platform/gbk_units.h"
#include "platform/vbscript_regexp.h"

namespace xlt {
namespace {

std::u16string u16(const std::string& utf8) {
    return codepage::to_utf16(utf8, codepage::kUtf8);
}
std::string u8(std::u16string_view units) {
    return codepage::from_utf16(units, codepage::kUtf8);
}

struct Case {
    std::string pattern, subject, flags, expected;  // flags: i, m, g
};

void configure(RegExp& re, const Case& c) {
    re.set_pattern(u16(c.pattern));
    re.set_ignore_case(c.flags.find('i') != std::string::npos);
    re.set_multiline(c.flags.find('m') != std::string::npos);
    re.set_global(c.flags.find('g') != std::string::npos);
}

// "[value|g1|g2]" per match, a group that took no part shown empty; "ERROR" when the
// pattern is rejected.
std::string run_general(const Case& c) {
    RegExp re;
    configure(re, c);
    const auto matches = re.execute(u16(c.subject));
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
    }
    return out;
}

// The same from the direct engine over the GBK text; "" when it does not take the
// pattern.
std::string run_direct(const Case& c, bool& taken) {
    RegExp re;
    configure(re, c);
    const gbk::DirectMatcher* direct = re.direct_matcher();
    taken = direct != nullptr;
    if (!taken) {
        return "";
    }
    const std::string text = codepage::utf8_to_gbk(c.subject);
    std::vector<std::uint32_t> offsets;
    if (!direct->run(text, re.global(), offsets)) {
        return "(did not run)";
    }
    const std::size_t stride = 2 * (direct->groups() + 1);
    std::string out;
    for (std::size_t m = 0; m < offsets.size(); m += stride) {
        for (std::size_t k = 0; k < stride; k += 2) {
            out += k == 0 ? "[" : "|";
            if (offsets[m + k] != gbk::DirectMatcher::kUnset) {
                out += u8(
                    gbk::decode(text.substr(offsets[m + k], offsets[m + k + 1] - offsets[m + k])));
            }
        }
        out += "]";
    }
    return out;
}

// `simple`: whether the direct engine must take the patterns.
void check(const std::vector<Case>& cases, bool simple) {
    for (const Case& c : cases) {
        const std::string label =
            "pattern=" + c.pattern + " subject=" + c.subject + " flags=" + c.flags;
        EXPECT_EQ(run_general(c), c.expected) << label << " (general engine)";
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
TEST(RegExpFlavourTest, NonCapturingAlternationFollowedByMore) {
    check(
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
TEST(RegExpFlavourTest, QuantifiedBackReferenceToAnUnsetGroup) {
    check(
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
TEST(RegExpFlavourTest, EmptyIterationsOfARepeat) {
    check(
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
            {"(?:a??)+b", "aab", "", "[aab]"},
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
TEST(RegExpFlavourTest, LargeCountedRepeatsOfGroups) {
    check(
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
    check({{"[]{65535}", "x", "", ""}, {"[]{0,65535}x", "x", "", "[x]"}}, true);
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

// Under ignore-case a back reference compares letters of every script as literals do,
// never folding a non-ASCII letter onto an ASCII one.
TEST(RegExpFlavourTest, IgnoreCaseBackReferencesFoldEveryScript) {
    check(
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

}  // namespace
}  // namespace xlt
