// The expression explained in plain Chinese, one line per construct, from the
// translator's own reading of it: the window shows the line of the construct under the
// mouse, the companion prints them all as a tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "text/text.h"

namespace xlt::match {

struct ExplainedPart {
    // In characters of the expression as written (see SyntaxError::offset).
    std::size_t start = 0;
    std::size_t end = 0;
    std::uint32_t depth = 0;  // parts inside a group are one deeper
    Text line;                // "\d+ ：一个或多个数字（0-9）" (GBK)
};

// Empty when the expression is not valid.
std::vector<ExplainedPart> explain_expression(const Text& pattern, bool case_sensitive,
                                              bool multiline, bool quote_substitution);

// The line of the innermost part that holds character `offset`; empty when none does.
Text explanation_at(const std::vector<ExplainedPart>& parts, std::size_t offset);

}  // namespace xlt::match
