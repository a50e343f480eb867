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

}  // namespace
}  // namespace xlt
