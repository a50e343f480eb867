// Conversions between GBK (code page 936 as the system has it), UTF-8 and UTF-16, with
// the results of the system's code-page converters, at memory speed: runs of ASCII are
// copied sixteen bytes at a time, every other character is one table lookup
// (gbk_tables.h).
//
// - GBK is decoded character by character as text.h cuts it: a lead byte with a byte that
//   can follow it is one character; a lead byte without one (before another byte or at
//   the end) decodes to U+FFFD and the next byte starts a character of its own. 0x80 is
//   the euro sign and 0xFF a private-use character.
// - Encoding to GBK writes "?" for each character the code page lacks (a default-ignorable
//   one too, rather than dropping it), for a lone surrogate and for each malformed
//   stretch of UTF-8.
// - Malformed UTF-8 decodes to one U+FFFD for each maximal part of a sequence that could
//   have begun a character (as the Unicode standard recommends): "E4 B8 41" is U+FFFD "A",
//   an encoded surrogate "ED A0 80" three U+FFFD.
// - Encoding to UTF-8 writes "?" for a lone surrogate.
// Every input is converted whole, NUL bytes included.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace xlt::text {

std::string utf8_to_gbk(std::string_view utf8);
// The UTF-8 of `bytes` after its first `skip` bytes (a byte-order mark, say), converted
// to GBK in place of the whole string: a page converts without a second buffer.
void utf8_to_gbk_in_place(std::string& bytes, std::size_t skip = 0);
std::string gbk_to_utf8(std::string_view gbk);
// The same, appended to `out`, which keeps its capacity (for many short texts into one
// buffer).
void append_gbk_as_utf8(std::string& out, std::string_view gbk);

// `buffer` lends its capacity: decoding into memory that was used before is much cheaper
// than into fresh pages.
std::u16string gbk_to_utf16(std::string_view gbk, std::u16string buffer = {});
std::string utf16_to_gbk(std::u16string_view units);
// The same, appended to `out`, which keeps its capacity.
void append_utf16_as_gbk(std::string& out, std::u16string_view units);

std::u16string utf8_to_utf16(std::string_view utf8);
std::string utf16_to_utf8(std::u16string_view units);

// UTF-8 without a malformed sequence (an encoded surrogate is one); GBK where every lead
// byte has a byte after it that can follow it.
bool is_well_formed_utf8(std::string_view bytes);
bool is_well_formed_gbk(std::string_view bytes);

// A character of a UTF-8 or UTF-16 text that encoding to GBK writes as "?": one the code
// page lacks (U+00A5, U+20A9, emoji, every character beyond the BMP), a malformed stretch
// of UTF-8 or a lone surrogate.
struct NotInGbk {
    std::size_t offset;     // where it starts, in the input's units (UTF-8 bytes, UTF-16 units)
    std::size_t length;     // in the same units
    std::size_t character;  // characters before it: its place in the GBK text (and in that
                            // text's UTF-16 form, since each GBK character is one unit)
    char32_t code_point;    // U+FFFD for a malformed stretch or a lone surrogate
};
// Every such character, in order; none for a text that converts whole.
std::vector<NotInGbk> chars_not_in_gbk(std::string_view utf8);
std::vector<NotInGbk> chars_not_in_gbk(std::u16string_view utf16);

// Every two-byte character of the code page, for decoding and for matching GBK text
// without decoding it: the entry at gbk_pair_index(lead, trail), for a lead and a trail
// byte as text.h defines them, is the unit that the pair decodes to, and 0 where the pair
// is not one character.
inline constexpr std::size_t kGbkPairCount = 126 * 256;
inline std::size_t gbk_pair_index(unsigned char lead, unsigned char trail) {
    return static_cast<std::size_t>(lead - 0x81) * 256 + trail;
}
const char16_t* gbk_pair_units();

}  // namespace xlt::text
