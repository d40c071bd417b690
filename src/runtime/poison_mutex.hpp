#pragma once

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <expected>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

// A mutex that owns the value it guards and remembers a failure: when an exception leaves a scope
// while that scope holds the lock, the value may be half changed, so later takers are told.
namespace zv::runtime {

inline constexpr std::string_view kPoisonedLockMessage = "poisoned lock: another task failed inside";
inline constexpr std::string_view kLockBusyMessage = "try_lock failed because the operation would block";

struct PoisonError {
    std::string_view message() const { return kPoisonedLockMessage; }
};

enum class TryLockFailure { busy, poisoned };

struct TryLockError {
    TryLockFailure kind;
    std::string_view message() const { return kind == TryLockFailure::busy ? kLockBusyMessage : kPoisonedLockMessage; }
};

template <class T>
class PoisonMutex {
public:
    // Repairs the value before its poison is cleared (the catalogue rolls back a transaction that
    // a failed task left open).
    using PoisonRepair = std::function<void(T&)>;

    class Guard {
    public:
        Guard(Guard&& other) noexcept
            : owner_(std::exchange(other.owner_, nullptr)), exceptions_on_entry_(other.exceptions_on_entry_) {}
        Guard& operator=(Guard&&) = delete;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() {
            if (owner_ != nullptr) {
                owner_->release(std::uncaught_exceptions() > exceptions_on_entry_);
            }
        }

        T& operator*() const { return owner_->value_; }
        T* operator->() const { return &owner_->value_; }

        // Runs the repair on the guarded value, then lifts the poison. Gives false, and leaves the
        // lock poisoned, when the repair throws.
        bool clear_poison() const { return owner_->clear_poison_held(); }

    private:
        friend class PoisonMutex;
        explicit Guard(PoisonMutex& owner) : owner_(&owner), exceptions_on_entry_(std::uncaught_exceptions()) {}

        PoisonMutex* owner_;
        int exceptions_on_entry_;
    };

    PoisonMutex() = default;
    explicit PoisonMutex(T value, PoisonRepair repair = {}) : value_(std::move(value)), repair_(std::move(repair)) {}
    PoisonMutex(const PoisonMutex&) = delete;
    PoisonMutex& operator=(const PoisonMutex&) = delete;

    // Waits for the lock. A poisoned lock is released again and refused.
    std::expected<Guard, PoisonError> lock() {
        Guard guard = acquire();
        if (is_poisoned()) {
            return std::unexpected(PoisonError{});
        }
        return guard;
    }

    // Waits for the lock and gives it whatever happened before.
    Guard lock_ignoring_poison() { return acquire(); }

    // Never waits. Busy when another holder has the lock, and also when the calling thread holds
    // it already (waiting would never end).
    std::expected<Guard, TryLockError> try_lock() {
        if (held_by_this_thread() || !mutex_.try_lock()) {
            return std::unexpected(TryLockError{TryLockFailure::busy});
        }
        Guard guard = adopt();
        if (is_poisoned()) {
            return std::unexpected(TryLockError{TryLockFailure::poisoned});
        }
        return guard;
    }

    bool is_poisoned() const noexcept { return poisoned_.load(std::memory_order_acquire); }

    // Takes the lock, repairs the value and lifts the poison (see Guard::clear_poison). A thread
    // that holds a guard already clears through it instead.
    bool clear_poison() { return acquire().clear_poison(); }

private:
    bool held_by_this_thread() const noexcept {
        return holder_.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

    // Taking the lock twice on one thread would wait forever; stopping loudly is the only outcome
    // that can be diagnosed.
    Guard acquire() {
        if (held_by_this_thread()) {
            std::fputs("PoisonMutex: the calling thread already holds this lock\n", stderr);
            std::abort();
        }
        mutex_.lock();
        return adopt();
    }

    Guard adopt() {
        holder_.store(std::this_thread::get_id(), std::memory_order_relaxed);
        return Guard(*this);
    }

    void release(bool failed_inside) noexcept {
        if (failed_inside) {
            poisoned_.store(true, std::memory_order_release);
        }
        holder_.store(std::thread::id{}, std::memory_order_relaxed);
        mutex_.unlock();
    }

    bool clear_poison_held() {
        if (!is_poisoned()) {
            return true;
        }
        if (repair_) {
            try {
                repair_(value_);
            } catch (...) {
                return false;
            }
        }
        poisoned_.store(false, std::memory_order_release);
        return true;
    }

    std::mutex mutex_;
    std::atomic<std::thread::id> holder_{};
    std::atomic<bool> poisoned_{false};
    T value_{};
    PoisonRepair repair_;
};

}  // namespace zv::runtime
