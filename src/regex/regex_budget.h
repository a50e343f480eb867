// The budget of one run of the regular-expression component: a deadline in wall-clock
// time and a cancel flag, shared by everything the run does (every start position,
// both engines, both threads of a large text). A run that finds it spent stops and
// fails; the budget then says why.
//
// One budget serves one run, or several runs that together must end in time (a caller
// checking its own expressions one after another can pass the same one to each). The
// cancel flag may be set from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <string>

namespace xlt::regex {

// Why a run of the component gave no result.
enum class RunError {
    none,
    syntax,     // the pattern is not valid
    timeout,    // the deadline passed
    cancelled,  // the cancel flag was set
    limit,      // memory or stack ran out
};

// The kind as scripts see it: "syntax", "timeout", "cancelled", "limit" ("" for none).
const char* run_error_kind(RunError error);
// What the user is told, in UTF-8: "匹配超时：表达式在此文本上回溯过多", "已取消", …
const std::string& run_error_message(RunError error);

class RunBudget {
public:
    using Clock = std::chrono::steady_clock;

    // No deadline: only cancelling stops the run.
    RunBudget() = default;
    // A deadline `limit` from now; a limit of zero or less means none.
    explicit RunBudget(Clock::duration limit)
        : deadline_(limit > Clock::duration::zero() ? Clock::now() + limit
                                                    : Clock::time_point::max()) {}
    // From seconds as a user gives them: 0 (or less) for none; any positive limit is at
    // least a millisecond, so that a tiny one never rounds down to none.
    static RunBudget seconds(double limit);

    // Not copied: a copy would not hear of a cancel of the original.
    RunBudget(const RunBudget&) = delete;
    RunBudget& operator=(const RunBudget&) = delete;

    // From any thread: runs under this budget stop soon after.
    void cancel() { cancel_.store(true, std::memory_order_relaxed); }
    bool cancel_requested() const { return cancel_.load(std::memory_order_relaxed); }

    bool has_deadline() const { return deadline_ != Clock::time_point::max(); }
    Clock::time_point deadline() const { return deadline_; }
    // Time left before the deadline (zero once passed; very long without one).
    Clock::duration remaining() const {
        if (!has_deadline()) {
            return Clock::duration::max();
        }
        const Clock::time_point now = Clock::now();
        return now < deadline_ ? deadline_ - now : Clock::duration::zero();
    }

    // Whether the run must stop now (deadline passed or cancelled); once true it stays
    // true, and stop_reason() says which came first. Reads the clock: callers in tight
    // loops call it every so many steps.
    bool spent() const {
        if (stop_.load(std::memory_order_relaxed) != 0) {
            return true;
        }
        if (cancel_requested()) {
            return stop(RunError::cancelled);
        }
        if (has_deadline() && coarse_now() >= deadline_) {
            return stop(RunError::timeout);
        }
        return false;
    }
    // Without reading the clock: whether spent() has said so, or cancel was asked.
    bool known_spent() const {
        return stop_.load(std::memory_order_relaxed) != 0 || cancel_requested();
    }
    // timeout or cancelled once spent() said so; none before.
    RunError stop_reason() const { return static_cast<RunError>(stop_.load()); }

    // The clock as spent() reads it: a few nanoseconds a read, a few milliseconds late
    // at most.
    static Clock::time_point coarse_now();

private:
    bool stop(RunError why) const {
        int expected = 0;
        stop_.compare_exchange_strong(expected, static_cast<int>(why));
        return true;
    }

    Clock::time_point deadline_ = Clock::time_point::max();
    std::atomic<bool> cancel_{false};
    mutable std::atomic<int> stop_{0};
};

}  // namespace xlt::regex
