// Case equivalence of ignore-case matching over UTF-16 units, for the translator: two
// units are equal when their canonical values (see canonical_case) are.
#pragma once

#include "regex/syntax/regexp_translate.h"

namespace xlt::regex::syntax {

// Every unit that ignore-case matching takes as equal to `c`, `c` included, one range
// each in order; empty when `c` has no partner.
RangeList case_partners(char16_t c);

// Appends every unit that ignore-case matching takes as equal to a member of the set
// (unsorted, members again among them: normalise after).
void add_case_partners(RangeList& ranges);

}  // namespace xlt::regex::syntax
