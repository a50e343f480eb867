// The match engine's GBK codec must give exactly what ICU's converter for code page 936
// gives, the reference that the table-driven conversions replace.
#include "text/gbk_convert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/conversion_reference.h"

namespace xlt {
namespace {

const std::string kLongAscii = "<tr class=\"row\"><td>0123456789</td></tr>\n";  // > 16 bytes

TEST(RegExpGbkUnitsTest, DecodeMatchesTheConverter) {
    const std::vector<std::string> cases = {
        "",
        kLongAscii,
        kLongAscii + "\xD6\xD0\xCE\xC4" + kLongAscii + "\xA3\xAC",  // 中文 and a full-width comma
        "\x80",                                                     // the euro byte
        "a\x80"
        "b",
        kLongAscii + "\xD6",  // lead byte at the end
        "\x81\x30"
        "abc",  // lead byte, ASCII after it
        "\xFF\xFF",
        std::string("\xD6\0x", 3),
        "\xA1\xA4\xA1\xAA\xA8\xA6",  // ・ ― é
        "\xAA\xA1\xFE\xFE",          // user-defined area
        // Short ASCII runs between characters inside one sixteen-byte chunk, and the
        // euro byte in the middle of one.
        "<td>\xD6\xD0</td><td>\xCE\xC4"
        "a\xA3\xAC</td>" +
            kLongAscii,
        "0123456789\x80" + kLongAscii,
    };
    std::u16string buffer(100, u'x');
    for (const std::string& bytes : cases) {
        const std::u16string expected = icu_reference::gbk_to_utf16(bytes);
        EXPECT_EQ(text::gbk_to_utf16(bytes), expected) << ::testing::PrintToString(bytes);
        EXPECT_EQ(text::gbk_to_utf16(bytes, buffer), expected) << ::testing::PrintToString(bytes);
    }
}

TEST(RegExpGbkUnitsTest, EncodeMatchesTheConverter) {
    const std::vector<std::u16string> cases = {
        u"",
        u"<tr class=\"row\"><td>0123456789</td></tr>\n<td>",
        u"中文，abc价格12元" + std::u16string(40, u'a') + u"尾",
        u"\u20AC",        // euro: one byte
        u"\u0E01x",       // Thai: missing from GBK
        u"a\U0001F600b",  // a surrogate pair: one character
        u"a\xD800"
        u"b",  // a lone surrogate
        u"\uFFFD\u00E9\u00B7",
    };
    for (const std::u16string& units : cases) {
        EXPECT_EQ(text::utf16_to_gbk(units), icu_reference::utf16_to_gbk(units))
            << icu_reference::utf16_to_utf8(units);
    }
}

}  // namespace
}  // namespace xlt
