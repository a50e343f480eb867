#include "generator/checked_checks.h"

#include <algorithm>
#include <chrono>

#include "match/regex_object.h"
#include "regex/regex_budget.h"

namespace xlt::generator {
namespace {

// The checks read the engine only through these three: a candidate's run over the sample
// or the page (the one place where their budget applies), then its matches and groups as
// places in the text it ran over.
// The run copies the text for the engine. False when the pattern is not valid or the
// budget is spent.
bool run_over(match::RegexObject& regex, const Text& pattern, std::string_view text,
              bool case_sensitive, bool multiline, bool global_search,
              const regex::RunBudget& budget) {
    return regex.create(pattern, Text(text), case_sensitive, multiline, global_search, false,
                        budget);
}

// Every match, in order, as bytes of `text`. Each is found again by its text: with no
// anchors and no look-ahead, a match starts at the first place at or after the end of the
// previous one where its text stands (had the pattern matched earlier, the engine would
// have reported that place).
std::vector<Span> match_spans(const match::RegexObject& regex, std::string_view text) {
    std::vector<Span> spans;
    const std::int32_t count = regex.match_count();
    spans.reserve(static_cast<std::size_t>(count));
    std::size_t cursor = 0;
    for (std::int32_t i = 1; i <= count; ++i) {
        const Text found = regex.match_text(i);
        std::size_t at = find_aligned(text, found, cursor);
        if (at == Text::npos) {
            at = cursor;
        }
        spans.push_back({at, at + found.size()});
        cursor = at + found.size();
    }
    return spans;
}

// Whether group `group` (from 1) of match `match` (from 0) holds `expected`.
bool group_holds(const match::RegexObject& regex, std::string_view /*text*/, std::size_t match,
                 std::size_t group, std::string_view expected) {
    return regex.sub_match_text(static_cast<std::int32_t>(match + 1),
                                static_cast<std::int32_t>(group)) == expected;
}

}  // namespace

bool CandidateChecker::check_sample(match::RegexObject& regex, const Text& expression) const {
    if (!run_over(regex, expression, sample_, options_.case_sensitive, options_.multiline,
                  options_.global_search, budget_)) {
        return false;
    }
    if (targets_.empty()) {
        return regex.match_count() > 0;  // no targets: the expression finds its sample
    }
    if (!submatch_) {
        for (const Span& span : match_spans(regex, sample_)) {
            if (span.start <= targets_.front().start && span.end >= targets_.back().end) {
                return true;
            }
        }
        return false;
    }
    if (static_cast<std::size_t>(regex.sub_match_count()) != targets_.size()) {
        return false;
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(regex.match_count()); ++i) {
        bool all = true;
        for (std::size_t t = 0; t < targets_.size() && all; ++t) {
            all = group_holds(regex, sample_, i, t + 1, target_text(t));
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
    if (!verdict.a.passed || (occurrences_.empty() && other_records_ == 0)) {
        return verdict;
    }
    // One run over the whole source serves both source checks; it lists every match, as
    // the records are every record of the page.
    if (!run_over(regex, expression, source_, options_.case_sensitive, options_.multiline, true,
                  budget_)) {
        verdict.b.ran = !occurrences_.empty();
        verdict.c.ran = other_records_ > 0;
        return verdict;
    }
    const std::vector<Span> spans = match_spans(regex, source_);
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
                    ok = group_holds(regex, source_, i, t + 1, target_text(t));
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
    const Text fragment = fragment_for_attribute(row.attribute);
    if (fragment.empty() || fragment == ".*?") {
        return true;
    }
    match::RegexObject regex;
    const regex::RunBudget budget(std::chrono::seconds(1));  // a kind's fragment over one target
    return run_over(regex, "^(?:" + fragment + ")$", row.text, true, false, false, budget) &&
           regex.match_count() == 1;
}

}  // namespace xlt::generator
