#include "generator/checked_checks.h"

#include <algorithm>
#include <chrono>

#include "match/regex_object.h"
#include "regex/regex_budget.h"
#include "regex/regexp.h"

namespace xlt::generator {
namespace {

// The checks read the engine only through these two: a candidate's run over the sample
// or the page (the one place where their budget applies), then its matches and groups as
// places in the text it ran over. False when the pattern is not valid or the budget is
// spent.
bool run_over(match::RegexObject& regex, const Text& pattern, const Text& text, bool case_sensitive,
              bool multiline, bool global_search, const regex::RunBudget& budget) {
    return regex.create(pattern, text, case_sensitive, multiline, global_search, false, budget);
}

// Every match and group of a run, as bytes of the text it ran over, read in one pass.
class RunPlaces {
public:
    explicit RunPlaces(const match::RegexObject& regex)
        : spans_(regex.byte_spans()),
          stride_(static_cast<std::size_t>(regex.sub_match_count()) + 1) {
        matches_.reserve(spans_.size() / stride_);
        for (std::size_t at = 0; at < spans_.size(); at += stride_) {
            matches_.push_back({spans_[at].offset, spans_[at].offset + spans_[at].length});
        }
    }

    // In order, as the run found them.
    const std::vector<Span>& matches() const { return matches_; }

    // Whether group `group` (from 1) of match `match` (from 0) holds `expected` in `text`
    // (a group that took no part, or that the pattern does not have, holds the empty text).
    bool group_holds(std::string_view text, std::size_t match, std::size_t group,
                     std::string_view expected) const {
        if (group >= stride_) {
            return expected.empty();
        }
        const regex::Span& span = spans_[match * stride_ + group];
        if (span.offset == match::RegexObject::kNoPlace) {
            return expected.empty();
        }
        return text.substr(span.offset, span.length) == expected;
    }

private:
    std::vector<regex::Span> spans_;
    std::size_t stride_;
    std::vector<Span> matches_;
};

}  // namespace

CandidateChecker::CandidateChecker(std::string_view sample, const std::vector<Target>& targets,
                                   bool submatch_mode, std::string_view source,
                                   const std::vector<std::size_t>& occurrences,
                                   const std::vector<Record>& records, std::size_t other_records,
                                   const CheckOptions& options, const regex::RunBudget& budget)
    : sample_(sample),
      targets_(targets),
      submatch_(submatch_mode),
      source_(source),
      occurrences_(occurrences),
      records_(records),
      other_records_(other_records),
      options_(options),
      budget_(budget),
      sample_text_(sample),
      source_text_(occurrences.empty() && other_records == 0 ? std::string_view() : source) {}

bool CandidateChecker::check_sample(match::RegexObject& regex, const Text& expression) const {
    // The sample is checked even when the page's work has spent the deadline, for a moment
    // of its own: an expression is never handed over unchecked on its own sample, and a
    // huge page must not make every candidate fail there. A cancel still ends it.
    const bool deadline_passed = !budget_.cancel_requested() && budget_.spent() &&
                                 budget_.stop_reason() == regex::RunError::timeout;
    const regex::RunBudget moment(std::chrono::milliseconds(250));
    if (!run_over(regex, expression, sample_text_, options_.case_sensitive, options_.multiline,
                  options_.global_search, deadline_passed ? moment : budget_)) {
        return false;
    }
    if (targets_.empty()) {
        return regex.match_count() > 0;  // no targets: the expression finds its sample
    }
    const RunPlaces places(regex);
    if (!submatch_) {
        for (const Span& span : places.matches()) {
            if (span.start <= targets_.front().start && span.end >= targets_.back().end) {
                return true;
            }
        }
        return false;
    }
    if (static_cast<std::size_t>(regex.sub_match_count()) != targets_.size()) {
        return false;
    }
    for (std::size_t i = 0; i < places.matches().size(); ++i) {
        bool all = true;
        for (std::size_t t = 0; t < targets_.size() && all; ++t) {
            all = places.group_holds(sample_, i, t + 1, target_text(t));
        }
        if (all) {
            return true;
        }
    }
    return false;
}

Verdict CandidateChecker::check(const Text& expression) const {
    Verdict verdict;
    match::RegexObject regex;
    verdict.a.ran = true;
    verdict.a.passed = check_sample(regex, expression);
    if (!verdict.a.passed) {
        verdict.sample_error = regex.error();
    }
    if (!verdict.a.passed || (occurrences_.empty() && other_records_ == 0)) {
        return verdict;
    }
    // One run over the whole source serves both source checks; it lists every match, as
    // the records are every record of the page.
    if (!run_over(regex, expression, source_text_, options_.case_sensitive, options_.multiline,
                  true, budget_)) {
        verdict.b.ran = !occurrences_.empty();
        verdict.c.ran = other_records_ > 0;
        return verdict;
    }
    const RunPlaces places(regex);
    const std::vector<Span>& spans = places.matches();
    if (!occurrences_.empty()) {
        verdict.b.ran = true;
        verdict.b.passed = true;
        for (const std::size_t at : occurrences_) {
            auto match = std::partition_point(spans.begin(), spans.end(),
                                              [&](const Span& s) { return s.start < at; });
            bool ok = match != spans.end() && match->start == at;
            if (ok && !submatch_) {
                ok = targets_.empty() || (match->end >= at + targets_.back().end);
            } else if (ok) {
                const auto i = static_cast<std::size_t>(match - spans.begin());
                for (std::size_t t = 0; t < targets_.size() && ok; ++t) {
                    ok = places.group_holds(source_, i, t + 1, target_text(t));
                }
            }
            if (!ok) {
                verdict.b.passed = false;
                break;
            }
        }
    }
    if (other_records_ > 0) {
        verdict.c.ran = true;
        std::size_t r = 0;
        std::vector<bool> taken(records_.size(), false);
        for (const Span& span : spans) {
            // Extents of neighbours may overlap (the blanks between them): the record is the
            // first whose core does not end before the match starts.
            while (r < records_.size() && records_[r].core_end <= span.start) {
                ++r;
            }
            const bool inside = r < records_.size() && records_[r].extent_start <= span.start &&
                                span.end <= records_[r].extent_end &&
                                span.start < records_[r].core_end &&
                                records_[r].core_start < std::max(span.end, span.start + 1);
            if (inside && !taken[r]) {
                taken[r] = true;
                ++verdict.matched;
            } else {
                ++verdict.stray;
            }
        }
        verdict.c.passed = verdict.stray == 0 && verdict.matched == records_.size();
    }
    return verdict;
}

// Whether the target's text is one its kind can match (an unknown kind matches nothing
// and is left to the rules' own treatment).
bool kind_fits(const TargetEntry& row) {
    const Text fragment = checked_fragment(row);
    if (fragment.empty() || fragment == ".*?") {
        return true;
    }
    match::RegexObject regex;
    const regex::RunBudget budget(std::chrono::seconds(1));  // a kind's fragment over one target
    return run_over(regex, "^(?:" + fragment + ")$", row.text, true, false, false, budget) &&
           regex.match_count() == 1;
}

}  // namespace xlt::generator
