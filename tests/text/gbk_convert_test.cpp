// The table-driven conversions against ICU, the converter they replace: every code point,
// every GBK byte and pair, the malformed UTF-8 sequences by their first bytes, and random
// texts of the shapes that break converters (ASCII runs that end inside a vector block,
// malformed and truncated UTF-8, lone and truncated surrogate pairs, GBK lead bytes
// without their second byte).
#include "text/gbk_convert.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/conversion_reference.h"

namespace xlt::text {
namespace {

namespace icu = icu_reference;
using icu_reference::first_difference;
using icu_reference::hex;

std::u16string utf16_of(char32_t c) {
    if (c < 0x10000) {
        return std::u16string(1, static_cast<char16_t>(c));
    }
    return {static_cast<char16_t>(0xD7C0 + (c >> 10)), static_cast<char16_t>(0xDC00 | (c & 0x3FF))};
}

// Each code point between two letters, so that a dropped or doubled character shows:
// encoded from UTF-16 and from UTF-8 into GBK, and between UTF-16 and UTF-8; lone
// surrogates among them. Above the BMP, where every character is missing from GBK, a
// thousand code points go in one text.
TEST(GbkConvertTest, EveryCodePointAsIcu) {
    std::string failures;
    auto check = [&](char32_t first, const std::u16string& units) {
        const std::string utf8 = icu::utf16_to_utf8(units);
        const char* which = utf16_to_gbk(units) != icu::utf16_to_gbk(units)   ? "utf16_to_gbk"
                            : utf8_to_gbk(utf8) != icu::utf8_to_gbk(utf8)     ? "utf8_to_gbk"
                            : utf16_to_utf8(units) != utf8                    ? "utf16_to_utf8"
                            : utf8_to_utf16(utf8) != icu::utf8_to_utf16(utf8) ? "utf8_to_utf16"
                                                                              : nullptr;
        if (which && failures.size() < 1000) {
            char shown[32];
            std::snprintf(shown, sizeof shown, "U+%04X: ", static_cast<unsigned>(first));
            failures += shown + std::string(which) + "\n";
        }
    };
    for (char32_t c = 1; c <= 0xFFFF; ++c) {
        check(c, u"a" + utf16_of(c) + u"b");
    }
    for (char32_t c = 0x10000; c <= 0x10FFFF; c += 1024) {
        std::u16string units;
        for (char32_t k = c; k < c + 1024; ++k) {
            units += utf16_of(k) + u"x";
        }
        check(c, units);
    }
    EXPECT_EQ(failures, "");
}

// Every byte and pair of bytes, as GBK (alone and before a letter, where a lead byte's
// second byte decides), as UTF-8 and as one UTF-16 unit; a well-formed GBK text comes back
// from UTF-8 and UTF-16 unchanged.
TEST(GbkConvertTest, EveryGbkByteAndPairAsIcu) {
    std::string failures;
    for (unsigned first = 0; first <= 0xFF; ++first) {
        for (unsigned second = 0; second <= 0xFF; ++second) {
            const std::string pair{static_cast<char>(first), static_cast<char>(second)};
            std::string why = first_difference(pair);
            if (why.empty()) {
                why = first_difference(pair + "A");
            }
            if (why.empty() && second == 0) {
                why = first_difference(pair.substr(0, 1));
            }
            if (why.empty() && is_well_formed_gbk(pair) &&
                (utf8_to_gbk(gbk_to_utf8(pair)) != pair ||
                 utf16_to_gbk(gbk_to_utf16(pair)) != pair)) {
                why = "does not come back";
            }
            if (!why.empty() && failures.size() < 2000) {
                failures += hex(pair) + ": " + why + "\n";
            }
        }
    }
    EXPECT_EQ(failures, "");
}

// Malformed UTF-8 by its first bytes: every byte above ASCII followed by one or two of the
// bytes where a sequence's rules change, and every lead byte of a long sequence followed
// by three of them.
TEST(GbkConvertTest, MalformedUtf8AsIcu) {
    static const std::vector<unsigned char> edges = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90,
                                                     0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2,
                                                     0xE0, 0xED, 0xF0, 0xF4, 0xF5, 0xFF};
    std::string failures;
    auto check = [&](const std::string& bytes) {
        const std::string why = first_difference(bytes);
        if (!why.empty() && failures.size() < 2000) {
            failures += hex(bytes) + ": " + why + "\n";
        }
    };
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
        for (const unsigned char b : edges) {
            check({static_cast<char>(lead), static_cast<char>(b)});
            for (const unsigned char c : edges) {
                check({static_cast<char>(lead), static_cast<char>(b), static_cast<char>(c)});
            }
        }
    }
    for (const unsigned lead : {0xC2, 0xDF, 0xE0, 0xE1, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF4}) {
        for (const unsigned char b : edges) {
            for (const unsigned char c : edges) {
                for (const unsigned char d : edges) {
                    check({static_cast<char>(lead), static_cast<char>(b), static_cast<char>(c),
                           static_cast<char>(d)});
                }
            }
        }
    }
    EXPECT_EQ(failures, "");
}

// Random texts built from pieces, each shape aimed at one way a converter breaks: every
// conversion equal to ICU's, and GBK that is well formed comes back unchanged through
// UTF-8 and UTF-16.
TEST(GbkConvertTest, RandomTextsAsIcu) {
    using Piece = std::function<std::string(std::mt19937&)>;
    auto pick = [](std::mt19937& rng, std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
    };
    auto ascii_run = [&](std::mt19937& rng) {
        return std::string(pick(rng, 40), static_cast<char>('a' + pick(rng, 26)));
    };
    auto utf8_char = [&](std::mt19937& rng) {
        static const std::vector<std::string> chars = {"中",
                                                       "文",
                                                       "，",
                                                       "。",
                                                       "€",
                                                       "·",
                                                       "é",
                                                       "Ω",
                                                       "￥",
                                                       "\xEF\xBF\xBD",
                                                       "\xF0\x9F\x98\x80",
                                                       "\xE2\x80\x8B",
                                                       "\xC2\xAD",
                                                       "\xEE\x80\x80",
                                                       "\xEF\xA3\xB5",
                                                       "\xC2\x80"};
        return chars[pick(rng, chars.size())];
    };
    auto malformed = [&](std::mt19937& rng) {
        static const std::vector<std::string> bad = {"\x80",         "\xBF",
                                                     "\xC0\x80",     "\xC1",
                                                     "\xE4\xB8",     "\xE4",
                                                     "\xED\xA0\x80", "\xED\xBF\xBF",
                                                     "\xF0\x9F\x98", "\xF4\x90\x80\x80",
                                                     "\xF5",         "\xFF",
                                                     "\xE0\x80\x80", "\xF8\x88\x80\x80\x80"};
        return bad[pick(rng, bad.size())];
    };
    auto gbk_char = [&](std::mt19937& rng) {
        const auto lead = static_cast<char>(0x81 + pick(rng, 126));
        static const std::string seconds = std::string("\x00\x30\x40\x7E\x7F\x80\xA1\xFE\xFF", 9);
        const std::size_t k = pick(rng, 12);
        if (k < seconds.size()) {
            return std::string{lead, seconds[k]};
        }
        return k == 9 ? std::string(1, lead) : k == 10 ? std::string("\x80") : std::string("\xFF");
    };
    auto utf16le_unit = [&](std::mt19937& rng) {
        static const std::vector<char16_t> units = {0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xD83D,
                                                    0xDE00, 0x4E2D, 0x20AC, 0xF8F5, 0xFFFD,
                                                    0x0041, 0x0000, 0x00B7, 0xE000};
        const char16_t u = units[pick(rng, units.size())];
        return std::string{static_cast<char>(u >> 8), static_cast<char>(u & 0xFF)};
    };
    auto long_run = [&](std::mt19937& rng) {  // past the stretches the converter sizes for
        return std::string(4000 + pick(rng, 5000), pick(rng, 2) ? '\x80' : 'z');
    };
    const struct {
        const char* name;
        std::vector<Piece> pieces;
        std::size_t max_pieces;
        int texts;
    } shapes[] = {
        {"page of ASCII and Chinese", {ascii_run, utf8_char, utf8_char}, 60, 400},
        {"malformed and truncated UTF-8", {ascii_run, utf8_char, malformed}, 40, 400},
        {"GBK with broken lead bytes", {ascii_run, gbk_char, gbk_char}, 60, 400},
        {"surrogates as UTF-16 units", {utf16le_unit}, 40, 400},
        {"long runs", {long_run, utf8_char, gbk_char, malformed}, 6, 30},
    };
    std::mt19937 rng(17);
    for (const auto& shape : shapes) {
        for (int round = 0; round < shape.texts; ++round) {
            std::string text;
            const std::size_t count = pick(rng, shape.max_pieces + 1);
            for (std::size_t i = 0; i < count; ++i) {
                text += shape.pieces[pick(rng, shape.pieces.size())](rng);
            }
            const std::string why = first_difference(text);
            ASSERT_EQ(why, "") << shape.name << ": " << hex(text.substr(0, 400));
            // In place, from the start and after a mark to skip, as into a new string.
            const std::string gbk = utf8_to_gbk(text);
            std::string in_place = text;
            utf8_to_gbk_in_place(in_place);
            ASSERT_EQ(in_place, gbk) << shape.name << ": " << hex(text.substr(0, 400));
            in_place = "\xEF\xBB\xBF" + text;
            utf8_to_gbk_in_place(in_place, 3);
            ASSERT_EQ(in_place, gbk) << shape.name << ": " << hex(text.substr(0, 400));
            if (is_well_formed_gbk(text)) {
                ASSERT_EQ(utf8_to_gbk(gbk_to_utf8(text)), text) << shape.name;
                ASSERT_EQ(utf16_to_gbk(gbk_to_utf16(text)), text) << shape.name;
            }
        }
    }
}

// Many short texts appended to one buffer give what converting each alone gives (GBK to
// UTF-8, UTF-16 to GBK); a
// decoding buffer lent with more room than needed is cut to the result.
TEST(GbkConvertTest, AppendingAndLentBuffers) {
    const std::vector<std::string> pieces = {
        "", "abc", "\xD6\xD0\xCE\xC4", "\x80\xFF\x81", std::string(5000, '\x80'), "x"};
    std::string appended = "{";
    std::string expected = "{";
    for (const std::string& piece : pieces) {
        append_gbk_as_utf8(appended, piece);
        expected += icu::gbk_to_utf8(piece);
    }
    EXPECT_EQ(appended, expected);
    std::string units_appended = "{";
    std::string units_expected = "{";
    for (const std::u16string& units :
         {std::u16string(), std::u16string(u"abc"), std::u16string(u"中文"),
          std::u16string(u"\xD800x\x20AC"), std::u16string(3000, u'中'), std::u16string(u"z")}) {
        append_utf16_as_gbk(units_appended, units);
        units_expected += utf16_to_gbk(units);
    }
    EXPECT_EQ(units_appended, units_expected);
    EXPECT_EQ(gbk_to_utf16("\xD6\xD0z", std::u16string(100, u'x')), u"中z");
}

}  // namespace
}  // namespace xlt::text
