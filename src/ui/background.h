// Work off the GUI thread, timers, and the busy cursor: what a handler needs to start
// something long without blocking the window.
#pragma once

#include <functional>
#include <memory>

#include "ui/background_job.h"

class QObject;
class QTimer;

namespace xlt::ui {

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

// Hands functions from any thread to the GUI thread, where they run in the order they
// were posted. Those still waiting when the poster goes are dropped.
class Poster {
public:
    Poster();
    ~Poster();
    Poster(const Poster&) = delete;
    Poster& operator=(const Poster&) = delete;

    void post(std::function<void()> function);

private:
    struct Shared;
    std::unique_ptr<Shared> shared_;
};

// The busy cursor over every window of the program, or the usual one again.
void set_busy_cursor(bool busy);
bool busy_cursor_shown();

}  // namespace xlt::ui
