#include <cstddef>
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

TEST(Latch, EachShortLivedLatchReleasesItsWaiter) {
    for (int round = 0; round < 200; ++round) {
        // Destroyed as soon as the wait returns, while the other thread may still be inside
        // count_down.
        Latch done(1);
        std::thread counter([&done] { done.count_down(); });
        done.wait();
        counter.join();
    }
}

TEST(Latch, OpensOnceEveryPartyArrived) {
    constexpr std::ptrdiff_t party_count = 4;
    Latch all_arrived(party_count);
    std::vector<std::thread> parties;
    for (std::ptrdiff_t index = 1; index < party_count; ++index) {
        parties.emplace_back([&all_arrived] { all_arrived.arrive_and_wait(); });
    }
    all_arrived.arrive_and_wait();
    for (auto& party : parties) {
        party.join();
    }
    SUCCEED();
}

}  // namespace
}  // namespace zv::runtime
