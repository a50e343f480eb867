#include "text/codepage.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <cstdio>
#include <string>

#include "text/gbk_convert.h"

namespace xlt::text {
namespace {

TEST(CodepageTest, RoundTripsGbkAndUtf8) {
    const std::string gbk = "\xD6\xD0\xCE\xC4 abc\r\n\xA3\xBA";  // 中文 abc CR LF ：
    const std::string utf8 = "\xE4\xB8\xAD\xE6\x96\x87 abc\r\n\xEF\xBC\x9A";
    EXPECT_EQ(gbk_to_utf8(gbk), utf8);
    EXPECT_EQ(utf8_to_gbk(utf8), gbk);
    EXPECT_EQ(to_utf16(gbk, kGbk).size(), 9u);  // one unit per GBK character
}

TEST(CodepageTest, EuroSignIsByte80) {
    EXPECT_EQ(to_utf16("\x80", kGbk), u"\u20AC");
    EXPECT_EQ(from_utf16(u"\u20AC", kGbk), "\x80");
}

TEST(CodepageTest, MissingCharactersBecomeQuestionMarks) {
    EXPECT_EQ(utf8_to_gbk("a\xF0\x9F\x98\x80z"), "a?z");  // emoji
    EXPECT_EQ(utf8_to_gbk("a\xFFz"), "a?z");              // malformed UTF-8 -> U+FFFD -> ?
    EXPECT_EQ(from_utf16(std::u16string(1, u'\xD800'), kGbk), "?");
}

// The default-ignorable code points (soft hyphen, zero-width space, direction marks,
// variation selectors ...) that the code page lacks become "?" like any other missing
// character, through both encoders; the ones it has keep their bytes. Every such code
// point is checked, between two letters so that a dropped one shows.
TEST(CodepageTest, DefaultIgnorableCharactersAreNotDropped) {
    int missing = 0;
    std::string failures;
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
        if (!u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) {
            continue;
        }
        std::u16string units = u"a";
        if (c > 0xFFFF) {
            units += static_cast<char16_t>(0xD7C0 + (c >> 10));
            units += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
        } else {
            units += static_cast<char16_t>(c);
        }
        units += u"b";
        const std::string bytes = from_utf16(units, kGbk);
        const std::string middle = bytes.size() >= 2 ? bytes.substr(1, bytes.size() - 2) : "";
        const bool kept = to_utf16(middle, kGbk) == units.substr(1, units.size() - 2);
        missing += middle == "?";
        if ((bytes.size() < 3 || bytes.front() != 'a' || bytes.back() != 'b' ||
             (middle != "?" && !kept) || text::utf16_to_gbk(units) != bytes) &&
            failures.size() < 300) {
            char hex[16];
            std::snprintf(hex, sizeof hex, " U+%04X", static_cast<unsigned>(c));
            failures += hex + std::string("->") + bytes;
        }
    }
    EXPECT_EQ(failures, "");
    EXPECT_GE(missing, 66);  // those the code page lacks in the BMP alone
    // As a page would hold them, in UTF-8.
    EXPECT_EQ(utf8_to_gbk("soft\u00ADhyphen"), "soft?hyphen");
    EXPECT_EQ(utf8_to_gbk("\u200B\u200C\u200D\u200E\u200F"), "?????");
    EXPECT_EQ(utf8_to_gbk("\u034F\u061C\u180B\u180F\uFEFF"), "?????");
}

TEST(CodepageTest, NulBytesAreConverted) {
    EXPECT_EQ(to_utf16(std::string("a\0b", 3), kGbk), std::u16string(u"a\0b", 3));
}

TEST(CodepageTest, WellFormedness) {
    EXPECT_TRUE(is_well_formed("\xE4\xB8\xAD", kUtf8));
    EXPECT_FALSE(is_well_formed("\xE4\xB8", kUtf8));
    EXPECT_FALSE(is_well_formed("\xED\xA0\x80", kUtf8));  // encoded surrogate
    EXPECT_TRUE(is_well_formed("\xD6\xD0", kGbk));
    EXPECT_FALSE(is_well_formed("\xD6", kGbk));
    EXPECT_TRUE(is_well_formed("", kGbk));
}

}  // namespace
}  // namespace xlt::text
