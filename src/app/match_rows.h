// The rows of the result list, read from a run's matches as the list shows them: number,
// match text, then each group's text.
#pragma once

#include <cstdint>
#include <string>

#include "match/regex_object.h"
#include "ui/controls.h"

namespace xlt::app {

// The copy of the regex object shares the matches, so they outlive the run that made
// them, and the next run does not touch them.
class MatchRows : public ui::RowSource {
public:
    MatchRows(const match::RegexObject& regex, std::int32_t match_count)
        : regex_(regex), count_(match_count) {}

    int row_count() const override { return count_; }

    Text cell(int row, int column) const override {
        if (row < 0 || row >= count_ || column < 0) {
            return {};
        }
        if (column == 0) {
            return std::to_string(row + 1);
        }
        if (column == 1) {
            return regex_.match_text(row + 1);
        }
        return regex_.sub_match_text(row + 1, column - 1);
    }

private:
    const match::RegexObject regex_;
    const std::int32_t count_;
};

}  // namespace xlt::app
