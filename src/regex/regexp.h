// The regular-expression component that Easy Language programs call on Windows, as
// plain C++ over UTF-16: a pattern and three flags, Execute giving a collection of
// matches (value, first index, length, sub-matches) and Replace. Patterns are in the
// component's ECMAScript 3 dialect; they are translated to PCRE2 syntax and compiled
// with the 16-bit library and its JIT, one unit per character, without UTF mode.
//
// Two engines run a pattern: the direct matcher (regex/direct) straight over GBK bytes,
// for the simple patterns it takes and the texts it can read, and the PCRE2 back end
// (regex/pcre) over UTF-16 for everything else. execute_text chooses between them; the
// calls over UTF-16 run the back end.
//
// Every run takes a budget (a deadline and a cancel flag, see regex_budget.h) for the
// whole run. A run that spends it, or that goes out of bounds otherwise (a look-up that
// needs more memory than the limits allow), fails like an invalid pattern: Execute and
// Replace give no result, and say why.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "regex/regex_budget.h"

namespace xlt::regex {

namespace direct {
class DirectMatcher;
}
namespace pcre {
class CompiledPattern;
}

class RegExpMatches;

// Where a match or a group lies in its subject: its first unit and how many it takes, in
// the subject's units (UTF-16 units, or bytes for matches found straight in GBK text).
struct Span {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    bool operator==(const Span&) const = default;
};

// One match of a collection: a view that stays valid while the collection lives.
class RegExpMatch {
public:
    std::size_t first_index() const { return offsets_[0]; }
    std::size_t length() const { return offsets_[1] - offsets_[0]; }
    std::u16string_view value() const;
    // One entry per capturing group, in the order of their opening parentheses.
    std::size_t sub_match_count() const { return groups_; }
    // Group `index` (0-based) of this match; empty when the group took no part in it.
    std::u16string_view sub_match(std::size_t index) const;
    bool sub_match_taken_part(std::size_t index) const;
    // The same as places in the subject: the match's, and group `index`'s (nullopt when
    // it took no part).
    Span span() const { return {offsets_[0], offsets_[1] - offsets_[0]}; }
    std::optional<Span> sub_match_span(std::size_t index) const;

private:
    friend class RegExpMatches;
    RegExpMatch(const std::u16string* subject, const std::uint32_t* offsets, std::size_t groups)
        : subject_(subject), offsets_(offsets), groups_(groups) {}
    const std::u16string* subject_;
    const std::uint32_t* offsets_;  // start and end of the match, then of each group
    std::size_t groups_;
};

// The result of one Execute: the subject (one copy) and the offsets of every match.
class RegExpMatches {
public:
    RegExpMatches() = default;
    RegExpMatches(const RegExpMatches&) = delete;
    RegExpMatches& operator=(const RegExpMatches&) = delete;
    // Hands its buffers to the next collection.
    ~RegExpMatches();

    // An empty string with the capacity of the subject of the last collection released
    // to decode the next subject into: filling memory that was used
    // before costs far less than touching fresh pages, which on a page of several
    // megabytes takes longer than the match itself.
    static std::u16string spare_subject_buffer();

    std::size_t count() const { return offsets_.size() / stride(); }
    // `index` is 0-based and must be below count().
    RegExpMatch item(std::size_t index) const {
        return RegExpMatch(&subject_, offsets_.data() + index * stride(), groups_);
    }
    std::size_t group_count() const { return groups_; }
    const std::u16string& subject() const { return subject_; }

private:
    friend class RegExp;
    std::size_t stride() const { return 2 * (groups_ + 1); }
    std::u16string subject_;
    std::size_t groups_ = 0;
    std::vector<std::uint32_t> offsets_;
};

// Matches found straight in GBK text: the text (up to its first NUL; a copy, or the
// caller's own handed over) and the byte offsets of every match.
class ByteMatches {
public:
    static constexpr std::uint32_t kUnset = 0xFFFFFFFF;

    // Takes the buffers the last collection released left (see
    // RegExpMatches::spare_subject_buffer for why).
    ByteMatches();
    ByteMatches(const ByteMatches&) = delete;
    ByteMatches& operator=(const ByteMatches&) = delete;
    ~ByteMatches();

    std::size_t count() const { return offsets_.size() / stride(); }
    std::size_t group_count() const { return groups_; }
    std::string_view text() const { return {data_, size_}; }
    // The offsets of match i (from 0) start at offsets()[i * stride()]: the match's start
    // and end, then each group's (kUnset for a group that took no part). For read-backs
    // that want no more than a copy of the bytes.
    std::size_t stride() const { return 2 * (groups_ + 1); }
    const std::uint32_t* offsets() const { return offsets_.data(); }
    const char* bytes() const { return data_; }
    // Match `index` (from 0) when `k` is 0, else its group k (from 1), as a byte span;
    // nullopt for a group that took no part.
    std::optional<Span> span(std::size_t index, std::size_t k = 0) const;

private:
    friend class RegExp;
    // Room for `n` bytes of text, not initialised (the matcher copies into it).
    char* reserve(std::size_t n);
    // The text itself, instead of a copy.
    void take(std::string&& text);

    const char* data_ = nullptr;     // `size_` bytes: in bytes_ or taken_
    std::unique_ptr<char[]> bytes_;  // `capacity_` bytes
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
    std::string taken_;
    std::vector<std::uint32_t> offsets_;
    std::size_t groups_ = 0;
};

// The result of a run over GBK text, by the engine that ran it: `bytes` when the direct
// matcher did, else `units`, over the decoded text. Both null when the run failed.
struct TextMatches {
    std::shared_ptr<const ByteMatches> bytes;
    std::shared_ptr<const RegExpMatches> units;
};

class RegExp {
public:
    RegExp();
    ~RegExp();
    RegExp(const RegExp&) = delete;
    RegExp& operator=(const RegExp&) = delete;

    // Properties; a new object has an empty pattern and every flag off. Setting them
    // validates nothing: the pattern is compiled by the first Execute or Replace after
    // a change, and once only.
    const std::u16string& pattern() const { return pattern_; }
    void set_pattern(std::u16string_view pattern);
    bool ignore_case() const { return ignore_case_; }
    void set_ignore_case(bool on);
    bool multiline() const { return multiline_; }
    void set_multiline(bool on);
    bool global() const { return global_; }
    void set_global(bool on) { global_ = on; }
    // Whether execute_text may share a run over a large text with a second thread (it
    // may unless told otherwise). A process that does nothing else but the run and its
    // output gains nothing by it on a busy two-core machine and holds the matches twice
    // while the threads' shares are joined.
    bool second_thread() const { return second_thread_; }
    void set_second_thread(bool on) { second_thread_ = on; }

    // Every non-overlapping match from left to right (only the first without Global);
    // after an empty match the next attempt starts one unit later. Null when the
    // pattern is not valid or the run failed; `why` (when given) then says which.
    std::shared_ptr<const RegExpMatches> execute(std::u16string subject,
                                                 const RunBudget& budget = RunBudget(),
                                                 RunError* why = nullptr) const;

    // `source` with the matches replaced by `replacement`, in which $1 to $99 stand for
    // a group, $& for the match, $` and $' for the text before and after it and $$ for
    // a dollar sign; any other dollar is itself. Nullopt as for execute(). Building the
    // result spends the same budget, and a result longer than `max_units` (it can grow
    // with the square of the source: $' on every character) fails with RunError::limit.
    static constexpr std::size_t kMaxReplacedUnits = std::size_t{128} << 20;  // 256 MB
    std::optional<std::u16string> replace(std::u16string_view source,
                                          std::u16string_view replacement,
                                          const RunBudget& budget = RunBudget(),
                                          RunError* why = nullptr,
                                          std::size_t max_units = kMaxReplacedUnits) const;

    // The same result handed to `piece` in order, piece by piece, instead of built: for a
    // caller that writes it out. The whole result is measured first (against the budget
    // and `max_units`), so that a replace that fails hands over nothing.
    RunError replace_pieces(std::u16string source, std::u16string_view replacement,
                            const RunBudget& budget,
                            const std::function<void(std::u16string_view)>& piece,
                            std::size_t max_units = kMaxReplacedUnits) const;

    // Every match in GBK `text`, which ends at its first NUL, as execute finds them in its
    // UTF-16 form: straight over the bytes when the direct matcher runs the pattern and
    // reads the text, else over the decoded text. Failures as for execute().
    TextMatches execute_text(std::string_view text, const RunBudget& budget = RunBudget(),
                             RunError* why = nullptr) const;
    // The same for a text the caller gives up: the matches keep it instead of a copy (or,
    // when the general engine runs, it is freed once decoded).
    TextMatches execute_text(std::string&& text, const RunBudget& budget = RunBudget(),
                             RunError* why = nullptr) const;

    // Whether the pattern compiles (compiling it if needed), and why not.
    bool is_valid() const;
    std::string error() const;

    // The engine execute_text runs straight over GBK text, when the pattern is simple
    // enough; null otherwise (or when it doesn't compile). Tests run it alone.
    const direct::DirectMatcher* direct_matcher() const;

private:
    struct Compiled;
    const Compiled* compiled() const;
    // The replace's result from its matches, into `out`; none, or why it stopped.
    static RunError build_replaced(const RegExpMatches& matches, std::u16string_view replacement,
                                   const RunBudget& budget, std::size_t max_units,
                                   std::u16string& out);
    // The length of the replace's result; none, or why it stopped.
    static RunError measure_replaced(const RegExpMatches& matches, std::u16string_view replacement,
                                     const RunBudget& budget, std::size_t max_units,
                                     std::size_t& length);
    RunError run(const std::u16string& subject, RegExpMatches& into, const RunBudget& budget) const;
    // Both execute_text: `owned` is the text when the caller gives it up.
    TextMatches execute_text(std::string_view text, std::string* owned, const RunBudget& budget,
                             RunError* why) const;

    std::u16string pattern_;
    bool ignore_case_ = false;
    bool multiline_ = false;
    bool global_ = false;
    bool second_thread_ = true;
    // Compiled on first use by const calls, which copies of an object sharing this one
    // may make on several threads at once: the lock guards the compiled pattern and
    // its JIT code while they are made.
    mutable std::mutex compile_mutex_;
    mutable std::unique_ptr<Compiled> compiled_;
};

}  // namespace xlt::regex
