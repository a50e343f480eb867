// Generation that runs its expression before handing it over: on the sample, at the
// sample's place in the source, and over the source's records (the regions with the
// sample's skeleton). While a candidate fails, the next, tighter one is built from the
// sample's skeleton; the rules' own expression stays the result whenever it passes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "generator/target_list.h"
#include "text/text.h"

namespace xlt::regex {
class RunBudget;
}

namespace xlt::generator {

// The match page's options, as ticked when the checks run (the window's start state here).
// The sample's check runs with them all; the source's checks list every match, as with
// "全局" ticked, since they look at every record of the page.
struct CheckOptions {
    bool case_sensitive = false;
    bool multiline = false;
    bool global_search = true;
    // All the checks of one generation share one run budget of this many seconds (0 for
    // none); once it is spent the checks still to come fail and the best candidate so far
    // stands.
    double time_limit_seconds = 5.0;
};

struct CheckOutcome {
    bool ran = false;
    bool passed = false;
};

struct CheckedGeneration {
    Text expression;
    Text status;  // for the status bar's message part (GBK)
    // The expression is of no use: a target is not in the sample or its kind does not fit
    // it, the expression does not compile, or it does not find the sample's own targets.
    // The status then says why, never "生成成功".
    bool failed = false;
    CheckOutcome sample;           // (a) the sample's own targets
    CheckOutcome source_place;     // (b) where the source holds the sample
    CheckOutcome records;          // (c) every record of the source, nothing else
    bool records_skipped = false;  // the record search gave up: too much work
    std::size_t records_found = 0;
    std::size_t records_matched = 0;
    std::size_t records_stray = 0;  // matches that are no record, or a second in one
    // Elements with the sample's tags in its order, but other attributes, that are no
    // record: not taken, and the status says so.
    std::size_t records_near = 0;
    bool tightened = false;          // the result is not the rules' expression
    bool checks_timed_out = false;   // the deadline came before the checks could finish
    std::vector<std::string> steps;  // each candidate tried and what became of it (ASCII)
};

// `source` is the text of the source box (empty: only the sample is checked).
CheckedGeneration generate_checked(std::string_view sample, const std::vector<TargetEntry>& rows,
                                   bool submatch_mode, std::string_view source,
                                   const CheckOptions& options);
// The same under a budget the caller holds, so that another thread can cancel it; the
// options' time limit is not read. A cancelled generation returns soon, its result
// unfinished.
CheckedGeneration generate_checked(std::string_view sample, const std::vector<TargetEntry>& rows,
                                   bool submatch_mode, std::string_view source,
                                   const CheckOptions& options, const regex::RunBudget& budget);

}  // namespace xlt::generator
