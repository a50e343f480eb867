#include "ui/background.h"

#include <QCursor>
#include <QGuiApplication>
#include <QObject>
#include <QTimer>

namespace xlt::ui {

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
