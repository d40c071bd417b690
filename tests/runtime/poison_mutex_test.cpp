/*
 * Checks the poisoning rules of PoisonMutex, which wraps one value behind a lock. A guard that an
 * exception carries out of its scope poisons the lock. After that, lock and try_lock refuse with
 * an error until clear_poison succeeds, and lock_ignoring_poison still gives access.
 * fail_while_holding is the shared way each test poisons a mutex, leaving the value at 7. The
 * tests also cover try_lock's busy result, repair callbacks, and that holders on several threads
 * run one at a time.
 */
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/latch.hpp"
#include "runtime/poison_mutex.hpp"

namespace zv::runtime {
namespace {

// Poisons the mutex by letting an exception leave the scope while the guard is alive; the
// exception is swallowed so the caller only sees the poisoned state.
void fail_while_holding(PoisonMutex<int>& mutex) {
    try {
        auto guard = mutex.lock();
        ASSERT_TRUE(guard.has_value());
        **guard = 7;
        throw std::runtime_error("failure inside");
    } catch (const std::runtime_error&) {
    }
}

TEST(PoisonMutex, AnExceptionLeavingAGuardPoisonsTheLock) {
    PoisonMutex<int> mutex(0);
    fail_while_holding(mutex);

    EXPECT_TRUE(mutex.is_poisoned());
    auto refused = mutex.lock();
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(), "poisoned lock: another task failed inside");

    auto guard = mutex.lock_ignoring_poison();
    EXPECT_EQ(*guard, 7) << "the value is kept as the failed holder left it";
}

// Shows that poisoning does not follow from an exception merely being in flight when a guard ends:
// the destructor's guard starts and ends during unwinding, and the lock stays healthy.
TEST(PoisonMutex, ALockTakenAndReleasedDuringUnwindingIsNotPoisoned) {
    PoisonMutex<int> mutex(0);
    struct TouchesOnUnwind {
        PoisonMutex<int>& mutex;
        ~TouchesOnUnwind() {
            auto guard = mutex.lock();
            if (guard) {
                **guard += 1;
            }
        }
    };
    try {
        TouchesOnUnwind touch{mutex};
        throw std::runtime_error("unrelated failure");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(mutex.is_poisoned());
    // The destructor ran exactly once during unwinding, taking the value from 0 to 1.
    EXPECT_EQ(**mutex.lock(), 1);
}

TEST(PoisonMutex, TryLockTellsBusyFromPoisoned) {
    PoisonMutex<int> mutex(0);
    {
        auto held = mutex.lock();
        ASSERT_TRUE(held.has_value());
        // Asked on the thread that already holds the lock, try_lock reports busy instead of
        // blocking; lock in the same situation stops the process, as the death test below shows.
        auto again = mutex.try_lock();
        ASSERT_FALSE(again.has_value()) << "the holder's own thread must not take it twice";
        EXPECT_EQ(again.error().kind, TryLockFailure::busy);
    }

    Latch holding(1);
    Latch release(1);
    // The two latches make sure the other thread holds the lock before try_lock runs, and keep
    // holding it until the check is done.
    std::jthread holder([&] {
        auto guard = mutex.lock();
        holding.count_down();
        release.wait();
    });
    holding.wait();
    auto busy = mutex.try_lock();
    ASSERT_FALSE(busy.has_value());
    EXPECT_EQ(busy.error().kind, TryLockFailure::busy);
    release.count_down();
    holder.join();

    EXPECT_TRUE(mutex.try_lock().has_value());
    fail_while_holding(mutex);
    auto poisoned = mutex.try_lock();
    ASSERT_FALSE(poisoned.has_value());
    EXPECT_EQ(poisoned.error().kind, TryLockFailure::poisoned);
    EXPECT_EQ(poisoned.error().message(), "poisoned lock: another task failed inside");
    // Had the first poisoned refusal kept the lock held, this call would report busy instead of
    // poisoned.
    auto still_poisoned = mutex.try_lock();
    ASSERT_FALSE(still_poisoned.has_value());
    EXPECT_EQ(still_poisoned.error().kind, TryLockFailure::poisoned)
        << "a try_lock refused for poison releases the lock again";
}

TEST(PoisonMutex, ClearingPoisonRepairsTheValueFirst) {
    std::vector<std::string> events;
    // The repair callback runs only when poison is cleared on a poisoned lock, and it resets the
    // value the failed holder left at 7.
    PoisonMutex<int> mutex(0, [&](int& value) {
        events.push_back("repair");
        value = 0;
    });
    EXPECT_TRUE(mutex.clear_poison());
    EXPECT_TRUE(events.empty()) << "nothing to repair on a healthy lock";

    fail_while_holding(mutex);
    {
        // The store that follows a failure clears the poison while it still holds the lock.
        auto guard = mutex.lock_ignoring_poison();
        EXPECT_TRUE(guard.clear_poison());
        EXPECT_EQ(*guard, 0);
    }
    EXPECT_EQ(events, std::vector<std::string>{"repair"});
    EXPECT_FALSE(mutex.is_poisoned());
    EXPECT_TRUE(mutex.lock().has_value());
}

TEST(PoisonMutex, ARepairThatFailsLeavesTheLockPoisoned) {
    // A repair that throws makes clear_poison return false instead of passing the exception on.
    PoisonMutex<int> mutex(0, [](int&) { throw std::runtime_error("rollback failed"); });
    fail_while_holding(mutex);
    EXPECT_FALSE(mutex.clear_poison());
    EXPECT_TRUE(mutex.is_poisoned());
}

TEST(PoisonMutex, SerialisesHoldersAcrossThreads) {
    PoisonMutex<long> mutex(0);
    {
        std::vector<std::jthread> threads;
        for (int thread = 0; thread < 4; ++thread) {
            // Four threads each add 2000, and the jthreads are joined as the vector's scope ends.
            // Any increment lost by two holders overlapping would leave the total under 8000.
            threads.emplace_back([&] {
                for (int round = 0; round < 2000; ++round) {
                    **mutex.lock() += 1;
                }
            });
        }
    }
    EXPECT_EQ(**mutex.lock(), 8000);
}

TEST(PoisonMutexDeathTest, TakingTheLockTwiceOnOneThreadStopsInsteadOfHanging) {
    // The "threadsafe" style runs the death test in a freshly started process, which is the suited
    // choice when the test binary uses threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    PoisonMutex<int> mutex(0);
    EXPECT_DEATH(
        {
            auto first = mutex.lock();
            auto second = mutex.lock_ignoring_poison();
        },
        "already holds this lock");
}

}  // namespace
}  // namespace zv::runtime
