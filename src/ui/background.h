// Work off the GUI thread, timers, and the busy cursor: what a handler needs to start
// something long without blocking the window.
#pragma once

#include <functional>
#include <memory>

class QObject;
class QTimer;

namespace xlt::ui {

// One piece of work at a time on a thread of its own; what follows it runs on the GUI
// thread.
class BackgroundTask {
public:
    BackgroundTask();
    // Waits for work under way (the caller makes it stop first); its `done` never runs.
    ~BackgroundTask();
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;

    // Runs `work` on its own thread, then `done` on the GUI thread. False, and nothing
    // started, while earlier work is under way.
    bool start(std::function<void()> work, std::function<void()> done);
    // From start until `done` runs.
    bool running() const;
    // Handles the window's events until `done` has run: for tests and benchmarks.
    void wait() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Calls on_tick on the GUI thread after an interval, once or repeatedly.
class Timer {
public:
    Timer();
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void start(int interval_ms, bool repeat);
    void stop();
    bool active() const;

    std::function<void()> on_tick;

private:
    QTimer* timer_;
};

// The busy cursor over every window of the program, or the usual one again.
void set_busy_cursor(bool busy);
bool busy_cursor_shown();

}  // namespace xlt::ui
