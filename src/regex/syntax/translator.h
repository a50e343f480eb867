// The translator of the pattern dialect into PCRE2 syntax, shared by the files that
// define its parts by stage: the structure of the pattern (groups, repeats, alternatives)
// in translator_structure.cpp, its atoms (literals, escapes, classes) in
// translator_atoms.cpp.
#pragma once

#include "regex/syntax/regexp_translate.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xlt::regex::syntax::translation {

constexpr std::uint32_t kMaxRepeat = 65535;  // PCRE2's limit for a counted repeat
constexpr int kMaxDepth = 200;               // nesting of parentheses
// Far beyond what PCRE2 compiles; bounds the copies made of nested repeats.
constexpr std::size_t kMaxOutput = 1 << 20;

// ---------------------------------------------------------------------------------------
// The parser: recursive descent over the source pattern, writing PCRE2 text as it goes.

class Translator {
public:
    Translator(std::u16string_view p, bool ignore_case, bool multiline, std::uint64_t copy_limit);

    Translation run();

private:
    // A class escape (\d \D \w \W \s \S) or one unit.
    struct ClassAtom {
        bool is_set = false;
        RangeList set;
        char32_t unit = 0;
    };

    // What a part of the pattern can match: whether the empty text, and how many units
    // (kVaries when not always the same).
    static constexpr std::int64_t kVaries = -1;
    struct Shape {
        bool nullable = false;
        std::int64_t width = kVaries;
    };

    struct Quantifier {
        std::uint32_t min = 0;
        std::uint32_t max = 0;  // kUnbounded for no upper bound
        bool lazy = false;
        std::size_t length = 0;  // units of the source taken
    };

    // See track_lazy_tail().
    struct LazyTail {
        std::size_t out_start = 0;  // the repeated atom and its "*?" in out_
        std::size_t out_end = 0;
        RangeList set;                        // what the repeated atom matches
        std::vector<RangeList> literal_sets;  // the one-unit atoms after it
        std::u16string literal_text;          // and their translation
        bool closed_after_literal = false;
    };

    // Shared by both stages and defined with the structure: errors, the reads of the
    // source, output. The parser calls the reads on every unit, so both stages have them
    // inline; the other helpers marked inline are called in translator_structure.cpp only.
    static constexpr std::size_t kHere = static_cast<std::size_t>(-1);
    inline bool failed() const;
    // `why` for diagnostics, `message` (UTF-8) for the user, `at` the offending unit
    // (the current one unless given).
    void fail(const char* why, std::string message, std::size_t at = kHere);
    bool at_end() const { return pos_ >= p_.size(); }
    bool has(std::size_t ahead) const { return pos_ + ahead < p_.size(); }
    char16_t peek(std::size_t ahead = 0) const {
        return pos_ + ahead < p_.size() ? p_[pos_ + ahead] : 0;
    }
    inline char16_t peek_at(std::size_t at) const;
    static inline bool is_class_escape(char16_t c);
    void append_ascii(const std::string& text);

    // The structure (translator_structure.cpp).
    // Records a construct that starts at `start` (none while a repeat is written again
    // from the source); its index, or kHere.
    inline std::size_t begin_construct(Construct::Kind kind, std::size_t start);
    inline void end_construct(std::size_t index, const Quantifier* q = nullptr);
    // `tree` becomes the alternation's node.
    Shape disjunction(SimpleNode& tree);
    inline Shape alternative(SimpleNode& sequence);
    // The shape of `shape` repeated by `q`.
    static inline Shape repeated(Shape shape, const Quantifier& q);

    // A quantifier starting at the current position, or one with length 0. A "{" that
    // does not open {n}, {n,} or {n,m} is no quantifier (it is then a literal).
    Quantifier quantifier_here();

    void append_quantifier(const Quantifier& q);

    // Reads a quantifier after an atom, if any; false on a malformed one.
    bool read_quantifier(Quantifier& q);

    // An assertion (^ $ \b \B) may not be repeated.
    void assertion(const char16_t* pcre, SimpleNode& sequence, SimpleNode::Kind kind);

    Shape term(SimpleNode& sequence);

    // Follows the pattern's last lazy star over a one-unit set: it stays a candidate for
    // rewrite_lazy_tail() while all that comes after it is group closes and one-unit
    // atoms (at least one), then group closes.
    void track_lazy_tail(std::size_t atom_start, const Quantifier& q);

    // A lazy star X*? followed by a literal L (one-unit atoms) with nothing after L but
    // group closes matches from the first place where L matches, if X takes every unit
    // before it, and else fails: nothing after L can fail and send the engine back into
    // the loop for a longer try. The same is said without backtracking by an unrolled
    // possessive loop, with F the set of L's first unit:
    //     [X-F]*+(?:(?!L)[X&F][X-F]*+)*+ L
    // It stops at the first unit that X does not take or where L matches, as the lazy
    // loop does, and sets the groups the same way; PCRE2 runs it as a tight scan instead
    // of trying L after every unit.
    void rewrite_lazy_tail(const LazyTail& tail);

    enum class GroupKind { capture, plain, lookahead };

    // From "(" to ")" of a group, into `node`; the group's kind and its body's shape.
    // False on an error.
    bool group_body(SimpleNode& node, GroupKind& kind, Shape& shape);

    // PCRE2 (10.42) studies a group repeated {0} as if its second alternative came
    // after it: (a|^){0}> is taken for anchored and never finds the ">" of "x>". A group
    // of one alternative around it is stepped over whole.
    void skip_whole(std::size_t start);

    Shape group(SimpleNode& sequence);

    // `count` mandatory iterations of a body (written by `copy`) as calls of one copy
    // kept aside, in blocks of kCallBlock, and a last iteration written out, whose groups
    // hold the values the iterations leave (the groups of a called copy go back to their
    // values from before the call when it returns):
    //     (?(DEFINE)(B)((?B){256}))(?256B){hi}(?B){lo}B
    // PCRE2 writes a counted call out as copies of the call alone, and lets the engine
    // backtrack into a call, so the iterations try their choices in the same order as
    // the copies would.
    template <typename Copy>
    void call_iterations(std::uint32_t count, const Copy& copy);

    // The atoms (translator_atoms.cpp).
    void atom();
    void literal(char32_t c);
    // Legacy octal: up to three digits from 0-3 first, two from 4-7 first; at least one.
    char32_t octal();
    // An escape that gives one unit, shared by atoms and class members; `pos_` is on the
    // character after the backslash. Returns false when it is no such escape.
    bool unit_escape(char32_t& unit);
    static const RangeList* class_escape(char16_t c, bool& negated);
    void escape();
    void back_reference(std::uint32_t n);
    bool class_atom(ClassAtom& a);
    static void add(RangeList& ranges, const ClassAtom& a);
    void char_class();

    std::u16string_view p_;
    bool ignore_case_;
    bool multiline_;
    std::uint64_t copy_limit_;
    std::size_t pos_ = 0;
    std::uint32_t groups_ = 0;
    int depth_ = 0;
    std::u16string out_;
    std::string error_;
    std::size_t error_offset_ = 0;
    std::vector<Construct> constructs_;
    int quiet_ = 0;  // while above 0, a repeat is written again: nothing is recorded
    std::uint32_t last_back_reference_ = 0;
    char32_t last_unit_ = 0;
    std::string error_message_;
    std::optional<RangeList> atom_set_;  // the units the last atom matches, if it is one unit
    std::optional<LazyTail> tail_;
    bool simple_ = true;  // the tree being built covers the whole pattern
    // Groups as PCRE2 numbers them (hidden groups included), and each user group's
    // numbers in the order written.
    std::uint32_t pcre_groups_ = 0;
    std::vector<std::vector<std::uint32_t>> slots_ = {{}};
    bool renumbered_ = false;
    bool saw_back_reference_ = false;
};

}  // namespace xlt::regex::syntax::translation
