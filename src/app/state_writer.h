// Writes the state files on a thread of its own, so that a save never holds the window.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "app/state_files.h"

namespace xlt::app {

// A state file that the last save did not bring up to date.
struct SaveProblem {
    StateFile file;
    // It could not be read at start, so it is not replaced in this run.
    bool unreadable = false;
    std::error_code error;  // why the write failed
};

struct SaveReport {
    std::vector<SaveProblem> problems;
    bool ok() const { return problems.empty(); }
};

// The files of the report, each with why, for a message (GBK): "Yool.ini（磁盘已满）".
Text describe_problems(const SaveReport& report);

// What the files hold, as the window shows it, so that a save writes only what changed.
struct StateBaseline {
    // By index_of. Nothing for a file that is missing: a save creates it.
    std::array<std::shared_ptr<const Text>, kStateFiles.size()> known;
    // Files that could not be read: never written in this run.
    std::array<bool, kStateFiles.size()> unreadable{};
    // Files whose bytes the window cannot show unchanged (known is what it shows): a copy
    // "<name>.bak" of the file is kept before it is first replaced.
    std::array<bool, kStateFiles.size()> held{};
};

// One write at a time, in the order the saves were asked for. A save asked while another
// is being written waits for it; a newer save replaces one still waiting, since only the
// newest state matters. A save writes the files whose content differs from what they are
// known to hold, the smallest first; each file is replaced atomically, so a crash or a
// kill mid-write leaves the old file or the new one, never a piece. A file that cannot
// be written keeps its old content, is reported, and is tried again by the next save.
class StateWriter {
public:
    // `on_report` runs on the writer's thread after every save with what it could not
    // write (an empty report once everything is written).
    explicit StateWriter(std::filesystem::path folder,
                         std::function<void(const SaveReport&)> on_report = {});
    // Writes the save still waiting, if any, and ends the thread.
    ~StateWriter();
    StateWriter(const StateWriter&) = delete;
    StateWriter& operator=(const StateWriter&) = delete;

    // What the files hold as read at start; until set, every file counts as missing.
    void set_baseline(StateBaseline baseline);
    // What the window shows for one file once it shows it (a large source is laid out
    // after the start).
    void set_known(StateFile file, std::shared_ptr<const Text> content);

    // Hands `state` over for writing and returns at once.
    void save(SharedState state);
    // Blocks until every save handed over has been written (or replaced).
    void wait_idle() const;
    // Hands `state` over and blocks until it is written: for the last save of a window.
    SaveReport save_and_wait(SharedState state);
    // Saves written to the end so far (replaced ones not counted).
    std::uint64_t writes_done() const;
    SaveReport last_report() const;

private:
    void run();
    SaveReport write(const SharedState& state);

    const std::filesystem::path folder_;
    const std::function<void(const SaveReport&)> on_report_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    StateBaseline baseline_;
    std::optional<SharedState> pending_;
    bool writing_ = false;
    bool stopping_ = false;
    std::uint64_t writes_done_ = 0;
    SaveReport last_report_;
    std::thread thread_;  // last: starts once the rest is set up
};

}  // namespace xlt::app
