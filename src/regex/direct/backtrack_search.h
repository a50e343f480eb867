// The direct matcher's backtracking search: from a start, the leftmost match of the
// program over a plain GBK text, trying choices in the order the general engine does,
// with the prefilter's scanners skipping to the places where a match can start.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "regex/direct/program.h"
#include "regex/regex_budget.h"

namespace xlt::regex::direct {

// A search (from one start, or from the end of the last match to the next match) that
// needs more steps than this is handed to the general engine, whose limits and
// whole-pattern optimisations then decide. Scanning 32 bytes counts as one step.
constexpr std::uint64_t kSearchBudget = 1u << 22;
// Steps between two looks at the run's budget (deadline and cancel flag).
constexpr std::uint64_t kBudgetCheckSteps = 1u << 16;

using Program = DirectMatcher::Program;

enum class Outcome { found, none, over_budget };

// The option each of a program's scanners uses over one text.
using ScannerChoice = std::vector<const Scanner::Option*>;

// Picks each scanner's option for a text: the one that costs least over a sample of it,
// counting a stop as much as forty vector operations. Made once per run (the sampling
// costs as much as a good part of a page's searches).
ScannerChoice choose_scanners(const Program& program, std::string_view text);

// Gives memory in whole cache lines of its own. A search's working state, written at
// every step, lives in it: when two threads search one text, a line shared with
// something the other thread reads (the program's tables, say) would travel between
// the cores at every step.
template <typename T>
struct LineAllocator {
    using value_type = T;
    static constexpr std::size_t kLine = 64;
    LineAllocator() = default;
    template <typename U>
    LineAllocator(const LineAllocator<U>&) {}
    T* allocate(std::size_t count) {
        const std::size_t bytes = (count * sizeof(T) + kLine - 1) / kLine * kLine;
        return static_cast<T*>(::operator new (bytes, std::align_val_t{kLine}));
    }
    void deallocate(T* p, std::size_t) { ::operator delete (p, std::align_val_t{kLine}); }
    template <typename U>
    bool operator==(const LineAllocator<U>&) const {
        return true;
    }
};
template <typename T>
using LineVector = std::vector<T, LineAllocator<T>>;

// One run's state: the text, where its characters start, the groups so far.
class Search {
public:
    Search(const DirectMatcher::Program& program, std::string_view text, const std::uint64_t* leads,
           const RunBudget* budget)
        : program_(program),
          steps_(program.steps.data()),
          text_(reinterpret_cast<const unsigned char*>(text.data())),
          size_(text.size()),
          leads_(leads),
          caps_(2 * (program.groups + 1), DirectMatcher::kUnset),
          run_ends_(program.finders.size(), {1, 0}),
          budget_(budget) {}

    // Whether this search must stop: over its own step budget (the general engine takes
    // over) or the run's budget spent (the run fails). Cheap until the next look.
    bool over_budget() { return work_ > check_at_ && exhausted(); }
    [[gnu::noinline]] bool exhausted();
    void new_search() {
        earlier_work_ += work_;
        work_ = 0;
        check_at_ = kBudgetCheckSteps;
        if (earlier_work_ >= kBudgetCheckSteps) {
            earlier_work_ = 0;
            spent_ = spent_ || (budget_ && budget_->spent());
        }
    }
    std::size_t size() const { return size_; }
    std::uint32_t end() const { return end_; }
    void clear_captures() {
        std::fill(caps_.begin(), caps_.end(), DirectMatcher::kUnset);
        trail_.clear();
    }
    // One search from `start`: the leftmost match at or after it that starts before
    // `limit`, appended to `offsets` (its start, its end, then each group's), with
    // match_start() and next_start() for it.
    // Inlined into the runs' loops, as it runs once per match.
    template <typename Offsets>
    [[gnu::always_inline]] inline Outcome find(std::size_t start, Offsets& offsets,
                                               std::size_t limit = SIZE_MAX);
    std::uint32_t match_start() const { return match_start_; }
    // Where the search after the last match starts: its end, or after an empty match
    // one character later (past the end: no more searches).
    std::size_t next_start() const {
        return end_ == match_start_ ? (end_ < size_ ? next(end_) : size_ + 1) : end_;
    }

    // Puts back the groups set since the trail had `mark` entries.
    void undo(std::size_t mark) {
        while (trail_.size() > mark) {
            caps_[trail_.back().first] = trail_.back().second;
            trail_.pop_back();
        }
    }

    bool lead(std::size_t p) const { return (leads_[p >> 6] >> (p & 63)) & 1; }
    // After a character start: in a plain text a byte from 0x80 up there is a lead byte.
    std::size_t next(std::size_t p) const { return p + 1 + (text_[p] >= 0x80); }
    std::size_t prev(std::size_t p) const { return (p >= 2 && lead(p - 2)) ? p - 2 : p - 1; }
    // Whether a character starts at p (p < n): a byte below 0x40 can't be a trail byte.
    bool boundary(std::size_t p) const { return text_[p] < 0x40 || p == 0 || !lead(p - 1); }

    // The scanners' options for this text, from choose_scanners.
    void use_scanners(const ScannerChoice& chosen) { chosen_ = chosen; }

    // The first character start from `from` where scanner `index`'s anchor fits, or n.
    [[gnu::always_inline]] inline std::size_t candidate(int index, std::size_t from);

    // The first character start from `from` that is not in `c`, or `limit` if there is
    // none before it. The last answer of each finder is kept: it holds for every `from`
    // up to it, and the gaps of one search mostly move forward inside one run.
    [[gnu::always_inline]] inline std::size_t end_of_run(const CharSet& c, int finder,
                                                         std::size_t from, std::size_t limit);

    // The search behind end_of_run, kept out of line: most calls need none.
    [[gnu::noinline]] void find_end_of_run(const CharSet& c, int finder, std::size_t from);

    // Counts one unit of work per call: the steps of one call are at most the program's
    // length (jumps only go forward), and every loop that repeats counts its own turns.
    bool match(std::uint32_t pc, std::size_t p);

private:
    // The repeats' loops, inlined into match: out of line, every repeat would cost a
    // call and a frame of its own on the recursion.
    [[gnu::always_inline]] inline bool lazy(const Step& st, std::uint32_t pc, std::size_t q);

    // Where a repeat that has matched its least number of members at `q` ends when it
    // takes as many more as it can.
    [[gnu::always_inline]] inline std::size_t run_end(const Step& st, const CharSet& c,
                                                      std::size_t q);

    [[gnu::always_inline]] inline bool greedy(const Step& st, std::uint32_t pc, std::size_t q);

    bool holds(SimpleNode::Kind kind, std::size_t p) const;

    const DirectMatcher::Program& program_;
    const Step* steps_;
    const unsigned char* text_;
    std::size_t size_;
    const std::uint64_t* leads_;
    LineVector<std::uint32_t> caps_;
    LineVector<std::pair<std::uint32_t, std::uint32_t>> trail_;  // (slot, value before)
    LineVector<std::pair<std::size_t, std::size_t>> run_ends_;   // per finder: (from, end)
    ScannerChoice chosen_;                                       // per scanner
    std::uint64_t work_ = 0;
    std::uint64_t check_at_ = kBudgetCheckSteps;  // work_ at the next look at the budgets
    std::uint64_t earlier_work_ = 0;              // of searches since the last look
    const RunBudget* budget_;
    bool spent_ = false;
    std::uint32_t end_ = 0;
    std::uint32_t match_start_ = 0;
};
inline bool is_word(unsigned char b) {
    return (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '_';
}

// The search's steps, defined here so that the runs inline them as they need.

template <typename Offsets>
[[gnu::always_inline]] inline Outcome Search::find(std::size_t start, Offsets& offsets,
                                                   std::size_t limit) {
    new_search();
    if (spent_) {
        return Outcome::over_budget;
    }
    std::size_t p = start;
    for (;;) {
        if (!program_.start_nullable) {
            p = candidate(program_.start, p);
            if (p >= size_) {
                return Outcome::none;  // a match needs at least one character
            }
        }
        if (p >= limit) {
            return Outcome::none;
        }
        if (match(0, p)) {
            break;
        }
        undo(0);
        if (over_budget()) {
            return Outcome::over_budget;
        }
        if (p >= size_) {
            return Outcome::none;
        }
        p = program_.start_nullable ? next(p) : p + 1;
    }
    match_start_ = static_cast<std::uint32_t>(p);
    offsets.push_back(match_start_);
    offsets.push_back(end_);
    offsets.insert(offsets.end(), caps_.begin() + 2, caps_.end());
    clear_captures();
    return Outcome::found;
}

[[gnu::always_inline]] inline std::size_t Search::candidate(int index, std::size_t from) {
    const Scanner::Option& scanner = *chosen_[index];
    std::size_t a = from + scanner.offset;
    for (;;) {
        a = scanner.finder.find(text_, a, size_);
        if (a >= size_) {
            a = size_ + scanner.offset;
            break;
        }
        if (boundary(a - scanner.offset)) {
            break;
        }
        ++a;
    }
    work_ += (a - from) / 32 + 1;
    return std::min(a - scanner.offset, size_);
}

[[gnu::always_inline]] inline std::size_t Search::end_of_run(const CharSet& c, int finder,
                                                             std::size_t from, std::size_t limit) {
    if (finder < 0) {
        return limit;  // every character is a member
    }
    const auto& [known_from, known_end] = run_ends_[finder];
    if (from < known_from || from > known_end) {
        find_end_of_run(c, finder, from);
    }
    return std::min(known_end, limit);
}

inline bool Search::match(std::uint32_t pc, std::size_t p) {
    if (++work_ > check_at_ && exhausted()) {
        return false;
    }
    for (;;) {
        const Step& st = steps_[pc];
        switch (st.op) {
            case Step::Op::match:
                end_ = static_cast<std::uint32_t>(p);
                return true;
            case Step::Op::bytes: {
                if (st.length > size_ - p) {
                    return false;
                }
                if (st.word_compared != 0 && size_ - p >= 8) {
                    std::uint64_t here;
                    std::memcpy(&here, text_ + p, sizeof here);
                    if (((here | st.word_folds) ^ st.word) & st.word_compared) {
                        return false;
                    }
                    p += st.length;
                    ++pc;
                    continue;
                }
                const unsigned char* want = program_.pool.data() + st.pool_at;
                const unsigned char* fold = program_.folds.data() + st.pool_at;
                for (std::uint32_t i = 0; i < st.length; ++i) {
                    if ((text_[p + i] | fold[i]) != want[i]) {
                        return false;
                    }
                }
                p += st.length;
                ++pc;
                continue;
            }
            case Step::Op::save:
                // Undone by the choice point that backtracks past it.
                trail_.emplace_back(st.slot, caps_[st.slot]);
                caps_[st.slot] = static_cast<std::uint32_t>(p);
                ++pc;
                continue;
            case Step::Op::split: {
                const std::size_t mark = trail_.size();
                if (match(st.preferred, p) || over_budget()) {
                    return !over_budget();
                }
                undo(mark);
                pc = st.alternative;
                continue;
            }
            case Step::Op::jump:
                pc = st.target;
                continue;
            case Step::Op::assertion:
                if (!holds(st.assertion, p)) {
                    return false;
                }
                ++pc;
                continue;
            case Step::Op::set: {
                const CharSet& c = program_.sets[st.set];
                if (st.min == 1 && st.max == 1) {
                    if (p >= size_ || !c.has(text_, p)) {
                        return false;
                    }
                    p = next(p);
                    ++pc;
                    continue;
                }
                std::size_t q = p;
                for (std::uint32_t k = 0; k < st.min; ++k) {
                    if (q >= size_ || !c.has(text_, q)) {
                        return false;
                    }
                    q = next(q);
                }
                work_ += st.min;
                if (st.possessive) {
                    // Lazy or greedy alike, what follows can only start where the run
                    // ends: no choice to come back to.
                    p = run_end(st, c, q);
                    if (p >= size_ || !program_.follows[st.follow][text_[p]]) {
                        return false;
                    }
                    ++pc;
                    continue;
                }
                return st.lazy ? lazy(st, pc, q) : greedy(st, pc, q);
            }
        }
    }
}

[[gnu::always_inline]] inline bool Search::lazy(const Step& st, std::uint32_t pc, std::size_t q) {
    const CharSet& c = program_.sets[st.set];
    std::uint32_t count = st.min;
    const ByteSet* follow = st.follow >= 0 ? &program_.follows[st.follow] : nullptr;
    const std::size_t mark = trail_.size();
    if (st.scan >= 0) {
        q = end_of_run(c, st.end, q, candidate(st.scan, q));  // as below, from the start
    }
    for (;;) {
        // What follows is tried only where its first byte can stand.
        if (!follow || (q < size_ && (*follow)[text_[q]])) {
            if (match(pc + 1, q)) {
                return true;
            }
            undo(mark);
        }
        if (over_budget() || count == st.max || q >= size_ || !c.has(text_, q)) {
            return false;
        }
        q = next(q);
        ++count;
        if (st.scan >= 0) {
            // Unbounded: go on to where what follows can start, or to where the run
            // of members ends before that (the loop tries there once more, then
            // gives up).
            q = end_of_run(c, st.end, q, candidate(st.scan, q));
        }
    }
}

[[gnu::always_inline]] inline std::size_t Search::run_end(const Step& st, const CharSet& c,
                                                          std::size_t q) {
    if (st.max == regex::syntax::kUnbounded) {
        return end_of_run(c, st.end, q, size_);
    }
    std::size_t r = q;
    for (std::uint32_t count = st.min; count < st.max && r < size_ && c.has(text_, r); ++count) {
        r = next(r);
        ++work_;
    }
    return r;
}

[[gnu::always_inline]] inline bool Search::greedy(const Step& st, std::uint32_t pc, std::size_t q) {
    const CharSet& c = program_.sets[st.set];
    std::size_t r = run_end(st, c, q);
    const ByteSet* follow = st.follow >= 0 ? &program_.follows[st.follow] : nullptr;
    const std::size_t mark = trail_.size();
    for (;;) {
        if (!follow || (r < size_ && (*follow)[text_[r]])) {
            if (match(pc + 1, r)) {
                return true;
            }
            undo(mark);
        }
        if (over_budget() || r == q) {
            return false;
        }
        r = prev(r);
        ++work_;
    }
}

inline bool Search::holds(SimpleNode::Kind kind, std::size_t p) const {
    switch (kind) {
        case SimpleNode::Kind::text_start:
            return p == 0;
        case SimpleNode::Kind::text_end:
            return p == size_;
        case SimpleNode::Kind::line_start:
            return p == 0 || text_[p - 1] == '\n' || text_[p - 1] == '\r';
        case SimpleNode::Kind::line_end:
            return p == size_ || text_[p] == '\n' || text_[p] == '\r';
        case SimpleNode::Kind::word_boundary:
        case SimpleNode::Kind::not_word_boundary: {
            // The character before is a pair's second byte when a pair starts two
            // bytes back: not a word character then.
            const bool before = p > 0 && !(p >= 2 && lead(p - 2)) && is_word(text_[p - 1]);
            const bool after = p < size_ && is_word(text_[p]);
            return (before != after) == (kind == SimpleNode::Kind::word_boundary);
        }
        default:
            return false;
    }
}

}  // namespace xlt::regex::direct
