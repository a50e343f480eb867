// The tables behind the GBK conversions (gbk_convert.h): the system converter's own
// mapping of code page 936, written out at build time by make_gbk_tables.cpp so that
// converting never goes through the converter itself.
#pragma once

#include <cstddef>
#include <cstdint>

namespace xlt::text::gbk_tables {

// The unit each two-byte character decodes to, at (lead - 0x81) * 256 + second byte for a
// lead byte 0x81-0xFE; 0 where the second byte can't follow a lead byte (text.h).
inline constexpr std::size_t kPairCount = 126 * 256;
extern const char16_t kPairUnits[kPairCount];

// The GBK bytes of each UTF-16 unit: lead << 8 | trail for a two-byte character, the byte
// itself for a one-byte one, 0 where the code page lacks the character (U+0000, which is
// the byte 0, and the surrogates included).
extern const std::uint16_t kUnitBytes[0x10000];

// What the two bytes that are characters of their own above ASCII decode to.
extern const char16_t kByte80Unit;
extern const char16_t kByteFFUnit;

}  // namespace xlt::text::gbk_tables
