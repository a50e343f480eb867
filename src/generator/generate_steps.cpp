/*
 * Builds the text that stands for each target row's marker, and applies the closing rewrite once
 * the whole expression has been assembled from markers and pieces.
 */
#include "generator/generate_steps.h"

namespace xlt::generator {

Text marker_fragment(const TargetEntry& row, bool submatch_mode) {
    const Text fragment = fragment_for_attribute(row.attribute);
    return submatch_mode ? "(" + fragment + ")" : fragment;
}

Text finish_expression(Text expression) {
    const std::string_view text = expression;
    // "(\d)" ends in ")" and gains "$"; "[a-z])" and "\d{2})" keep their endings unchanged.
    if (text.ends_with(')') && !text.ends_with("])") && !text.ends_with("})")) {
        expression += '$';
    }
    return text::replace_all(expression, "\r\n", "\\s+");
}

}  // namespace xlt::generator
