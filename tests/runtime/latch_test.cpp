#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/latch.hpp"

namespace zv::runtime {
namespace {

// Many short hand-overs between two threads: a waiter that can miss its wake-up sleeps for good
// within a few thousand of them (the library's own did on the Windows build).
TEST(BinarySemaphore, PassesThePermitBackAndForthWithoutLosingAWakeUp) {
    constexpr int rounds = 5000;
    BinarySemaphore ping;
    BinarySemaphore pong;
    int rounds_seen = 0;
    std::thread partner([&] {
        for (int round = 0; round < rounds; ++round) {
            ping.acquire();
            ++rounds_seen;
            pong.release();
        }
    });
    for (int round = 0; round < rounds; ++round) {
        ping.release();
        pong.acquire();
    }
    partner.join();
    EXPECT_EQ(rounds_seen, rounds);
}

// The waiter returns only once the count-down is made, and sees what the counting thread did
// before it. The latch is then destroyed at once, as the short-lived latches of the program are,
// while the counting thread may still be inside count_down.
TEST(Latch, EachShortLivedLatchReleasesItsWaiterOnlyOnceCountedDown) {
    for (int round = 0; round < 200; ++round) {
        int handed_over = 0;
        auto done = std::make_unique<Latch>(1);
        std::jthread counter([latch = done.get(), &handed_over, round] {
            handed_over = round + 1;
            latch->count_down();
        });
        done->wait();
        // On failure the counter is joined before the latch goes.
        ASSERT_EQ(handed_over, round + 1) << "the wait returned before the count-down";
        done.reset();
        counter.join();
    }
}

// No party goes past the latch before the last one has arrived.
TEST(Latch, OpensOnceEveryPartyArrived) {
    constexpr std::ptrdiff_t party_count = 4;
    Latch all_arrived(party_count);
    std::mutex seen_mutex;
    std::ptrdiff_t arrived = 0;
    std::vector<std::ptrdiff_t> seen_after_wait;
    const auto party = [&] {
        {
            const std::lock_guard lock(seen_mutex);
            ++arrived;
        }
        all_arrived.arrive_and_wait();
        const std::lock_guard lock(seen_mutex);
        seen_after_wait.push_back(arrived);
    };
    std::vector<std::thread> parties;
    for (std::ptrdiff_t index = 1; index < party_count; ++index) {
        parties.emplace_back(party);
    }
    party();
    for (auto& thread : parties) {
        thread.join();
    }
    EXPECT_EQ(seen_after_wait, std::vector<std::ptrdiff_t>(party_count, party_count));
}

}  // namespace
}  // namespace zv::runtime
