// The searches of a whole run of the direct matcher, over a text whose lead bytes are
// mapped: on the calling thread alone, or shared with a helper thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "regex/direct/program.h"
#include "regex/regex_budget.h"

namespace xlt::regex::direct {

// Every match (only the first unless `global`) appended to `offsets`, with `leads` the
// text's lead-byte map; false, with `offsets` as it was, when the search went over the
// budget.
bool single_run(const DirectMatcher::Program& prog, std::string_view text, bool global,
                const std::uint64_t* leads, std::vector<std::uint32_t>& offsets,
                const RunBudget* budget);

// A global run that maps the lead bytes into `leads` and searches, both shared with the
// helper thread piece by piece; false as for single_run, or when the text is not plain
// GBK or holds a NUL with `nul_at` (see DirectMatcher::run).
bool two_thread_run(const DirectMatcher::Program& prog, std::string_view text,
                    std::vector<std::uint64_t>& leads, std::vector<std::uint32_t>& offsets,
                    char* copy, std::size_t* nul_at, const RunBudget* budget);

}  // namespace xlt::regex::direct
