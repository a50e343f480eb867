#include "generator/literal.h"

#include <gtest/gtest.h>

#include "match/regex_object.h"
#include "support/printing.h"

namespace xlt::generator {
namespace {

// How many characters a match of the whole text spans (a match's place counts characters).
std::size_t characters(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += text::char_length(text, pos)) {
        ++n;
    }
    return n;
}

// Written as a literal, a text must compile and match exactly itself, whatever its bytes:
// a lead byte with no trail byte must not pair with the backslash or the byte written
// after it, and a valid pair whose trail byte looks like a special character stays whole.
TEST(Literal, CompilesAndMatchesExactlyItsOwnText) {
    const std::vector<std::string> texts = {
        "a\x81(b",          // lone lead byte before an escaped parenthesis
        "x\xFE.y",          // ... before an escaped dot
        "ab\x81",           // ... at the end
        "\x81\x7F|",        // ... before a byte that is no trail byte
        "\x81\r\n",         // ... before a line break
        "\x81\x81\x81",     // a pair, then a lone lead byte
        "\x81\x41z",        // a lead byte before a letter ("A") is a pair
        "\x81\x5C(",        // a pair whose trail byte is a backslash
        "\xB0[]",           // ... an opening bracket
        "\xB0|+",           // ... a vertical bar
        "\xFF(\x80)",       // bytes that are no lead byte
        "1.5*(2+3)?{4}^$",  // special characters
        "tab\there\r\n",    // control characters
    };
    for (const LiteralStyle style : {LiteralStyle::rules, LiteralStyle::exact}) {
        for (const std::string& text : texts) {
            Text pattern;
            append_literal(pattern, text, style);
            SCOPED_TRACE(test::escaped(text) + " as " + test::escaped(pattern) +
                         (style == LiteralStyle::exact ? " (exact)" : " (rules)"));
            match::RegexObject regex;
            EXPECT_TRUE(regex.create(pattern, text, true, false, false));
            EXPECT_EQ(regex.match_count(), 1);
            EXPECT_EQ(regex.match_place(1), std::make_pair(std::size_t{0}, characters(text)));
        }
    }
}

}  // namespace
}  // namespace xlt::generator
