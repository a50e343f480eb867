// Which PCRE2 patterns go without the start-of-match optimisations: every shape the
// JIT was seen to run wrongly must be caught; the common shapes it runs rightly keep
// their speed.
#include <gtest/gtest.h>

#include <string>

#include "regex/pcre/jit_early_fail.h"

namespace xlt::regex::pcre {
namespace {

// Widens each byte to one UTF-16 unit without decoding, so it is meant for ASCII input only; that
// is why the patterns below write non-ASCII characters as \x{...} escapes.
std::u16string u16(const char* ascii) {
    return std::u16string(ascii, ascii + std::char_traits<char>::length(ascii));
}

// Every pattern must be reported, including ones that do not parse, such as an unclosed group, an
// extra ")" or an unclosed class.
TEST(JitEarlyFailTest, ShapesTheJitRunsWronglyAreCaught) {
    for (const char* pattern : {
             R"p((1|)b*1)p",
             R"p((?:1|)b*1)p",
             R"p((?:1|)[bc]*1)p",
             R"p((?:1|)b*?1)p",
             R"p((?:1|)b+1)p",
             R"p((?:1|)b{2,}1)p",
             R"p(z(?:1|)b*1)p",
             R"p((?:(1|)b*1|q))p",
             R"p((?:1|)(b*)1)p",
             R"p((?:1|)(?:b*)1)p",
             R"p((11|1)b*1)p",
             R"p((a|ab)(c|bcd)(d*)[\x{0}-\x{8}\x{21}-\x{ffff}])p",
             R"p((?:\x{4ef7}|\x{4ef7}\x{683c})\x{5316}*\S)p",
             R"p((?:a|(?:1|)x)b*)p",
             R"p((?:ab|c)x\d*1)p",
             R"p((?:a|\bbc)c*)p",
             R"p((?=x)(?:ab|c)d*)p",
             R"p((?:a|b(?:c|de))f*)p",
             R"p((?:a|b)(?:c|))d*)p",
             R"p((?:1|)p",  // unreadable: counted as risky
             R"p((?:1|)))p",
             R"p([ab)p",
         }) {
        // The pattern is printed with a failure so that the missed shape is named.
        EXPECT_TRUE(jit_may_miss_matches(u16(pattern))) << pattern;
    }
}

// Every pattern here must not be reported.
TEST(JitEarlyFailTest, CommonShapesKeepTheirOptimisations) {
    for (const char* pattern : {
             R"p(<tr\s+class="[^"]*"><td>[^<]*</td><td>(.*?)</td>)p",
             R"p((\x{4e0a}\x{6d77}|\x{5317}\x{4eac})</td><td>(1[35]\d{9}))p",
             R"p(<(td|th)>([^<]*)</\1>)p",
             R"p(href="([^"]*)\.(html|htm)")p",
             R"p(\d+(?:px|em)?)p",
             R"p((?:a|bc?)d*)p",
             R"p((?:a*|bc)d*)p",
             R"p(b*(?:1|22))p",
             R"p((?:a|b)c*)p",
             R"p((?:[ab]|\x{4e00})\d*)p",
             R"p(a|bc*)p",
             R"p([|(]x*)p",
             R"p(\(|\)x*)p",
             R"p((?:a{2}|bb)c*)p",
         }) {
        EXPECT_FALSE(jit_may_miss_matches(u16(pattern))) << pattern;
    }
}

}  // namespace
}  // namespace xlt::regex::pcre
