// Which translations PCRE2 10.42's JIT may run wrongly.
//
// The JIT lets a repeat of one character, class or escape fail at once at a position it
// already failed from ("early fail"). It takes the positions where the repeat is entered
// as rising within one attempt unless something of varying length comes first, and it
// misses one thing of varying length: a group whose alternatives are each of fixed
// length but not all of the same. After (1|), b* is entered at 1 and fails, then entered
// at 0, where the JIT gives up too, so (1|)b*1 finds nothing in "1". Later PCRE2
// releases mend it; until then such patterns are compiled without the start-of-match
// optimisations, to which the shortcut belongs.
#pragma once

#include <string_view>

namespace xlt::regex::pcre {

// Whether `pattern` (PCRE2 syntax, as the translator writes it) has a repeat of one unit
// without upper bound (*, +, {n,}) after a group whose alternatives are of fixed but
// unequal lengths. Errs towards true: a pattern it cannot read counts, and it does not
// look for what would make the JIT take the repeat as safe after all.
bool jit_may_miss_matches(std::u16string_view pattern);

}  // namespace xlt::regex::pcre
