// GBK to UTF-16 and back for the match engine: codepage::to_utf16 / from_utf16 for code
// page 936, and the table of every two-byte character (text/gbk_convert.h).
#pragma once

#include <string>
#include <string_view>

namespace xlt::gbk {

// `buffer` lends its capacity: decoding into memory that was used before is much
// cheaper than into fresh pages.
std::u16string decode(std::string_view bytes, std::u16string buffer = {});
std::string encode(std::u16string_view units);

// Every two-byte character of the code page, for decoding and for matching GBK text
// without decoding it: the entry at pair_index(lead, trail), for a lead and a trail byte as
// text.h defines them, is the unit that the pair decodes to, and 0 where the pair is not one
// character.
constexpr std::size_t kPairCount = 126 * 256;
inline std::size_t pair_index(unsigned char lead, unsigned char trail) {
    return static_cast<std::size_t>(lead - 0x81) * 256 + trail;
}
const char16_t* pair_units();

}  // namespace xlt::gbk
