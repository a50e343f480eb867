// The direct matcher's compiled program: the pattern's tree as steps with forward
// jumps only, the character sets its steps test, and the prefilter's scanners and
// finders planned for it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "regex/direct/direct_matcher.h"
#include "regex/direct/prefilter.h"
#include "regex/syntax/regexp_translate.h"
#include "text/gbk_convert.h"

namespace xlt::regex::direct {

using regex::syntax::RangeList;
using regex::syntax::SimpleNode;
using BytePair = std::pair<unsigned char, unsigned char>;

// Longer programs are left to the general engine: matching recurses once per step.
constexpr std::size_t kMaxSteps = 2000;
// Enumerated first pairs are worth a finder of their own only when they are few.
constexpr std::size_t kMaxExactPairs = 8;
// A class is checked as a range of byte values next to the probes when it is one run
// of at most this many values (case folded).
constexpr std::size_t kMaxRangeWidth = 32;

inline bool is_trail(unsigned b) {
    return b >= 0x40 && b <= 0xFE && b != 0x7F;
}

// The code page's pairs, both ways.
struct PairTables {
    const char16_t* units = nullptr;
    bool complete = false;  // every well-formed pair is one character
    std::vector<std::pair<char16_t, std::uint16_t>> by_unit;  // (unit, pair index), sorted

    PairTables();
};

const PairTables& pair_tables();

inline BytePair pair_bytes(std::size_t index) {
    return {static_cast<unsigned char>(0x81 + index / 256),
            static_cast<unsigned char>(index % 256)};
}

// A set of characters, tested on the bytes of a plain GBK text.
struct CharSet {
    std::array<bool, 128> ascii{};
    enum class High : std::uint8_t { none, all, some } high = High::none;
    std::vector<std::uint64_t> pair_bits;  // for `some`: one bit per pair index
    ByteSet first;                         // bytes that start a member
    ByteSet first_of_other;                // bytes that start a character that is not one
    std::vector<BytePair> member_pairs;    // every member pair, when there are few
    bool pairs_listed = true;              // member_pairs holds them all

    explicit CharSet(const RangeList& set);

    // Whether the character at `p` (a character start, p < size) is a member.
    bool has(const unsigned char* s, std::size_t p) const {
        const unsigned char b = s[p];
        if (b < 0x80) {
            return ascii[b];
        }
        if (high != High::some) {
            return high == High::all;
        }
        const std::size_t i = text::gbk_pair_index(b, s[p + 1]);
        return (pair_bits[i / 64] >> (i % 64)) & 1;
    }
};

// One step of the program. Which members a step uses depends on its op.
struct Step {
    enum class Op : std::uint8_t { set, bytes, save, split, jump, assertion, match };
    Op op = Op::match;
    SimpleNode::Kind assertion = SimpleNode::Kind::text_start;
    bool lazy = false;
    // repeats that no member can be followed by what follows (no member starts with a
    // byte that can start it): only the end of the run can be followed by it
    bool possessive = false;
    std::uint32_t set = 0;  // set: index into Program::sets
    std::uint32_t min = 1;
    std::uint32_t max = 1;
    std::uint32_t slot = 0;  // save: the capture slot
    // Operands by op: the ops share these words, so that a step fits one cache line.
    union {
        std::uint32_t preferred = 0;  // split: the step tried first
        std::uint32_t target;         // jump: where it goes
        std::uint32_t pool_at;        // bytes: where its bytes start in Program::pool
    };
    union {
        std::uint32_t alternative = 0;  // split: the step tried when that fails
        std::uint32_t length;           // bytes: how many
    };
    int scan = -1;    // unbounded repeats: Program::scanners entry for what follows
    int end = -1;     // unbounded repeats: finder of the bytes that may end the run
    int follow = -1;  // repeats: Program::follows entry, the bytes that can start
                      // what follows (-1: anything, or the empty text)
    // bytes of at most eight: the bytes, their case masks and the bytes compared, as
    // one word (little-endian), for a comparison of the whole run at once
    std::uint64_t word = 0;
    std::uint64_t word_folds = 0;
    std::uint64_t word_compared = 0;
};

static_assert(sizeof(Step) == 64, "a step fills one cache line");

// What can start the text matched from a step.
struct First;

struct DirectMatcher::Program {
    using Step = direct::Step;
    using CharSet = direct::CharSet;
    using ByteFinder = direct::ByteFinder;
    using Scanner = direct::Scanner;
    using ByteSet = direct::ByteSet;
    using SimpleNode = direct::SimpleNode;
    using RangeList = direct::RangeList;
    using First = direct::First;

    std::vector<Step> steps;
    std::vector<CharSet> sets;
    std::vector<unsigned char> pool;   // the bytes of `bytes` steps
    std::vector<unsigned char> folds;  // and their case masks
    std::vector<ByteFinder> finders;
    std::vector<Scanner> scanners;
    std::vector<ByteSet> follows;
    std::uint32_t groups = 0;
    bool start_nullable = false;
    int start = -1;  // the scanner for where matches can start, unless nullable
    bool too_big = false;
    // For tests: every scanner uses this option (modulo their number) instead of the
    // one a sample of the text picks; -1 for the pick.
    int forced_option = -1;
    // The first step that a literal may join: steps before it can be jumped over.
    std::size_t join_from = 0;

    // Appends the steps of `node`.
    void emit(const SimpleNode& node);
    // A one-character literal joins the byte run of the step before it, if that is one.
    bool emit_literal(const RangeList& set);
    // The byte values possible at each of the first bytes matched from `pc`, as long as
    // every character there has a fixed width; a position with too many pairs' bytes to
    // list is empty (useless as an anchor, but it counts).
    std::vector<std::vector<unsigned char>> fixed_prefix(std::size_t pc) const;
    // The scanner for what matches from `pc` (see program.cpp).
    Scanner scanner_for(std::size_t pc, const First& first) const;
    // Literal runs of up to eight bytes as words, once the runs are complete.
    void plan_words();
    // What can start a match from each step, and the scanners and finders that use it.
    void plan_scans();
};

}  // namespace xlt::regex::direct
