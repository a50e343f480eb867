/*
 * Thin wrappers that keep Qt out of their callers. Timer forwards a QTimer's timeouts to on_tick.
 * Poster queues functions to the thread that created it, through a context QObject guarded by a
 * mutex. A file-level flag makes sure the busy cursor is pushed at most once.
 */
#include "ui/background.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMetaObject>
#include <QObject>
#include <QTimer>
#include <mutex>

namespace xlt::ui {

Timer::Timer() : timer_(new QTimer()) {
    // The connection goes with timer_, which the destructor deletes, so on_tick is never reached
    // through a destroyed Timer.
    QObject::connect(timer_, &QTimer::timeout, [this] {
        if (on_tick) {
            on_tick();
        }
    });
}

Timer::~Timer() {
    delete timer_;
}

void Timer::start(int interval_ms, bool repeat) {
    // A single-shot timer fires once after interval_ms. Calling start on a timer that is already
    // active restarts its interval.
    timer_->setSingleShot(!repeat);
    timer_->start(interval_ms);
}

void Timer::stop() {
    timer_->stop();
}

bool Timer::active() const {
    return timer_->isActive();
}

struct Poster::Shared {
    std::mutex mutex;
    QObject* context = nullptr;  // lives on the GUI thread; its queued calls go with it
};

Poster::Poster() : shared_(std::make_unique<Shared>()) {
    shared_->context = new QObject();
}

Poster::~Poster() {
    // The context is deleted under the lock. A post racing the destructor therefore either queues
    // before the deletion, and Qt drops the call with the object, or it sees null and queues
    // nothing.
    std::lock_guard lock(shared_->mutex);
    delete shared_->context;
    shared_->context = nullptr;
}

void Poster::post(std::function<void()> function) {
    std::lock_guard lock(shared_->mutex);
    if (shared_->context != nullptr) {
        // The connection is queued, so the function runs later in the context thread's event loop,
        // even when it is posted from that same thread.
        QMetaObject::invokeMethod(
            shared_->context, [f = std::move(function)] { f(); }, Qt::QueuedConnection);
    }
}

namespace {
bool busy_shown = false;
}

void set_busy_cursor(bool busy) {
    // The flag keeps setOverrideCursor and restoreOverrideCursor paired. Without it, a second true
    // would push another cursor that a single false wouldn't pop.
    if (busy == busy_shown) {
        return;
    }
    busy_shown = busy;
    if (busy) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    } else {
        QGuiApplication::restoreOverrideCursor();
    }
}

bool busy_cursor_shown() {
    return busy_shown;
}

}  // namespace xlt::ui
