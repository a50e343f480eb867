/*
 * Runs one job at a time on a std::thread. start makes a fresh JobState, and a 100 ms timer owned
 * by context_ reads that state's byte count for on_progress. When the work returns, the worker
 * queues finish onto context_, which joins the thread and calls on_done. Once finish has run, the
 * same object can start the next job.
 */
#include "ui/background_job.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <utility>

namespace xlt::ui {

BackgroundJob::BackgroundJob() : context_(std::make_unique<QObject>()) {
    timer_ = new QTimer(context_.get());
    timer_->setInterval(100);
    // The receiver context_ ties the connection to this object's lifetime.
    QObject::connect(timer_, &QTimer::timeout, context_.get(), [this] {
        if (running_ && on_progress_) {
            on_progress_(state_->bytes_done.load(std::memory_order_relaxed));
        }
    });
}

BackgroundJob::~BackgroundJob() {
    // After this body, members are destroyed in reverse order of declaration. context_ goes last
    // and drops a still-queued finish with it.
    if (thread_.joinable()) {
        state_->cancel_requested = true;
        thread_.join();
    }
    // The queued end, if any, goes with the context.
}

bool BackgroundJob::start(std::function<void(sys::JobState&)> work,
                          std::function<void(std::uint64_t)> on_progress,
                          std::function<void(bool)> on_done) {
    if (running_) {
        return false;
    }
    // Assigning to a joinable std::thread terminates the program, so any earlier thread is joined
    // first.
    if (thread_.joinable()) {
        thread_.join();  // a job whose end is still queued: its thread has returned
    }
    running_ = true;
    // Each job gets a fresh state. The worker holds its own shared_ptr copy, so its state stays
    // alive even when a later start replaces state_.
    state_ = std::make_shared<sys::JobState>();
    on_progress_ = std::move(on_progress);
    on_done_ = std::move(on_done);
    if (on_progress_) {
        on_progress_(0);
        timer_->start();
    }
    QObject* context = context_.get();
    thread_ = std::thread([this, context, state = state_, work = std::move(work)] {
        work(*state);
        // The destructor joins this thread before the context goes, so it is alive here.
        QMetaObject::invokeMethod(
            context, [this] { finish(); }, Qt::QueuedConnection);
    });
    return true;
}

bool BackgroundJob::start(std::function<void()> work, std::function<void()> done) {
    // on_progress is null here, so no timer runs and no progress callback fires.
    return start([work = std::move(work)](sys::JobState&) { work(); }, nullptr,
                 [done = std::move(done)](bool) {
                     if (done) {
                         done();
                     }
                 });
}

void BackgroundJob::cancel() {
    if (running_) {
        state_->cancel_requested = true;
    }
}

void BackgroundJob::wait() const {
    // finish arrives as a queued call, so events must be handled here for running_ to clear. Each
    // round handles events for at most 5 ms, then sleeps 1 ms.
    while (running_) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (running_) {
            QThread::msleep(1);
        }
    }
}

void BackgroundJob::finish() {
    if (!running_) {
        return;
    }
    thread_.join();  // it has handed its end over and is returning
    timer_->stop();
    // running_ is cleared and on_done_ moved out before the callback runs. That lets done start
    // the next job without the new job's callbacks being overwritten or the current one destroyed
    // mid-call.
    running_ = false;
    const bool cancelled = state_->cancelled();
    auto done = std::move(on_done_);
    on_progress_ = nullptr;
    if (done) {
        done(cancelled);
    }
}

}  // namespace xlt::ui
