// Working buffers kept from one run for the next.
//
// Not thread_local objects: a MinGW thread frees its thread_local storage before it
// destroys the objects in it (the emulated storage goes first at thread exit), so any
// thread_local with a destructor crashes the Windows program when a run's thread ends.
// A pool shared by the threads lends each run a set of its own instead.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace xlt::regex {

template <typename T>
class SparePool {
public:
    // One caller's T until the lease ends; it then goes back to the pool, buffers and all.
    class Lease {
    public:
        Lease(SparePool& pool, std::unique_ptr<T> item) : pool_(&pool), item_(std::move(item)) {}
        Lease(Lease&& other) noexcept = default;
        Lease& operator=(Lease&&) = delete;
        ~Lease() {
            if (item_) {
                pool_->give_back(std::move(item_));
            }
        }
        T& operator*() const { return *item_; }
        T* operator->() const { return item_.get(); }

    private:
        SparePool* pool_;
        std::unique_ptr<T> item_;
    };

    Lease take() {
        {
            std::lock_guard lock(mutex_);
            if (!spare_.empty()) {
                std::unique_ptr<T> item = std::move(spare_.back());
                spare_.pop_back();
                return Lease(*this, std::move(item));
            }
        }
        return Lease(*this, std::make_unique<T>());
    }

private:
    // As many as threads run at once in practice: the window's run, the CLI's, and the
    // helper that shares large runs.
    static constexpr std::size_t kKept = 4;

    void give_back(std::unique_ptr<T> item) {
        std::lock_guard lock(mutex_);
        if (spare_.size() < kKept) {
            spare_.push_back(std::move(item));
        }
    }

    std::mutex mutex_;
    std::vector<std::unique_ptr<T>> spare_;
};

}  // namespace xlt::regex
