// Text: the byte string every part of the program passes around, in code page 936
// (GBK). A character is a lead byte 0x81-0xFE together with a trail byte 0x40-0x7E or
// 0x80-0xFE after it, or else one byte: the characters the decoder sees, so that what
// escaping and cutting take as one character is what the match engine reads as one.
// Scans below never look for a match at a second byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace xlt::text {

using Text = std::string;        // GBK bytes
using ByteString = std::string;  // counted bytes; may hold NUL bytes

// The byte ranges of a two-byte character. Every lead and trail pair in them is one
// character of the code page; any other byte (0x80, 0xFF, a lead byte before a byte
// that can't follow it) is a character of its own.
inline constexpr unsigned char kLeadFirst = 0x81;
inline constexpr unsigned char kLeadLast = 0xFE;
inline constexpr unsigned char kTrailFirst = 0x40;
inline constexpr unsigned char kTrailLast = 0xFE;
inline constexpr unsigned char kTrailGap = 0x7F;  // the one byte inside the range that isn't one

inline bool is_lead_byte(unsigned char b) {
    return b >= kLeadFirst && b <= kLeadLast;
}
inline bool is_trail_byte(unsigned char b) {
    return b >= kTrailFirst && b <= kTrailLast && b != kTrailGap;
}

// Length in bytes of the character that starts at `pos` (1 or 2).
inline std::size_t char_length(std::string_view text, std::size_t pos) {
    return pos + 1 < text.size() && is_lead_byte(static_cast<unsigned char>(text[pos])) &&
                   is_trail_byte(static_cast<unsigned char>(text[pos + 1]))
               ? 2
               : 1;
}

// Every occurrence of `from` replaced by `to`, scanning character by character from the
// start; occurrences never overlap and inserted text is not scanned again. An empty
// `from` replaces nothing.
Text replace_all(std::string_view text, std::string_view from, std::string_view to);

// Position of the first occurrence of `needle` that starts at a character boundary at or
// after `from` (itself a boundary), or npos.
std::size_t find_aligned(std::string_view text, std::string_view needle, std::size_t from = 0);

// Pieces between separators: every occurrence ends a piece (so empty pieces before a
// leading separator and between adjacent ones count); the rest after the last separator
// is a piece only when it is not empty. The empty text gives no pieces.
std::vector<Text> split_text(std::string_view text, std::string_view separator);

// The bytes of a file read as text: up to, not including, the first NUL or 0x1A byte
// that starts a character, where (unlike char_length) any byte of 0x80 or above takes
// the next byte with it. A lead byte directly followed by NUL is dropped with the rest.
Text text_from_file_bytes(std::string_view bytes);
// Its length: what a caller holding the bytes keeps of them.
std::size_t file_text_size(std::string_view bytes);

// The bytes before the first NUL: where a Text ends when it is read as one.
std::string_view before_nul(std::string_view bytes);

// The number of characters of a text (a lead byte with its second byte counts once).
std::size_t character_count(std::string_view text);

}  // namespace xlt::text

// The vocabulary type of every layer, named without its folder.
namespace xlt {
using text::ByteString;
using text::Text;
}  // namespace xlt
