// Writes the state files on a thread of its own, so that a save never holds the window.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "app/state_files.h"

namespace xlt::app {

// One write at a time, in the order the saves were asked for. A save asked while another
// is being written waits for it; a newer save replaces one still waiting, since only the
// newest state matters. Each file is replaced atomically (write_state), so a crash or a
// kill mid-write leaves the old file or the new one, never a piece. A file that cannot be
// written is skipped without a word, as write_state does.
class StateWriter {
public:
    explicit StateWriter(std::filesystem::path folder);
    // Writes the save still waiting, if any, and ends the thread.
    ~StateWriter();
    StateWriter(const StateWriter&) = delete;
    StateWriter& operator=(const StateWriter&) = delete;

    // Hands `state` over for writing and returns at once.
    void save(SharedState state);
    // Blocks until every save handed over has been written (or replaced).
    void wait_idle() const;
    // Hands `state` over and blocks until it is written: for the last save of a window.
    void save_and_wait(SharedState state);
    // Saves written to the end so far (replaced ones not counted).
    std::uint64_t writes_done() const;

private:
    void run();

    const std::filesystem::path folder_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::optional<SharedState> pending_;
    bool writing_ = false;
    bool stopping_ = false;
    std::uint64_t writes_done_ = 0;
    std::thread thread_;  // last: starts once the rest is set up
};

}  // namespace xlt::app
