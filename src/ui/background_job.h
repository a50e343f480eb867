// Work that must not hold the user-interface thread (reading a large file, a download):
// it runs on a worker thread, reports its progress to the user-interface thread while it
// runs, can be asked to stop, and hands its end back to the user-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "sys/job_state.h"

class QObject;
class QTimer;

namespace xlt::ui {

class BackgroundJob {
public:
    BackgroundJob();
    // Asks a running job to stop and waits for its thread; its end callback never runs.
    ~BackgroundJob();
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;

    // Starts `work` on a worker thread; false (and nothing starts) while a job runs.
    // `work` reads the cancel request from and counts its bytes on the state it gets.
    // `on_progress` runs on this thread at once and then about every 100 ms with the
    // bytes done; `on_done` runs on this thread after `work` returned, with whether a
    // cancel was asked for.
    bool start(std::function<void(sys::JobState&)> work,
               std::function<void(std::uint64_t bytes_done)> on_progress,
               std::function<void(bool cancelled)> on_done);
    // Work that neither reports progress nor looks at a cancel request: `work` on a
    // worker thread, then `done` on this thread.
    bool start(std::function<void()> work, std::function<void()> done);
    bool running() const { return running_; }
    // Handles the window's events until the end callback has run: for tests and benchmarks.
    void wait() const;
    // Asks the running job to stop; its end callback still runs, with `cancelled` true.
    void cancel();

private:
    void finish();

    std::unique_ptr<QObject> context_;
    QTimer* timer_ = nullptr;
    std::shared_ptr<sys::JobState> state_;
    std::thread thread_;
    bool running_ = false;
    std::function<void(std::uint64_t)> on_progress_;
    std::function<void(bool)> on_done_;
};

}  // namespace xlt::ui
