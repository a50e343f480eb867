// Finding the characters GBK lacks, checked against what the encoder really writes.
#include "text/gbk_lacking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/gbk_convert.h"
#include "text/text.h"

namespace xlt::text {
namespace {

// One case: the UTF-8 input, and for each character expected to be missing from GBK its character
// index and code point, with name shown through SCOPED_TRACE.
struct LackingCase {
    const char* name;
    std::string utf8;
    std::vector<LackingChar> lacking;
};

// Indexes count characters, not bytes: in "a😀b¥" the emoji is character 1 and ¥ character 3.
TEST(GbkLackingTest, FindsEveryCharacterThatBecomesAQuestionMark) {
    const std::vector<LackingCase> cases = {
        {"empty", "", {}},
        {"ascii, a real question mark included", "a?b\r\n", {}},
        {"chinese and full-width", "中文，。（）", {}},
        {"euro sign, which GBK has", "€", {}},
        {"yen sign", "¥100", {{0, U'¥'}}},
        {"won sign after Chinese", "韩元₩200", {{2, U'₩'}}},
        {"emoji is one character", "a😀b¥", {{1, U'😀'}, {3, U'¥'}}},
        {"character outside the BMP", "𠮷野家", {{0, U'𠮷'}}},
        {"line breaks count as characters", "\r\n¥", {{2, U'¥'}}},
        {"malformed UTF-8", std::string("a\xE4\xB8") + "b", {{1, 0xFFFD}}},
    };
    for (const LackingCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<LackingChar> found = lacking_in_gbk_utf8(c.utf8);
        EXPECT_EQ(found, c.lacking);
        // Each one is a "?" of the encoded text, at the character it names.
        const std::string gbk = utf8_to_gbk(c.utf8);
        // Byte offset where each GBK character starts, stepped by char_length so a pair is one
        // entry; for "韩元₩200" this gives {0, 2, 4, 5, 6, 7}, so index 2 points at byte 4.
        std::vector<std::size_t> starts;
        for (std::size_t pos = 0; pos < gbk.size(); pos += char_length(gbk, pos)) {
            starts.push_back(pos);
        }
        for (const LackingChar& l : found) {
            // Asserted first so an index past the end never reads outside starts.
            ASSERT_LT(l.index, starts.size());
            EXPECT_EQ(gbk[starts[l.index]], '?');
        }
    }
}

// A lone high and a lone low surrogate are each reported as U+FFFD at its unit index.
TEST(GbkLackingTest, LoneSurrogatesAreLacking) {
    const std::u16string units = {u'a', char16_t(0xD800), u'b', char16_t(0xDC00)};
    const std::vector<LackingChar> expected = {{1, 0xFFFD}, {3, 0xFFFD}};
    EXPECT_EQ(lacking_in_gbk(units), expected);
    EXPECT_EQ(utf16_to_gbk(units), "a?b?");
}

}  // namespace
}  // namespace xlt::text
