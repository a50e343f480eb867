// One compiled object run from two threads at once: every compile it makes on first
// use (the pattern, its JIT code, the guarded copy for a position that needs more
// steps than a plain call may take) is made once, under its lock. Run under
// ThreadSanitizer, a compile made outside the lock shows as a race.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>

#include "regex/regexp.h"

namespace xlt::regex {
namespace {

TEST(RegExpThreadsTest, SharedObjectReachesTheGuardedCompileOnTwoThreads) {
    // Exponential backtracking at the first positions: each thread goes past the step
    // limits to the guarded compile, then spends its budget there.
    RegExp re;
    re.set_pattern(u"(a+)+b");
    const std::u16string subject = std::u16string(30, u'a') + u"cb";
    std::array<RunError, 2> why{RunError::none, RunError::none};
    std::array<bool, 2> matched{true, true};
    std::array<std::thread, 2> threads;
    for (std::size_t t = 0; t < threads.size(); ++t) {
        threads[t] = std::thread([&, t] {
            const RunBudget budget = RunBudget::seconds(1.5);
            matched[t] = re.execute(subject, budget, &why[t]) != nullptr;
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (std::size_t t = 0; t < threads.size(); ++t) {
        EXPECT_FALSE(matched[t]) << "thread " << t;
        EXPECT_EQ(why[t], RunError::timeout) << "thread " << t;
    }
}

}  // namespace
}  // namespace xlt::regex
