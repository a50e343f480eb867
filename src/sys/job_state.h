// What a long job running on a worker thread shares with the thread that started it: a
// cancel request one way, the number of bytes done so far the other.
#pragma once

#include <atomic>
#include <cstdint>

namespace xlt::sys {

struct JobState {
    std::atomic<bool> cancel_requested{false};
    std::atomic<std::uint64_t> bytes_done{0};

    bool cancelled() const { return cancel_requested.load(std::memory_order_relaxed); }
    void add_bytes(std::uint64_t n) { bytes_done.fetch_add(n, std::memory_order_relaxed); }
};

}  // namespace xlt::sys
