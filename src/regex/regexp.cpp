/*
 * Runs the component's patterns. A RegExp compiles lazily, under a lock: it translates the pattern
 * to PCRE2 syntax, compiles it, and for a simple translation also builds the direct matcher.
 * execute and replace run the PCRE2 back end into a RegExpMatches offset vector; execute_text
 * tries the direct matcher over GBK bytes first and otherwise decodes to UTF-16. Replace results
 * are made in two passes over one piece walk: a measuring pass against the budget and max_units,
 * then a building or handing-over pass. Released collections leave their largest buffers in one
 * process-wide pool that the next collection or run takes from.
 */
#include "regex/regexp.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>

#include "regex/direct/direct_matcher.h"
#include "regex/pcre/compiled_pattern.h"
#include "regex/syntax/regexp_translate.h"
#include "text/gbk_convert.h"
#include "text/text.h"

namespace xlt::regex {
namespace {

constexpr std::uint32_t kUnset = pcre::CompiledPattern::kUnset;
// Both engines write into offset vectors that RegExpMatch and ByteMatches read with one test for
// an unset group, so all three must use the same marker.
static_assert(kUnset == ByteMatches::kUnset && kUnset == direct::DirectMatcher::kUnset);

// Buffers of released collections, kept for the next one (at most one of each, the
// largest below a cap). Shared by the threads under a lock, not thread_local: see
// spare_pool.h.
constexpr std::size_t kSpareCapUnits = 64 * 1024 * 1024;
// kSpareCapUnits counts elements (char16_t or uint32_t), kSpareCapBytes counts bytes; a buffer
// over its cap is freed with its owner instead of being pooled.
constexpr std::size_t kSpareCapBytes = 256 * 1024 * 1024;
struct SpareBuffers {
    std::u16string subject;
    std::vector<std::uint32_t> offsets;
    std::unique_ptr<char[]> bytes;
    std::size_t bytes_capacity = 0;
    std::vector<std::uint32_t> byte_offsets;
};
class Spare {
public:
    // Runs `use` on the spare buffers, alone.
    template <typename Use>
    static auto with(Use use) {
        // A function-local static, so its creation on first use is thread-safe.
        static Spare* spare = new Spare;  // never destroyed: collections may outlive statics
        std::lock_guard lock(spare->mutex_);
        return use(spare->buffers_);
    }

private:
    std::mutex mutex_;
    SpareBuffers buffers_;
};

}  // namespace

std::u16string_view RegExpMatch::value() const {
    // offsets_[0] and offsets_[1] are the match's start and end in subject_ units.
    return std::u16string_view(*subject_).substr(offsets_[0], offsets_[1] - offsets_[0]);
}

bool RegExpMatch::sub_match_taken_part(std::size_t index) const {
    // Group k's start and end sit at 2 + 2k and 3 + 2k, after the whole match's pair. An index at
    // or past groups_ counts as not taking part, so sub_match and sub_match_span give empty and
    // nullopt instead of reading past this match's offsets.
    return index < groups_ && offsets_[2 + 2 * index] != kUnset;
}

std::u16string_view RegExpMatch::sub_match(std::size_t index) const {
    if (!sub_match_taken_part(index)) {
        return {};
    }
    const std::uint32_t start = offsets_[2 + 2 * index];
    const std::uint32_t end = offsets_[3 + 2 * index];
    return std::u16string_view(*subject_).substr(start, end - start);
}

std::optional<Span> RegExpMatch::sub_match_span(std::size_t index) const {
    if (!sub_match_taken_part(index)) {
        return std::nullopt;
    }
    return Span{offsets_[2 + 2 * index], offsets_[3 + 2 * index] - offsets_[2 + 2 * index]};
}

RegExpMatches::~RegExpMatches() {
    Spare::with([this](SpareBuffers& spare) {
        // A buffer replaces the pooled one only when larger and within the cap. For example, with
        // 1 M units pooled, a 4 M buffer is kept and the 1 M one freed; a 100 M buffer is freed.
        if (subject_.capacity() > spare.subject.capacity() &&
            subject_.capacity() <= kSpareCapUnits) {
            spare.subject = std::move(subject_);
        }
        if (offsets_.capacity() > spare.offsets.capacity() &&
            offsets_.capacity() <= kSpareCapUnits) {
            spare.offsets = std::move(offsets_);
        }
    });
}

std::u16string RegExpMatches::spare_subject_buffer() {
    std::u16string buffer = Spare::with([](SpareBuffers& spare) {
        std::u16string taken = std::move(spare.subject);
        // A moved-from string is only valid-but-unspecified, so the pool's slot is reset to empty
        // explicitly.
        spare.subject = std::u16string();
        return taken;
    });
    // clear keeps the capacity, which is the point of taking the buffer.
    buffer.clear();
    return buffer;
}

ByteMatches::ByteMatches() {
    Spare::with([this](SpareBuffers& spare) {
        bytes_ = std::move(spare.bytes);
        // exchange leaves the pool's slots empty, so two live ByteMatches never hold the same
        // buffer. The byte contents need no clearing because reserve sets size_ afresh.
        capacity_ = std::exchange(spare.bytes_capacity, 0);
        offsets_ = std::exchange(spare.byte_offsets, {});
    });
    offsets_.clear();
}

ByteMatches::~ByteMatches() {
    Spare::with([this](SpareBuffers& spare) {
        // capacity_ tracks bytes_ exactly, because reserve sets both together.
        if (capacity_ > spare.bytes_capacity && capacity_ <= kSpareCapBytes) {
            spare.bytes = std::move(bytes_);
            spare.bytes_capacity = capacity_;
        }
        if (offsets_.capacity() > spare.byte_offsets.capacity() &&
            offsets_.capacity() * sizeof(std::uint32_t) <= kSpareCapBytes) {
            spare.byte_offsets = std::move(offsets_);
        }
    });
}

char* ByteMatches::reserve(std::size_t n) {
    // The buffer only grows; a reallocation drops the old contents, which reserve's callers
    // overwrite anyway.
    if (capacity_ < n) {
        bytes_.reset(new char[n]);
        capacity_ = n;
    }
    size_ = n;
    data_ = bytes_.get();
    return bytes_.get();
}

void ByteMatches::take(std::string&& text) {
    // data_ now points into taken_. bytes_ stays as it was and is pooled at destruction.
    taken_ = std::move(text);
    size_ = taken_.size();
    data_ = taken_.data();
}

std::optional<Span> ByteMatches::span(std::size_t index, std::size_t k) const {
    // With 2 groups the stride is 6, so match 1, group 2 starts at 6 + 4 = 10.
    const std::uint32_t* at = offsets_.data() + index * stride() + 2 * k;
    if (at[0] == kUnset) {
        return std::nullopt;
    }
    return Span{at[0], at[1] - at[0]};
}

// pcre is null when the pattern is invalid, and error then says why; direct is set only when pcre
// compiled and the translation also gave a simple form.
struct RegExp::Compiled {
    std::unique_ptr<pcre::CompiledPattern> pcre;
    std::unique_ptr<direct::DirectMatcher> direct;
    std::string error;
};

RegExp::RegExp() = default;
RegExp::~RegExp() = default;

void RegExp::set_pattern(std::u16string_view pattern) {
    pattern_.assign(pattern);
    // A new pattern always drops the compiled form, even if it is the same text; the flags below
    // drop it only on an actual change.
    compiled_.reset();
}

void RegExp::set_ignore_case(bool on) {
    if (on != ignore_case_) {
        ignore_case_ = on;
        compiled_.reset();
    }
}

void RegExp::set_multiline(bool on) {
    if (on != multiline_) {
        multiline_ = on;
        compiled_.reset();
    }
}

const RegExp::Compiled* RegExp::compiled() const {
    // The lock is held through the whole compile, so simultaneous first calls compile once. The
    // returned pointer stays valid until a setter resets compiled_.
    std::lock_guard lock(compile_mutex_);
    if (compiled_) {
        return compiled_.get();
    }
    // Created before translating, so a failed translation is also cached: the same error is
    // returned without retrying until a setter changes something.
    compiled_ = std::make_unique<Compiled>();
    Compiled& c = *compiled_;
    syntax::Translation t = syntax::translate(pattern_, ignore_case_, multiline_);
    if (!t.ok) {
        c.error = t.error;
        return compiled_.get();
    }
    c.pcre = pcre::CompiledPattern::compile(t, pattern_, ignore_case_, multiline_, c.error);
    if (c.pcre && t.simple) {
        c.direct = direct::DirectMatcher::build(*t.simple, t.groups);
    }
    return compiled_.get();
}

bool RegExp::is_valid() const {
    return compiled()->pcre != nullptr;
}

std::string RegExp::error() const {
    return compiled()->error;
}

const direct::DirectMatcher* RegExp::direct_matcher() const {
    return compiled()->direct.get();
}

RunError RegExp::run(const std::u16string& subject, RegExpMatches& into,
                     const RunBudget& budget) const {
    const Compiled* c = compiled();
    if (!c->pcre) {
        return RunError::syntax;
    }
    // count() divides by stride(), which depends on groups_, so groups_ must be set before offsets
    // are filled.
    into.groups_ = c->pcre->groups();
    Spare::with([&into](SpareBuffers& spare) {
        // Swapping hands the pool the smaller vector and leaves this run the larger one to fill.
        if (into.offsets_.capacity() < spare.offsets.capacity()) {
            into.offsets_.swap(spare.offsets);
        }
    });
    return c->pcre->run(subject, global_, into.offsets_, budget);
}

std::shared_ptr<const RegExpMatches> RegExp::execute(std::u16string subject,
                                                     const RunBudget& budget, RunError* why) const {
    // The subject is moved into the shared collection, so the views RegExpMatch hands out live as
    // long as the collection does.
    auto matches = std::make_shared<RegExpMatches>();
    matches->subject_ = std::move(subject);
    const RunError error = run(matches->subject_, *matches, budget);
    if (why) {
        *why = error;
    }
    if (error != RunError::none) {
        // The discarded collection's destructor still returns its buffers to the pool.
        return nullptr;
    }
    return matches;
}

TextMatches RegExp::execute_text(std::string_view text, const RunBudget& budget,
                                 RunError* why) const {
    return execute_text(text, nullptr, budget, why);
}

TextMatches RegExp::execute_text(std::string&& text, const RunBudget& budget, RunError* why) const {
    // The string binds to the view parameter as well as being passed as owned, so both name the
    // same bytes.
    return execute_text(text, &text, budget, why);
}

TextMatches RegExp::execute_text(std::string_view text, std::string* owned, const RunBudget& budget,
                                 RunError* why) const {
    if (const direct::DirectMatcher* direct = direct_matcher()) {
        const std::size_t two_threads_from =
            second_thread_ ? direct::DirectMatcher::kTwoThreadsFrom : std::string_view::npos;
        auto found = std::make_shared<ByteMatches>();
        found->groups_ = direct->groups();
        // The engine looks for a NUL on its way through the text; only a text that holds
        // one is run again up to it.
        std::size_t nul = std::string_view::npos;
        // When the caller gives the text up, the matcher copies nothing and the collection later
        // takes the string; otherwise the text is copied into reserved room.
        bool ran = direct->run(text, global_, found->offsets_,
                               owned ? nullptr : found->reserve(text.size()), two_threads_from,
                               &nul, &budget);
        if (!ran && nul != std::string_view::npos && budget.stop_reason() == RunError::none) {
            text = text::before_nul(text);
            if (owned) {
                // Truncating the owned string keeps the text that is taken consistent with the
                // prefix that was matched. The view is re-pointed at the truncated string.
                owned->resize(text.size());
                text = *owned;
            }
            // The failed first run may have left offsets behind.
            found->offsets_.clear();
            ran = direct->run(text, global_, found->offsets_,
                              owned ? nullptr : found->reserve(text.size()), two_threads_from,
                              nullptr, &budget);
        }
        // A spent budget ends the run here, without decoding the text for the other engine.
        if (!ran && budget.stop_reason() != RunError::none) {
            if (why) {
                *why = budget.stop_reason();  // spent: the general engine gets nothing more
            }
            return {};
        }
        // A failure with budget left means the direct matcher could not read this text, so control
        // falls through to decoding.
        if (ran) {
            if (why) {
                *why = RunError::none;
            }
            if (owned) {
                found->take(std::move(*owned));
            }
            return {std::move(found), nullptr};
        }
    }
    std::u16string subject =
        text::gbk_to_utf16(text::before_nul(text), RegExpMatches::spare_subject_buffer());
    if (owned) {
        // Swapping with an empty string frees the capacity; clear would keep it.
        std::string().swap(*owned);  // decoded: not needed beside its UTF-16 form
    }
    return {nullptr, execute(std::move(subject), budget, why)};
}

std::optional<std::u16string> RegExp::replace(std::u16string_view source,
                                              std::u16string_view replacement,
                                              const RunBudget& budget, RunError* why,
                                              std::size_t max_units) const {
    RegExpMatches matches;
    matches.subject_.assign(source);
    RunError error = run(matches.subject_, matches, budget);
    std::u16string out;
    if (error == RunError::none) {
        // A result within max_units can still exhaust memory; both exceptions are reported as
        // RunError::limit instead of escaping.
        try {
            error = build_replaced(matches, replacement, budget, max_units, out);
        } catch (const std::bad_alloc&) {
            error = RunError::limit;
        } catch (const std::length_error&) {
            error = RunError::limit;
        }
    }
    if (why) {
        *why = error;
    }
    if (error != RunError::none) {
        return std::nullopt;
    }
    return out;
}

namespace {

// Calls `piece` with every piece of the replace's result in order (text between matches,
// then each match's replacement, then the rest); stops when it returns false.
template <typename Piece>
void for_each_piece(const RegExpMatches& matches, std::u16string_view subject,
                    std::u16string_view replacement, Piece&& piece) {
    const std::size_t groups = matches.group_count();
    std::size_t copied = 0;
    for (std::size_t i = 0; i < matches.count(); ++i) {
        const RegExpMatch m = matches.item(i);
        // The subject text from the previous match's end up to this match's start.
        if (!piece(subject.substr(copied, m.first_index() - copied))) {
            return;
        }
        for (std::size_t k = 0; k < replacement.size(); ++k) {
            const char16_t c = replacement[k];
            const char16_t next = k + 1 < replacement.size() ? replacement[k + 1] : 0;
            std::u16string_view part = replacement.substr(k, 1);
            // A lone trailing $, or $ followed by a character that names nothing (such as "$x" or
            // "$0"), leaves part as the single "$"; k is not advanced, so the next character is
            // copied on the next pass.
            if (c != '$' || k + 1 == replacement.size()) {
                // the character itself
            } else if (next == '$') {
                ++k;
            } else if (next == '&') {
                part = m.value();
                ++k;
            } else if (next == '`') {
                part = subject.substr(0, m.first_index());
                ++k;
            } else if (next == '\'') {
                part = subject.substr(m.first_index() + m.length());
                ++k;
            } else if (next >= '0' && next <= '9') {
                // Two digits when they name a group, else one digit when it does.
                const std::size_t n = next - '0';
                const char16_t after = k + 2 < replacement.size() ? replacement[k + 2] : 0;
                // With 3 groups, "$12" gives 12 > 3, so it becomes group 1 followed by a literal
                // "2"; with 12 groups it is group 12.
                if (after >= '0' && after <= '9' && n * 10 + (after - '0') >= 1 &&
                    n * 10 + (after - '0') <= groups) {
                    part = m.sub_match(n * 10 + (after - '0') - 1);
                    k += 2;
                } else if (n >= 1 && n <= groups) {
                    part = m.sub_match(n - 1);
                    k += 1;
                }
            }
            if (!piece(part)) {
                return;
            }
        }
        // Start of the next copied gap: this match's end.
        copied = m.first_index() + m.length();
    }
    // The text after the last match; the callback's result no longer matters here.
    piece(subject.substr(copied));
}

}  // namespace

namespace {

// Whether the budget still holds after `units` more of work, reading the clock every so
// many pieces or units.
class BuildBudget {
public:
    explicit BuildBudget(const RunBudget& budget) : budget_(budget) {}

    bool still_in(std::size_t units) {
        constexpr std::size_t kWorkBetweenChecks = std::size_t{1} << 16;
        // Adding one per call makes even empty pieces count, so a long run of empty matches still
        // reaches a clock check every 65536 calls.
        work_ += units + 1;
        if (work_ >= kWorkBetweenChecks) {
            work_ = 0;
            if (budget_.spent()) {
                // Records why the build stopped, for the caller to return.
                error = budget_.stop_reason();
                return false;
            }
        }
        return true;
    }

    RunError error = RunError::none;

private:
    const RunBudget& budget_;
    std::size_t work_ = 0;
};

}  // namespace

RunError RegExp::measure_replaced(const RegExpMatches& matches, std::u16string_view replacement,
                                  const RunBudget& budget, std::size_t max_units,
                                  std::size_t& length) {
    BuildBudget check(budget);
    length = 0;
    for_each_piece(matches, matches.subject_, replacement, [&](std::u16string_view piece) {
        // Written as a subtraction so the sum cannot overflow; length never exceeds max_units, so
        // max_units - length never wraps.
        if (piece.size() > max_units - length) {
            check.error = RunError::limit;
            return false;
        }
        length += piece.size();
        // Measuring costs per piece, not per unit, so no unit count is charged.
        return check.still_in(0);
    });
    return check.error;
}

RunError RegExp::build_replaced(const RegExpMatches& matches, std::u16string_view replacement,
                                const RunBudget& budget, std::size_t max_units,
                                std::u16string& out) {
    // Measured first, so that a result over the limit is refused before any of it is
    // made, and the one that is made is allocated once.
    std::size_t length = 0;
    if (const RunError error = measure_replaced(matches, replacement, budget, max_units, length);
        error != RunError::none) {
        return error;
    }
    BuildBudget check(budget);
    // The exact measured length, so appending never reallocates.
    out.reserve(length);
    for_each_piece(matches, matches.subject_, replacement, [&](std::u16string_view piece) {
        out.append(piece);
        // Copying costs per unit, so the piece's length is charged.
        return check.still_in(piece.size());
    });
    return check.error;
}

RunError RegExp::replace_pieces(std::u16string source, std::u16string_view replacement,
                                const RunBudget& budget,
                                const std::function<void(std::u16string_view)>& piece,
                                std::size_t max_units) const {
    RegExpMatches matches;
    // The source is taken by value and moved in, so the subject is not copied again.
    matches.subject_ = std::move(source);
    RunError error = run(matches.subject_, matches, budget);
    std::size_t length = 0;
    if (error == RunError::none) {
        error = measure_replaced(matches, replacement, budget, max_units, length);
    }
    if (error != RunError::none) {
        return error;
    }
    // Measured within the budget: handing the pieces over is bounded work, and stopping
    // halfway would leave the caller half a result.
    for_each_piece(matches, matches.subject_, replacement, [&](std::u16string_view p) {
        // The callback is called without budget checks, since the measure pass already bounded the
        // work.
        piece(p);
        return true;
    });
    return RunError::none;
}

}  // namespace xlt::regex
