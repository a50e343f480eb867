#include "app/state_writer.h"

#include <utility>

namespace xlt::app {

StateWriter::StateWriter(std::filesystem::path folder)
    : folder_(std::move(folder)), thread_([this] { run(); }) {}

StateWriter::~StateWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void StateWriter::save(SharedState state) {
    {
        std::lock_guard lock(mutex_);
        pending_ = std::move(state);
    }
    changed_.notify_all();
}

void StateWriter::wait_idle() const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !pending_ && !writing_; });
}

void StateWriter::save_and_wait(SharedState state) {
    save(std::move(state));
    wait_idle();
}

std::uint64_t StateWriter::writes_done() const {
    std::lock_guard lock(mutex_);
    return writes_done_;
}

void StateWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return pending_ || stopping_; });
        if (!pending_) {
            return;  // stopping, with nothing left to write
        }
        // Taken out under the lock, written outside it: a newer save waits meanwhile.
        const SharedState state = std::move(*pending_);
        pending_.reset();
        writing_ = true;
        lock.unlock();
        write_state(folder_, state);  // files that cannot be written are skipped
        lock.lock();
        writing_ = false;
        ++writes_done_;
        changed_.notify_all();
    }
}

}  // namespace xlt::app
