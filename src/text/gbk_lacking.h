// The characters that GBK lacks: encoding to GBK writes a "?" for each (gbk_convert.h),
// which a program then reads as a question mark, in an expression a quantifier. The
// window marks them and says how many a loaded text held.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace xlt::text {

// Whether encoding the code point to GBK gives a character of its own (not the "?" that
// stands for a missing one). "?" itself is in GBK; a surrogate and anything above the
// BMP are not.
bool in_gbk(char32_t code_point);

struct LackingChar {
    std::size_t index = 0;    // the "?" it becomes: its place in characters of the GBK text
    char32_t code_point = 0;  // U+FFFD for a malformed stretch of UTF-8 or a lone surrogate
    bool operator==(const LackingChar&) const = default;
};

// Every character of the text that becomes "?" in GBK, in order. A surrogate pair is one
// character, as it is one "?".
std::vector<LackingChar> lacking_in_gbk(std::u16string_view units);
// The same for UTF-8, read as utf8_to_gbk reads it.
std::vector<LackingChar> lacking_in_gbk_utf8(std::string_view utf8);

}  // namespace xlt::text
