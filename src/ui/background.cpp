#include "ui/background.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <thread>

namespace xlt::ui {

struct BackgroundTask::Impl {
    // Queued calls to a deleted context are dropped: a task destroyed before its work
    // ended never runs `done`.
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    std::thread thread;
    bool running = false;
};

BackgroundTask::BackgroundTask() : impl_(std::make_unique<Impl>()) {}

BackgroundTask::~BackgroundTask() {
    if (impl_->thread.joinable()) {
        impl_->thread.join();
    }
    impl_->context.reset();
}

bool BackgroundTask::start(std::function<void()> work, std::function<void()> done) {
    if (impl_->running) {
        return false;
    }
    if (impl_->thread.joinable()) {
        impl_->thread.join();
    }
    impl_->running = true;
    QObject* context = impl_->context.get();
    Impl* impl = impl_.get();
    impl_->thread = std::thread([work = std::move(work), done = std::move(done), context, impl] {
        work();
        QMetaObject::invokeMethod(
            context,
            [done, impl] {
                impl->thread.join();
                impl->running = false;
                done();
            },
            Qt::QueuedConnection);
    });
    return true;
}

bool BackgroundTask::running() const {
    return impl_->running;
}

void BackgroundTask::wait() const {
    while (impl_->running) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (impl_->running) {
            QThread::msleep(1);
        }
    }
}

Timer::Timer() : timer_(new QTimer()) {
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
    timer_->setSingleShot(!repeat);
    timer_->start(interval_ms);
}

void Timer::stop() {
    timer_->stop();
}

bool Timer::active() const {
    return timer_->isActive();
}

namespace {
bool busy_shown = false;
}

void set_busy_cursor(bool busy) {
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
