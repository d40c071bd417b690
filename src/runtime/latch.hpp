#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

// A latch and a binary semaphore built on a mutex and a condition variable. The standard ones wait
// through std::atomic::wait, which GCC 12's library implements, on every system but Linux, with a
// check outside the lock its notifier never takes: a wake-up can be lost and the waiter sleeps for
// good (seen on the Windows build within a few thousand hand-overs). These cannot lose one.
namespace zv::runtime {

// Counts down once to zero; every wait returns from then on.
class Latch {
public:
    explicit Latch(std::ptrdiff_t count) : count_(count) {}
    Latch(const Latch&) = delete;
    Latch& operator=(const Latch&) = delete;

    // Notifies with the lock held: a waiter that returns may destroy the latch at once.
    void count_down(std::ptrdiff_t update = 1) {
        const std::lock_guard lock(mutex_);
        count_ -= update;
        if (count_ <= 0) {
            reached_zero_.notify_all();
        }
    }

    void wait() {
        std::unique_lock lock(mutex_);
        reached_zero_.wait(lock, [this] { return count_ <= 0; });
    }

    void arrive_and_wait(std::ptrdiff_t update = 1) {
        count_down(update);
        wait();
    }

private:
    std::mutex mutex_;
    std::condition_variable reached_zero_;
    std::ptrdiff_t count_;
};

// One permit handed from thread to thread: acquire takes it, waiting until it is released.
class BinarySemaphore {
public:
    BinarySemaphore() = default;
    BinarySemaphore(const BinarySemaphore&) = delete;
    BinarySemaphore& operator=(const BinarySemaphore&) = delete;

    void release() {
        const std::lock_guard lock(mutex_);
        available_ = true;
        released_.notify_one();
    }

    void acquire() {
        std::unique_lock lock(mutex_);
        released_.wait(lock, [this] { return available_; });
        available_ = false;
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool available_ = false;
};

}  // namespace zv::runtime
