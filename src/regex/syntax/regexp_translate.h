// Translation of the Windows scripting regular-expression syntax (an ECMAScript 3
// dialect over UTF-16 code units) into an equivalent PCRE2 pattern for the 16-bit
// library without UTF mode.
//
// The output spells out everything whose meaning differs between the two syntaxes:
// "\s" and the other class escapes become explicit ranges, "^" and "$" become \A, \z or
// look-arounds for LF and CR, classes are resolved into explicit range lists (so "[]"
// and "[^]" need no PCRE2 option), and under ignore-case every character with a
// non-ASCII case partner becomes a class of its partners. ASCII letters are left to
// PCRE2's caseless mode, whose built-in tables fold ASCII only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace xlt::regex::syntax {

// A set of units as a sorted list of inclusive, disjoint, non-adjacent ranges.
using Range = std::pair<char32_t, char32_t>;
using RangeList = std::vector<Range>;

constexpr std::uint32_t kUnbounded = 0xFFFFFFFF;  // a quantifier without upper bound

// Whether the set holds unit `c`.
bool contains(const RangeList& ranges, char32_t c);

// The pattern as a tree, for the patterns built only from one-unit atoms (literals,
// classes, class escapes, ".") with any quantifier, groups without a quantifier,
// alternation and the assertions ^ $ \b \B. Sets are final: under ignore-case they
// already hold every case partner.
struct SimpleNode {
    enum class Kind : std::uint8_t {
        alternation,  // children: one sequence per alternative
        sequence,     // children: the items in order
        atom,         // set, min, max, lazy
        group,        // children: one alternation; group: its number, 0 for (?:)
        text_start,
        text_end,
        line_start,  // ^ in multi-line mode: at the start or after LF or CR
        line_end,    // $ in multi-line mode: at the end or before LF or CR
        word_boundary,
        not_word_boundary,
    };
    Kind kind = Kind::sequence;
    std::vector<SimpleNode> children;
    RangeList set;
    std::uint32_t min = 1;
    std::uint32_t max = 1;
    bool lazy = false;
    std::uint32_t group = 0;
};

// One construct of the source pattern as the parser read it, for explaining the
// pattern to its writer. Offsets are in units of the source pattern; a construct's
// parts follow it with a greater depth.
struct Construct {
    enum class Kind : std::uint8_t {
        literal,         // unit: the character (a plain one or an escape such as \n)
        any,             // "."
        class_escape,    // \d \D \w \W \s \S
        char_class,      // [...]; set: what it matches
        back_reference,  // group: the group referred to
        capture,         // (...); group: its number
        group,           // (?:...)
        lookahead,       // (?=...)
        negative_lookahead,
        text_start,
        text_end,
        line_start,
        line_end,
        word_boundary,
        not_word_boundary,
        alternative,  // "|"
    };
    Kind kind = Kind::literal;
    std::size_t start = 0;
    std::size_t end = 0;            // past the construct and its quantifier
    std::size_t quantifier_at = 0;  // where its quantifier starts (`end` without one)
    std::uint32_t depth = 0;
    std::uint32_t group = 0;
    char32_t unit = 0;
    RangeList set;
    bool quantified = false;
    std::uint32_t min = 1;
    std::uint32_t max = 1;
    bool lazy = false;
};

struct Translation {
    bool ok = false;
    std::u16string pattern;        // PCRE2 syntax; compile with caseless mode under ignore-case
    std::uint32_t groups = 0;      // capturing groups, numbered as in the source pattern
    std::string error;             // why the source pattern is not valid (for diagnostics)
    std::size_t error_offset = 0;  // the unit of the source pattern at fault
    std::string error_message;     // why, in Chinese for the user (UTF-8)
    std::vector<Construct> constructs;  // in the order of the source, also when not ok
    std::optional<SimpleNode> simple;   // the pattern's tree, when it is that simple
    // When the pattern holds hidden groups (see the callout below): how many groups
    // PCRE2 counts, and for each user group (from 1) its PCRE2 numbers, of which the
    // last one set holds its value. Empty when the numbers are the user's.
    std::uint32_t pcre_groups = 0;
    std::vector<std::vector<std::uint32_t>> slots;
    // Ignore-case with back references: match over case_representative() of each
    // unit, so that a back reference compares letters of every script folded.
    bool fold_subject = false;
};

// Repeats that PCRE2 alone would run otherwise end their iterations or loops in string
// callouts, which name a hidden group set where the iteration or the loop started:
// "G" (a repeat iteration beyond the least number must not match the empty text) fails
// when the position has not moved since group G was set; "uG,W,N" (a large count over
// a body of fixed width W, which PCRE2 could only write out as copies) fails when more
// than N iterations of W units lie between group G and the position, "lG,W,N" when
// fewer than N do; "cL,I,N" (a large count over a body of varying width that cannot
// match the empty text, or need not) ends an iteration that started where group I
// was set in a loop that started where group L was, failing it when it has not moved
// or makes more than N iterations, and "dL,0,N" fails a loop of fewer than N. A back
// reference to a group written in several copies "rG,S1,S2,..." goes on only when
// copy G is the one set last of the copies S1, S2, ... (see latest_copy). Many mandatory
// iterations of a body that can match the empty text are calls of a copy kept aside.

// Of a group written in the copies `slots` (PCRE2 numbers in the order written), the
// one set last: the one that starts last, ending last among those, the later copy
// among equals; the first when none is set. `at(g)` gives group g's start and end, or
// nullopt when it is not set. Positions only go forward outside look-aheads, so the copy
// set last starts last, unless a copy of the group lies in a look-ahead inside the
// repeat (then a copy that looked further ahead may be taken).
template <typename At>
std::uint32_t latest_copy(const std::vector<std::uint32_t>& slots, const At& at) {
    std::uint32_t best = slots.front();
    std::optional<std::pair<std::size_t, std::size_t>> best_at;
    for (const std::uint32_t slot : slots) {
        const auto here = at(slot);
        if (here && (!best_at || *here >= *best_at)) {
            best = slot;
            best_at = here;
        }
    }
    return best;
}

// The character that stands for every character ignore-case matching takes as equal
// to `c` (the least of them).
char16_t case_representative(char16_t c);

// PCRE2 writes a counted repeat of a group out as that many copies, and its compiled
// patterns hold 64K units: a repeat whose copies would take more than `copy_limit`
// units of the translation runs as a loop that counts (see the callouts above).
// Callers whose translation does not compile for its size try again with a small limit.
constexpr std::uint64_t kCopyLimit = 16 * 1024;
constexpr std::uint64_t kSmallCopyLimit = 64;
Translation translate(std::u16string_view pattern, bool ignore_case, bool multiline,
                      std::uint64_t copy_limit = kCopyLimit);

// The character that ignore-case matching compares for `c`: its simple upper-case
// mapping, except that a non-ASCII character never maps onto an ASCII one.
char16_t canonical_case(char16_t c);

}  // namespace xlt::regex::syntax
