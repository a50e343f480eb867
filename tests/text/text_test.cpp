#include "text/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/codepage.h"

namespace xlt {
namespace {

// "中" is D6 D0 and "文" is CE C4 in GBK. Characters whose second byte is ASCII are
// what makes character alignment matter: AB 5C ends in a backslash, 81 41 in "A".
const std::string kBackslashTrail = "\xAB\x5C";  // second byte is "\"
const std::string kLetterTrail = "\x81\x41";     // second byte is "A"

struct ReplaceCase {
    std::string text, from, to, expected;
};

TEST(TextTest, ReplaceAllIsCharacterAligned) {
    const std::vector<ReplaceCase> cases = {
        {"abcabc", "b", "X", "aXcaXc"},
        {"aaa", "aa", "b", "ba"},      // no overlap
        {"aaa", "a", "aa", "aaaaaa"},  // inserted text not rescanned
        {"abc", "", "X", "abc"},       // empty search text replaces nothing
        {"", "a", "b", ""},
        {kBackslashTrail + "\\", "\\", "/", kBackslashTrail + "/"},
        {kLetterTrail + "A", "A", "b", kLetterTrail + "b"},
        {"\xD6\xD0\xCE\xC4", "\xD0\xCE", "X", "\xD6\xD0\xCE\xC4"},  // straddles two chars
        {"\xD6\xD0\xCE\xC4", "\xCE\xC4", "X", "\xD6\xD0X"},
        {"x\xD6", "\xD6", "y", "xy"},  // lone lead byte at the end
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::replace_all(c.text, c.from, c.to), c.expected)
            << "text=" << c.text << " from=" << c.from;
    }
}

// Where a character starts is where the decoder starts one: a lead byte takes the byte
// after it only when that is a trail byte.
TEST(TextTest, CharactersAreTheOnesTheDecoderReads) {
    struct Case {
        std::string text;
        std::vector<std::size_t> lengths;  // of the characters from the start
    };
    const std::vector<Case> cases = {
        {"\xD6\xD0"
         "a",
         {2, 1}},
        {"\xFF(abc", {1, 1, 1, 1, 1}},  // 0xFF is never a lead byte
        {"\x81(", {1, 1}},              // 0x28 can't follow a lead byte
        {"\xD6(", {1, 1}},
        {"\x80\x41", {1, 1}},  // 0x80 is the euro sign, a character of its own
        {"\x81\x7F", {1, 1}},  // 0x7F is the one byte of 40-FE that is no trail byte
        {"\x81\x40\xFE\xFE", {2, 2}},
        {"\x81\x5C(", {2, 1}},  // a pair ending in a backslash
        {"\xB0\xFF", {1, 1}},
        {"\xB0", {1}},  // a lead byte at the end
        {std::string("\xB0\0", 2), {1, 1}},
    };
    for (const auto& c : cases) {
        std::vector<std::size_t> lengths;
        for (std::size_t pos = 0; pos < c.text.size(); pos += lengths.back()) {
            lengths.push_back(text::char_length(c.text, pos));
        }
        EXPECT_EQ(lengths, c.lengths) << "case " << &c - cases.data();
    }
    // Every byte pair against the converter: a pair is one character exactly when it
    // decodes to one unit. (A line feed after each pair keeps the pairs apart.)
    std::string wrong;
    for (unsigned first = 0; first <= 0xFF; ++first) {
        for (unsigned second = 0; second <= 0xFF; ++second) {
            if (second == '\n') {
                continue;
            }
            const std::string pair = {static_cast<char>(first), static_cast<char>(second)};
            const std::u16string units = text::to_utf16(pair + "\n", text::kGbk);
            const bool one_character = units.find(u'\n') == 1;
            if (one_character != (text::char_length(pair, 0) == 2) && wrong.size() < 200) {
                wrong += " " + std::to_string(first) + "," + std::to_string(second);
            }
        }
    }
    EXPECT_EQ(wrong, "");
}

struct SplitCase {
    std::string text, separator;
    std::vector<std::string> expected;
};

TEST(TextTest, SplitCountsEmptyPiecesButNotATrailingOne) {
    const std::vector<SplitCase> cases = {
        {"", ",", {}},
        {"a", ",", {"a"}},
        {"a,b", ",", {"a", "b"}},
        {"a,b,", ",", {"a", "b"}},
        {",a", ",", {"", "a"}},
        {"a,,b", ",", {"a", "", "b"}},
        {",", ",", {""}},
        {",,", ",", {"", ""}},
        {"a--b----c", "----", {"a--b", "c"}},
        {kLetterTrail + "A", "A", {kLetterTrail}},
        {kBackslashTrail + "\\x", "\\", {kBackslashTrail, "x"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::split_text(c.text, c.separator), c.expected) << "text=" << c.text;
    }
}

struct FileCase {
    std::string bytes, expected;
};

TEST(TextTest, FileBytesEndAtTheFirstNulOrEofMarkThatStartsACharacter) {
    const std::vector<FileCase> cases = {
        {"abc", "abc"},
        {std::string("ab\0cd", 5), "ab"},
        {"ab\x1A"
         "cd",
         "ab"},
        {"\xD6\x1A"
         "cd",
         "\xD6\x1A"
         "cd"},                             // 0x1A as a second byte does not end the text
        {std::string("a\xD6\0b", 4), "a"},  // a lead byte before NUL is dropped
        {"\xD6", "\xD6"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::text_from_file_bytes(c.bytes), c.expected);
    }
}

struct NotInGbkCase {
    std::u16string text;
    // For each character that becomes "?": UTF-16 offset, length, character index, code point.
    std::vector<std::vector<std::size_t>> expected;
    bool lone_surrogate = false;  // has no UTF-8 form to check too
};

// The characters GBK lacks, found in UTF-16 and in UTF-8 at the places the conversion
// writes "?" for them. "中" and "€" (0x80) are in GBK; "¥", "₩", "😀" and "𠮷" are not.
TEST(TextTest, CharactersNotInGbkAreTheOnesThatBecomeQuestionMarks) {
    const std::vector<NotInGbkCase> cases = {
        {u"", {}},
        {u"中文 abc?€", {}},
        {u"¥([\\d.,]+)", {{0, 1, 0, 0xA5}}},
        {u"a₩中😀b𠮷", {{1, 1, 1, 0x20A9}, {3, 2, 3, 0x1F600}, {6, 2, 5, 0x20BB7}}},
        {u"a\xD800"
         u"b",
         {{1, 1, 1, 0xFFFD}},
         true},
        {u"\xDC00\xD800", {{0, 1, 0, 0xFFFD}, {1, 1, 1, 0xFFFD}}, true},
    };
    for (const NotInGbkCase& c : cases) {
        const std::string utf8 = text::utf16_to_utf8(c.text);
        const std::u16string back = text::gbk_to_utf16(text::utf16_to_gbk(c.text));
        const std::vector<text::NotInGbk> in_units = text::chars_not_in_gbk(c.text);
        const std::vector<text::NotInGbk> in_bytes = text::chars_not_in_gbk(utf8);
        ASSERT_EQ(in_units.size(), c.expected.size()) << text::utf16_to_utf8(c.text);
        ASSERT_EQ(in_bytes.size(), c.lone_surrogate ? 0 : c.expected.size()) << utf8;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            const std::vector<std::size_t>& e = c.expected[i];
            EXPECT_EQ(in_units[i].offset, e[0]) << utf8 << " #" << i;
            EXPECT_EQ(in_units[i].length, e[1]) << utf8 << " #" << i;
            EXPECT_EQ(in_units[i].character, e[2]) << utf8 << " #" << i;
            EXPECT_EQ(in_units[i].code_point, e[3]) << utf8 << " #" << i;
            if (!c.lone_surrogate) {  // the same character at its place in UTF-8
                EXPECT_EQ(in_bytes[i].character, e[2]) << utf8 << " #" << i;
                EXPECT_EQ(in_bytes[i].code_point, e[3]) << utf8 << " #" << i;
                EXPECT_EQ(in_bytes[i].offset, text::utf16_to_utf8(c.text.substr(0, e[0])).size());
                EXPECT_EQ(in_bytes[i].length,
                          text::utf16_to_utf8(c.text.substr(e[0], e[1])).size());
            }
            ASSERT_LT(e[2], back.size());
            EXPECT_EQ(back[e[2]], u'?') << utf8 << " #" << i;
        }
    }
}

struct MalformedCase {
    std::string utf8;
    std::vector<std::size_t> offsets;  // of each stretch, in bytes; each is one character
};

// A malformed stretch of UTF-8 is one "?" of the GBK text, like a missing character.
TEST(TextTest, MalformedUtf8IsNotInGbk) {
    const std::vector<MalformedCase> cases = {
        {"j\xFF", {1}},
        {"\xE4\xB8"
         "A\xE4\xB8\xAD",
         {0}},                        // a cut "中", then a whole one
        {"\xED\xA0\x80", {0, 1, 2}},  // an encoded surrogate
    };
    for (const MalformedCase& c : cases) {
        const std::vector<text::NotInGbk> found = text::chars_not_in_gbk(c.utf8);
        const std::u16string back = text::gbk_to_utf16(text::utf8_to_gbk(c.utf8));
        ASSERT_EQ(found.size(), c.offsets.size()) << c.utf8;
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].offset, c.offsets[i]) << c.utf8;
            EXPECT_EQ(found[i].code_point, 0xFFFDu) << c.utf8;
            ASSERT_LT(found[i].character, back.size());
            EXPECT_EQ(back[found[i].character], u'?') << c.utf8;
        }
    }
}

}  // namespace
}  // namespace xlt
