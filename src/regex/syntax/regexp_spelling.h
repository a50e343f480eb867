// The translator's building blocks: character sets as sorted, merged lists of inclusive
// ranges, their spelling in PCRE2's syntax, and the pieces of its error messages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "regex/syntax/regexp_translate.h"

namespace xlt::regex::syntax::spelling {

// Sorts and merges overlapping or touching ranges.
void normalise(RangeList& ranges);
// Every UTF-16 unit that `ranges` leaves out.
RangeList complement(const RangeList& ranges);
RangeList intersect(const RangeList& a, const RangeList& b);

extern const RangeList kDigits;
extern const RangeList kWord;
extern const RangeList kSpace;  // TAB LF VT FF CR and space

void append_hex(std::u16string& out, char32_t c);
bool is_ascii_alnum(char32_t c);
// One unit as a PCRE2 literal: letters, digits and non-ASCII units as themselves, the
// rest as hexadecimal escapes so that nothing is taken for a metacharacter.
void append_unit(std::u16string& out, char32_t c);
void append_class(std::u16string& out, const RangeList& ranges);
// A resolved set as one PCRE2 atom.
void append_set(std::u16string& out, const RangeList& ranges);

// A back reference to the group written in the copies `slots` (PCRE2 numbers), in a
// group of its own: PCRE2 fails a back reference to an unset group that is quantified
// directly, where it should match the empty text. A group written more than once
// refers to the copy set last, which an "r" callout before each copy's reference picks
// (see regexp_translate.h): PCRE2 keeps what a copy captured in an earlier iteration of
// an enclosing repeat, so the highest copy set may be stale.
std::string back_reference_text(const std::vector<std::uint32_t>& slots);

// The value of a hexadecimal digit, or -1.
int hex_value(char16_t c);
bool is_letter(char16_t c);
bool is_digit(char16_t c);
bool is_octal(char16_t c);

// One unit as UTF-8, for messages (an unpaired surrogate shows as U+FFFD).
std::string utf8_of(char32_t unit);
// Why "(?" followed by `k` and `next` is not a group of this syntax.
std::string group_message(char16_t k, char16_t next);

}  // namespace xlt::regex::syntax::spelling
