// The checks of a checked generation: a candidate runs over the sample, where it must
// find the sample's targets, and over the source, where it must find the sample at each
// place the source holds it and take every record once and nothing else.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "generator/checked_candidates.h"
#include "generator/checked_generate.h"
#include "generator/record_skeleton.h"
#include "generator/target_list.h"
#include "regex/regex_budget.h"
#include "text/text.h"

namespace xlt::match {
class RegexObject;
}

namespace xlt::generator {

struct Verdict {
    CheckOutcome a, b, c;
    std::size_t matched = 0;  // records with their one match
    std::size_t stray = 0;    // matches outside the records, or a second in one
    regex::RunError sample_error = regex::RunError::none;  // why the run over the sample failed
    bool all() const { return a.passed && (!b.ran || b.passed) && (!c.ran || c.passed); }
    bool own_sample() const { return a.passed && (!b.ran || b.passed); }
};

// Runs the checks of one generation. Holds references to everything it is given but the
// sample and the source, which it copies once for all its runs; all its runs spend the
// one budget.
class CandidateChecker {
public:
    CandidateChecker(std::string_view sample, const std::vector<Target>& targets,
                     bool submatch_mode, std::string_view source,
                     const std::vector<std::size_t>& occurrences,
                     const std::vector<Record>& records, std::size_t other_records,
                     const CheckOptions& options, const regex::RunBudget& budget);

    Verdict check(const Text& expression) const;

private:
    bool check_sample(match::RegexObject& regex, const Text& expression) const;
    std::string_view target_text(std::size_t t) const {
        return sample_.substr(targets_[t].start, targets_[t].end - targets_[t].start);
    }

    std::string_view sample_;
    const std::vector<Target>& targets_;
    bool submatch_;
    std::string_view source_;
    const std::vector<std::size_t>& occurrences_;  // of the sample in the source
    const std::vector<Record>& records_;
    std::size_t other_records_;  // records that are not an occurrence of the sample
    const CheckOptions& options_;
    const regex::RunBudget& budget_;  // of every check of this generation together
    Text sample_text_;
    Text source_text_;  // empty when no check runs over the source
};

// Whether the target's text is one its kind can match (an unknown kind matches nothing
// and is left to the rules' own treatment).
bool kind_fits(const TargetEntry& row);

}  // namespace xlt::generator
