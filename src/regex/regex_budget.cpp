/*
 * Gives each RunError its kind for scripts and its UTF-8 message for the user, turns a limit in
 * seconds into a RunBudget, and supplies the coarse clock that RunBudget::spent compares with the
 * deadline. The messages are function-local statics, so the references handed out stay valid for
 * the rest of the program.
 */
#include "regex/regex_budget.h"

#include <algorithm>
#include <ctime>

namespace xlt::regex {

const char* run_error_kind(RunError error) {
    switch (error) {
        case RunError::none:
            return "";
        case RunError::syntax:
            return "syntax";
        case RunError::timeout:
            return "timeout";
        case RunError::cancelled:
            return "cancelled";
        case RunError::limit:
            return "limit";
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer.
    return "";
}

const std::string& run_error_message(RunError error) {
    static const std::string none;
    static const std::string syntax = "表达式有误";
    static const std::string timeout = "匹配超时：表达式在此文本上回溯过多";
    static const std::string cancelled = "已取消";
    static const std::string limit = "匹配所需内存超出限制";
    switch (error) {
        case RunError::none:
            return none;
        case RunError::syntax:
            return syntax;
        case RunError::timeout:
            return timeout;
        case RunError::cancelled:
            return cancelled;
        case RunError::limit:
            return limit;
    }
    return none;
}

RunBudget RunBudget::seconds(double limit) {
    // The negated test also sends NaN to the budget without a deadline, because NaN > 0 is false.
    if (!(limit > 0)) {
        return RunBudget();
    }
    const auto given =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limit));
    // The one-millisecond floor means a limit such as 1e-12 seconds can never truncate to a zero
    // duration, which the constructor would read as no deadline.
    return RunBudget(std::max<Clock::duration>(given, std::chrono::milliseconds(1)));
}

RunBudget::Clock::time_point RunBudget::coarse_now() {
#if defined(__linux__)
    // steady_clock is CLOCK_MONOTONIC; its coarse reading has the same origin and needs
    // no counter read, so that loops can look at the deadline often.
    timespec ts{};
    if (clock_gettime(CLOCK_MONOTONIC_COARSE, &ts) == 0) {
        return Clock::time_point(std::chrono::duration_cast<Clock::duration>(
            std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec)));
    }
#endif
    // Used off Linux, or when the coarse read fails.
    return Clock::now();
}

}  // namespace xlt::regex
