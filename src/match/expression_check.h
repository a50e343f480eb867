// Where and why an expression is not valid, without running it: the window marks the
// place while the user types, and the companion reports it with a failed match.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "text/text.h"

namespace xlt::match {

struct SyntaxError {
    // In characters of the expression as the user wrote it (a Chinese character and
    // each of CR and LF count one), before "#引号" was replaced.
    std::size_t offset = 0;
    Text message;  // short, in Chinese (GBK)
};

// The expression as the component gets it (up to its first NUL, "#引号" replaced when
// asked), and where each of its units was written.
struct WrittenPattern {
    std::u16string units;
    std::u16string written;               // as the user wrote it
    std::vector<std::size_t> written_at;  // for each unit of `units`
    // Where unit `unit` (or the end) was written.
    std::size_t at(std::size_t unit) const {
        return unit < written_at.size() ? written_at[unit] : written.size();
    }
};
WrittenPattern written_pattern(const Text& pattern, bool quote_substitution);
// Its units alone: the pattern RegexObject and the companion's replace give the component.
std::u16string pattern_as_read(const Text& pattern, bool quote_substitution);

// Nullopt when the expression compiles; options as for RegexObject::create. An expression
// that translates but that the engine refuses (too long) is at fault at offset 0.
std::optional<SyntaxError> syntax_error(const Text& pattern, bool case_sensitive, bool multiline,
                                        bool quote_substitution);

// The expression's capturing groups, known without a match; nullopt when it does not
// translate.
std::optional<std::size_t> group_count(const Text& pattern, bool case_sensitive, bool multiline,
                                       bool quote_substitution);

}  // namespace xlt::match
