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

// The working buffers a run keeps for the next one must outlive the threads that made
// them: the window runs each match on a thread of its own, which then ends (and a
// thread's end once crashed the Windows program). A large text takes the helper thread
// too; the matches are read after their thread has gone.
TEST(RegExpThreadsTest, RunsOnThreadsThatEndLeaveTheirMatchesWhole) {
    RegExp re;
    re.set_pattern(u"<td>(\\d+)</td>");
    re.set_global(true);
    ASSERT_NE(re.direct_matcher(), nullptr);
    std::string text;
    for (int i = 0; text.size() < (std::size_t{3} << 20); ++i) {
        text += "<td>" + std::to_string(i) + "</td>";
    }
    const std::size_t rows = [&] {
        std::size_t n = 0;
        for (std::size_t at = 0; (at = text.find("<td>", at)) != std::string::npos; at += 4) {
            ++n;
        }
        return n;
    }();
    for (int round = 0; round < 3; ++round) {
        TextMatches kept;
        std::thread([&] { kept = re.execute_text(text); }).join();
        ASSERT_NE(kept.bytes, nullptr) << round;  // the direct matcher ran it
        EXPECT_EQ(kept.bytes->count(), rows) << round;
        EXPECT_EQ(kept.bytes->text(), text) << round;
    }
}

}  // namespace
}  // namespace xlt::regex
