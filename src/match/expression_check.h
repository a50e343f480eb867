// Where and why an expression is not valid, without running it: the window marks the
// place while the user types, and the companion reports it with a failed match.
#pragma once

#include <cstddef>
#include <optional>

#include "platform/text.h"

namespace xlt::match {

struct SyntaxError {
    // In characters of the expression as the user wrote it (a Chinese character and
    // each of CR and LF count one), before "#引号" was replaced.
    std::size_t offset = 0;
    Text message;  // short, in Chinese (GBK)
};

// Nullopt when the expression translates; options as for RegexObject::create.
std::optional<SyntaxError> syntax_error(const Text& pattern, bool case_sensitive, bool multiline,
                                        bool quote_substitution);

}  // namespace xlt::match
