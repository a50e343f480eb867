#include "regex/pcre/compiled_pattern.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>
#include <unordered_map>

#include "regex/pcre/jit_early_fail.h"
#include "regex/pcre/pcre2_handles.h"

namespace xlt::regex::pcre {
namespace {

// Bounds of one run. PCRE2 counts its match limit afresh at every start position and
// can't be stopped inside a call, so a search is made in calls that may each start a
// match only within a stretch of positions, and the run's budget is looked at between
// calls. The stretch and the limit of each position go together, so that one call does
// at most about kCallSteps steps: a stretch that runs into the limit is tried again one
// position at a time. A position alone first gets kPositionSteps, then up to four times
// as many again, as long as a call would take at most kMaxCallSeconds at the rate the
// last one went (a cancel is never kept waiting longer). A step costs 5 to 20 ns.
//
// A position that needs more is tried once more with a guarded compile of the same
// translation: PCRE2_AUTO_CALLOUT puts a callout before every item, and the callout
// looks at the budget every kCalloutsBetweenChecks calls, so that position may spend
// whatever is left of the run's budget and still stops within microseconds of a cancel
// or the deadline. Callouts cost the JIT its start-of-match optimisations and slow a
// search several times, so only such a position pays for them, and once one did, the
// later ones of the run go to the guard after kPositionSteps without growing it.
// Growing the step limit instead (doubling it within the time left) would keep a
// cancel waiting for as long as the last call takes, which without a deadline is
// unbounded. Heap and JIT stack limits leave room for a repeat over a few million
// units.
constexpr std::uint32_t kPositionSteps = 4'000'000;
constexpr std::uint32_t kCallSteps = 2'000'000;
constexpr double kMaxCallSeconds = 0.12;
constexpr std::size_t kMaxStretch = 1024;
constexpr std::uint32_t kCalloutsBetweenChecks = 1024;
// Calls that found a match before the budget is looked at again (each ended at most
// kCallSteps steps after the last look).
constexpr int kCallsBetweenChecks = 8;
constexpr std::uint32_t kHeapLimitKiB = 256 * 1024;
constexpr std::size_t kJitStackStart = 64 * 1024;
constexpr std::size_t kJitStackMax = 256 * 1024 * 1024;

std::string error_text(int code) {
    PCRE2_UCHAR buffer[256];
    const int n = pcre2_get_error_message(code, buffer, 256);
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += static_cast<char>(buffer[i] < 0x80 ? buffer[i] : '?');
    }
    return out;
}

// How many iterations of a tallied loop (a "c" callout) ended where, by the loop's
// hidden group, where the loop started and where the iteration ended. Read back only
// along the path being tried: every iteration moves, so what was written for a place
// since this path's last iteration ended there lies deeper in the search, past it.
struct RepeatTallies {
    PCRE2_SIZE start_match = PCRE2_UNSET;  // a new start position forgets the rest
    std::vector<std::unordered_map<std::uint64_t, std::uint32_t>> by_loop;

    std::unordered_map<std::uint64_t, std::uint32_t>& loop(std::uint64_t group) {
        if (by_loop.size() <= group) {
            by_loop.resize(group + 1);
        }
        return by_loop[group];
    }
};

// Where group `g` starts and ends, when it is set and below `top`.
std::optional<std::pair<std::size_t, std::size_t>> copy_at(const PCRE2_SIZE* ovector,
                                                           std::uint32_t top, std::uint32_t g) {
    if (g >= top || ovector[2 * g] == PCRE2_UNSET) {
        return std::nullopt;
    }
    return std::make_pair(ovector[2 * g], ovector[2 * g + 1]);
}

// The string callouts of repeats (see regexp_translate.h).
int check_repeat(pcre2_callout_block* block, void* data) {
    if (block->callout_string == nullptr || block->callout_string_length == 0) {
        return 0;
    }
    const PCRE2_SPTR text = block->callout_string;
    const char16_t kind = text[0];
    std::uint64_t numbers[3] = {0, 0, 0};
    std::size_t n = 0;
    for (PCRE2_SIZE i = kind >= 'a' && kind <= 'z' ? 1 : 0; i < block->callout_string_length; ++i) {
        if (text[i] == ',') {
            n = std::min<std::size_t>(n + 1, 2);
        } else {
            numbers[n] = numbers[n] * 10 + (text[i] - '0');
        }
    }
    const auto set_at = [&](std::uint64_t group) {
        return group < block->capture_top ? block->offset_vector[2 * group] : PCRE2_UNSET;
    };
    if (kind == 'r') {
        std::vector<std::uint32_t> slots;
        std::uint32_t slot = 0;
        for (PCRE2_SIZE i = 1; i <= block->callout_string_length; ++i) {
            if (i == block->callout_string_length || text[i] == ',') {
                slots.push_back(slot);
                slot = 0;
            } else {
                slot = slot * 10 + (text[i] - '0');
            }
        }
        const std::vector<std::uint32_t> copies(slots.begin() + 1, slots.end());
        const std::uint32_t latest = syntax::latest_copy(copies, [&](std::uint32_t g) {
            return copy_at(block->offset_vector, block->capture_top, g);
        });
        return latest == slots.front() ? 0 : 1;
    }
    const PCRE2_SIZE from = set_at(numbers[0]);
    if (from == PCRE2_UNSET) {
        return 0;
    }
    const PCRE2_SIZE here = block->current_position;
    if (kind == 'u' || kind == 'l') {
        const std::uint64_t width = numbers[1] == 0 ? 1 : numbers[1];
        const std::uint64_t count = (here - from) / width;
        return (kind == 'u' ? count > numbers[2] : count < numbers[2]) ? 1 : 0;
    }
    if (kind == 'c' || kind == 'd') {
        auto& tallies = *static_cast<RepeatTallies*>(data);
        if (tallies.start_match != block->start_match) {
            tallies.start_match = block->start_match;
            tallies.by_loop.clear();
        }
        auto& ended = tallies.loop(numbers[0]);
        const auto count_at = [&](PCRE2_SIZE at) -> std::uint64_t {
            if (at == from) {
                return 0;
            }
            const auto it = ended.find((std::uint64_t{from} << 32) | at);
            return it == ended.end() ? 0 : it->second;
        };
        if (kind == 'd') {
            return count_at(here) < numbers[2] ? 1 : 0;
        }
        const PCRE2_SIZE started = set_at(numbers[1]);
        if (started == PCRE2_UNSET || started == here) {
            return 1;
        }
        const std::uint64_t count = count_at(started) + 1;
        if (count > numbers[2]) {
            return 1;
        }
        ended[(std::uint64_t{from} << 32) | here] = static_cast<std::uint32_t>(count);
        return 0;
    }
    return from == here ? 1 : 0;
}

// What the callouts of a guarded call share.
struct GuardState {
    RepeatTallies tallies;
    const RunBudget* budget = nullptr;
    std::uint32_t unchecked = 0;
};

// The callouts of a guarded compile: the automatic ones (numbered, without a string)
// look at the budget now and then and abandon the search once it is spent; the
// translation's string callouts check their repeats as in any call.
int guard(pcre2_callout_block* block, void* data) {
    auto& state = *static_cast<GuardState*>(data);
    if (block->callout_string != nullptr) {
        return check_repeat(block, &state.tallies);
    }
    if (++state.unchecked >= kCalloutsBetweenChecks) {
        state.unchecked = 0;
        if (state.budget->spent()) {
            return PCRE2_ERROR_CALLOUT;
        }
    }
    return 0;
}

}  // namespace

struct CompiledPattern::Code {
    std::unique_ptr<pcre2_code, CodeDeleter> code;
    bool jit = false;  // compiled to machine code: matched through the JIT's own entry
    // With hidden groups: PCRE2's count and each user group's numbers (see Translation).
    std::uint32_t pcre_groups = 0;
    std::vector<std::vector<std::uint32_t>> slots;
    bool fold_subject = false;
    // The same translation with a callout before every item, for a position that needs
    // more steps than a plain call may take; compiled when one first does.
    std::u16string translated;
    std::uint32_t options = 0;
    std::unique_ptr<pcre2_code, CodeDeleter> guarded;
    bool guarded_jit = false;
};

CompiledPattern::CompiledPattern(std::unique_ptr<Code> code) : code_(std::move(code)) {}
CompiledPattern::~CompiledPattern() = default;

std::unique_ptr<CompiledPattern> CompiledPattern::compile(syntax::Translation& t,
                                                          std::u16string_view pattern,
                                                          bool ignore_case, bool multiline,
                                                          std::string& error) {
    std::unique_ptr<pcre2_compile_context, CompileContextDeleter> context(
        pcre2_compile_context_create(nullptr));
    pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);  // "." stops at LF only
    // Shapes the JIT could run wrongly go without the start-of-match optimisations.
    const auto options_for = [ignore_case](std::u16string_view translated) {
        return PCRE2_MATCH_UNSET_BACKREF | PCRE2_NEVER_UTF | PCRE2_NEVER_UCP |
               PCRE2_NEVER_BACKSLASH_C | PCRE2_USE_OFFSET_LIMIT |
               (ignore_case ? PCRE2_CASELESS : 0) |
               (jit_may_miss_matches(translated) ? PCRE2_NO_START_OPTIMIZE : 0);
    };
    auto c = std::make_unique<Code>();
    std::uint32_t options = options_for(t.pattern);
    int code = 0;
    PCRE2_SIZE offset = 0;
    c->code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(t.pattern.data()), t.pattern.size(),
                                options, &code, &offset, context.get()));
    if (!c->code && code == PCRE2_ERROR_PATTERN_TOO_LARGE) {
        // Repeats that fit one by one but not together: all of them as loops.
        t = syntax::translate(pattern, ignore_case, multiline, syntax::kSmallCopyLimit);
        options = options_for(t.pattern);
        c->code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(t.pattern.data()),
                                    t.pattern.size(), options, &code, &offset, context.get()));
    }
    if (!c->code) {
        error = error_text(code);
        return nullptr;
    }
    c->translated = t.pattern;
    c->options = options;
    c->pcre_groups = t.slots.empty() ? t.groups : t.pcre_groups;
    c->slots = t.slots;
    c->fold_subject = t.fold_subject;
    std::unique_ptr<CompiledPattern> out(new CompiledPattern(std::move(c)));
    out->groups_ = t.groups;
    return out;
}

bool CompiledPattern::jit() const {
    std::call_once(jit_once_, [this] {
        // Without the JIT (not built in, or out of memory) the interpreter runs instead.
        code_->jit = pcre2_jit_compile(code_->code.get(), PCRE2_JIT_COMPLETE) == 0;
    });
    return code_->jit;
}

bool CompiledPattern::have_guarded() const {
    // Once for every thread that runs this pattern: the first compiles, the others wait.
    std::call_once(guarded_once_, [this] {
        Code& c = *code_;
        std::unique_ptr<pcre2_compile_context, CompileContextDeleter> compile_context(
            pcre2_compile_context_create(nullptr));
        pcre2_set_newline(compile_context.get(), PCRE2_NEWLINE_LF);
        int code = 0;
        PCRE2_SIZE offset = 0;
        c.guarded.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(c.translated.data()),
                                      c.translated.size(), c.options | PCRE2_AUTO_CALLOUT, &code,
                                      &offset, compile_context.get()));
        c.guarded_jit = c.guarded && pcre2_jit_compile(c.guarded.get(), PCRE2_JIT_COMPLETE) == 0;
    });
    return code_->guarded != nullptr;
}

RunError CompiledPattern::run(std::u16string_view subject, bool global,
                              std::vector<std::uint32_t>& offsets, const RunBudget& budget) const {
    const Code* c = code_.get();
    if (subject.size() >= kUnset) {
        return RunError::limit;
    }
    if (budget.spent()) {
        return budget.stop_reason();
    }
    const bool use_jit = jit();
    std::unique_ptr<pcre2_match_context, MatchContextDeleter> context(
        pcre2_match_context_create(nullptr));
    pcre2_set_heap_limit(context.get(), kHeapLimitKiB);
    std::unique_ptr<pcre2_jit_stack, JitStackDeleter> stack(
        pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr));
    if (stack) {
        pcre2_jit_stack_assign(context.get(), nullptr, stack.get());
    }
    GuardState state;
    state.budget = &budget;
    RepeatTallies& tallies = state.tallies;
    const bool repeat_callouts = !c->slots.empty();
    if (repeat_callouts) {
        pcre2_set_callout(context.get(), check_repeat, &tallies);
    }
    std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(
        pcre2_match_data_create(c->pcre_groups + 1, nullptr));
    if (!data) {
        return RunError::limit;
    }
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    const std::size_t pairs = groups_ + 1;
    offsets.clear();
    std::u16string folded;
    if (c->fold_subject) {
        folded = subject;
        for (char16_t& unit : folded) {
            unit = syntax::case_representative(unit);
        }
    }
    const auto* units =
        reinterpret_cast<PCRE2_SPTR>(c->fold_subject ? folded.data() : subject.data());
    const std::size_t n = subject.size();
    std::size_t stretch = kMaxStretch;
    std::uint32_t position_steps = kPositionSteps;
    int unchecked_calls = 0;
    std::size_t start = 0;
    bool guard_next = false;  // the next call is the guarded one, at `start` alone
    bool guarded_before = false;
    auto fail = [&](RunError why) {
        offsets.clear();
        return why;
    };
    while (start <= n) {
        if (budget.known_spent() || ++unchecked_calls >= kCallsBetweenChecks) {
            unchecked_calls = 0;
            if (budget.spent()) {
                return fail(budget.stop_reason());
            }
        }
        const bool guarded = guard_next;
        guard_next = false;
        const std::size_t last_start = n - start < stretch ? n : start + stretch - 1;
        pcre2_set_offset_limit(context.get(), last_start);
        pcre2_set_match_limit(context.get(),
                              guarded        ? std::numeric_limits<std::uint32_t>::max()
                              : stretch == 1 ? position_steps
                                             : static_cast<std::uint32_t>(kCallSteps / stretch));
        // An attempt cut short by the step limit may have left tallies for its start.
        tallies.start_match = PCRE2_UNSET;
        tallies.by_loop.clear();
        int rc = 0;
        const auto call_start = std::chrono::steady_clock::now();
        if (guarded) {
            state.unchecked = 0;
            pcre2_set_callout(context.get(), guard, &state);
            pcre2_code* code = c->guarded.get();
            rc = c->guarded_jit
                     ? pcre2_jit_match(code, units, n, start, 0, data.get(), context.get())
                     : pcre2_match(code, units, n, start, 0, data.get(), context.get());
            if (repeat_callouts) {
                pcre2_set_callout(context.get(), check_repeat, &tallies);
            } else {
                pcre2_set_callout(context.get(), nullptr, nullptr);
            }
            if (rc == PCRE2_ERROR_CALLOUT) {
                return fail(budget.stop_reason());  // the guard found the budget spent
            }
            if (rc == PCRE2_ERROR_MATCHLIMIT) {
                return fail(RunError::timeout);  // 2^32 steps at one position
            }
        } else {
            rc = use_jit
                     ? pcre2_jit_match(c->code.get(), units, n, start, 0, data.get(), context.get())
                     : pcre2_match(c->code.get(), units, n, start, 0, data.get(), context.get());
        }
        if (rc == PCRE2_ERROR_NOMATCH) {
            if (last_start >= n) {
                break;
            }
            start = last_start + 1;  // no match starts in the stretch
            stretch = std::min(stretch * 2, kMaxStretch);
            unchecked_calls = kCallsBetweenChecks;  // a stretch may have cost a call's worth
            continue;
        }
        if (rc == PCRE2_ERROR_MATCHLIMIT) {
            unchecked_calls = kCallsBetweenChecks;
            if (stretch != 1) {
                stretch = 1;  // again from the same start, one position with the full limit
                continue;
            }
            if (!guarded_before) {
                // Again with more steps if a call with them stays short enough.
                const double took = std::max(
                    1e-6,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - call_start)
                        .count());
                const std::uint64_t more = std::min<std::uint64_t>(
                    {std::uint64_t{position_steps} * 4,
                     static_cast<std::uint64_t>(position_steps / took * kMaxCallSeconds),
                     std::numeric_limits<std::uint32_t>::max()});
                if (more > position_steps) {
                    position_steps = static_cast<std::uint32_t>(more);
                    continue;
                }
            }
            if (!have_guarded()) {
                return fail(RunError::timeout);
            }
            guard_next = true;
            guarded_before = true;
            position_steps = kPositionSteps;
            continue;
        }
        if (rc < 0) {
            return fail(RunError::limit);  // heap limit, JIT stack or memory
        }
        for (std::size_t k = 0; k < pairs; ++k) {
            std::size_t from = k;
            if (k != 0 && !c->slots.empty()) {
                from = syntax::latest_copy(c->slots[k], [&](std::uint32_t g) {
                    return copy_at(ovector, static_cast<std::uint32_t>(rc), g);
                });
            }
            const bool set = static_cast<int>(from) < rc && ovector[2 * from] != PCRE2_UNSET;
            offsets.push_back(set ? static_cast<std::uint32_t>(ovector[2 * from]) : kUnset);
            offsets.push_back(set ? static_cast<std::uint32_t>(ovector[2 * from + 1]) : kUnset);
        }
        if (!global) {
            break;
        }
        start = ovector[1] == ovector[0] ? ovector[1] + 1 : ovector[1];
        stretch = std::min(stretch * 2, kMaxStretch);
    }
    return RunError::none;
}

}  // namespace xlt::regex::pcre
