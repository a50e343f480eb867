// Literal text in a generated expression. Every step of generation writes the sample's
// text through here, so that the expression reads it back as the same characters the
// decoder reads in the text: a lead byte with no trail byte after it must not pair with
// the next byte of the expression (often the backslash of an escape).
#pragma once

#include <string_view>

#include "text/text.h"

namespace xlt::generator {

// What a lead byte that starts no character (one before a byte that can't follow it, or
// at the end) becomes in an expression: the character the decoder reads it as.
inline constexpr std::string_view kLoneLeadByte = "\\uFFFD";

// How literal text is written. The rules' expressions leave "." and control characters
// as they are, as they always have ("." then matches itself among others, and a CR LF is
// later written as "\s+"). A checked candidate must match exactly its own text and stay
// on one line: "." is escaped too, and CR, LF and tab are written as "\r", "\n" and "\t".
enum class LiteralStyle { rules, exact };

// Appends `text` to `out` as literal characters (characters as text.h cuts them): a
// backslash before each special character, and a lone lead byte as kLoneLeadByte.
void append_literal(Text& out, std::string_view text, LiteralStyle style);

// Appends the first character of `text` as one member of a bracket expression.
void append_class_member(Text& out, std::string_view text);

}  // namespace xlt::generator
