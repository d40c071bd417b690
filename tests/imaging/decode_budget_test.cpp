#include "imaging/decode_budget.hpp"

#include "imaging/decode.hpp"
#include "imaging/picture_fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zv::imaging {
namespace {

using test::Bytes;

constexpr auto kSettle = std::chrono::milliseconds(50);

// Starts a reservation of `bytes` on another thread; `granted` turns true once it is held, and the
// thread keeps it until `done` is set.
struct WaitingReservation {
    std::atomic<bool> granted = false;
    std::atomic<bool> done = false;
    std::jthread thread;

    WaitingReservation(DecodeBudget& budget, std::uint64_t bytes)
        : thread([this, &budget, bytes] {
              const auto held = budget.reserve(bytes);
              granted = true;
              granted.notify_all();
              done.wait(false);
          }) {}
    ~WaitingReservation() { finish(); }
    WaitingReservation(const WaitingReservation&) = delete;
    WaitingReservation& operator=(const WaitingReservation&) = delete;

    void finish() {
        done = true;
        done.notify_all();
    }
};

TEST(DecodeBudget, TwoReservationsThatTogetherPassTheCapDoNotOverlap) {
    DecodeBudget budget(100);
    auto first = budget.reserve(60);
    WaitingReservation second(budget, 60);
    std::this_thread::sleep_for(kSettle);
    EXPECT_FALSE(second.granted);
    EXPECT_EQ(budget.held(), 60u);

    first.release();
    second.granted.wait(false);
    EXPECT_EQ(budget.held(), 60u);
    second.finish();
    second.thread.join();
    EXPECT_EQ(budget.held(), 0u);
}

TEST(DecodeBudget, ReservationsThatFitTogetherAreHeldAtOnce) {
    DecodeBudget budget(100);
    auto first = budget.reserve(40);
    WaitingReservation second(budget, 60);
    second.granted.wait(false);
    EXPECT_EQ(budget.held(), 100u);
}

TEST(DecodeBudget, AReservationOfTheWholeCapRunsAloneAndKeepsItsTurn) {
    DecodeBudget budget(100);
    auto small = budget.reserve(10);
    WaitingReservation whole(budget, 1'000);  // more than the cap: served as the whole cap
    std::this_thread::sleep_for(kSettle);
    EXPECT_FALSE(whole.granted);

    // A later small request fits beside the first but waits behind the whole-cap one.
    WaitingReservation later(budget, 10);
    std::this_thread::sleep_for(kSettle);
    EXPECT_FALSE(later.granted);

    small.release();
    whole.granted.wait(false);
    EXPECT_EQ(budget.held(), 100u);
    std::this_thread::sleep_for(kSettle);
    EXPECT_FALSE(later.granted);

    whole.finish();
    later.granted.wait(false);
    EXPECT_EQ(budget.held(), 10u);
}

TEST(DecodeBudget, AReservationIsGivenBackWhenItsScopeThrowsOrShrinks) {
    DecodeBudget budget(100);
    try {
        auto held = budget.reserve(70);
        throw std::runtime_error("panne");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(budget.held(), 0u);

    auto held = budget.reserve(70);
    held.shrink_to(20);
    EXPECT_EQ(held.bytes(), 20u);
    EXPECT_EQ(budget.held(), 20u);
    auto moved = std::move(held);
    EXPECT_EQ(budget.held(), 20u);
    moved = DecodeBudget::Reservation{};
    EXPECT_EQ(budget.held(), 0u);
}

TEST(DecodeBudget, ManyThreadsNeverHoldMoreThanTheCapTogether) {
    constexpr std::uint64_t cap = 1'000;
    DecodeBudget budget(cap);
    std::atomic<std::uint64_t> together = 0;
    std::atomic<std::uint64_t> most = 0;
    std::atomic<bool> over = false;
    {
        std::vector<std::jthread> threads;
        for (unsigned t = 0; t < 8; ++t) {
            threads.emplace_back([&, t] {
                for (unsigned i = 0; i < 200; ++i) {
                    const std::uint64_t bytes = (t * 131 + i * 37) % 700 + 1;
                    const auto held = budget.reserve(bytes);
                    const std::uint64_t now = together += bytes;
                    over = over || now > cap;
                    most = std::max<std::uint64_t>(most, now);
                    together -= bytes;
                }
            });
        }
    }
    EXPECT_FALSE(over);
    EXPECT_LE(most, cap);
    EXPECT_EQ(budget.held(), 0u);
}

// The process-wide budget: every decode gives back what it reserved, whether it makes a picture,
// is refused, or fails midway; and decodes run at once give the pictures one at a time gives.
TEST(DecodeBudget, DecodesGiveTheirReservationBackWhateverTheirEnd) {
    Bytes truncated = test::make_jpeg(test::solid_picture(64, 48, 200, 10, 10), 90);
    truncated.resize(truncated.size() / 2);
    const std::vector<Bytes> inputs = {
        test::make_png(test::solid_picture(40, 30, 1, 2, 3)),
        truncated,
        test::make_progressive_jpeg(64, 64, false),
        Bytes{0x00, 0x01},
    };
    for (const Bytes& bytes : inputs) {
        (void)decode_qualified_image(bytes);
        (void)decode_qualified_image_to_fit(bytes, 16);
        EXPECT_EQ(decode_budget().held(), 0u);
    }
}

TEST(DecodeBudget, DecodesAtOnceGiveWhatOneAtATimeGives) {
    std::vector<Bytes> inputs;
    for (std::uint8_t i = 0; i < 12; ++i) {
        inputs.push_back(i % 3 == 0   ? test::make_png(test::solid_picture(120 + i, 80, i, 40, 90))
                         : i % 3 == 1 ? test::make_jpeg(test::solid_picture(200, 100 + i, 90, i, 40), 90)
                                      : test::make_progressive_jpeg(96 + i, 64, i % 2 == 0));
    }
    std::vector<std::expected<RgbImage, std::string>> alone;
    for (const Bytes& bytes : inputs) {
        alone.push_back(decode_qualified_image_to_fit(bytes, 64));
    }
    std::vector<std::expected<RgbImage, std::string>> together(inputs.size());
    {
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            threads.emplace_back([&, i] { together[i] = decode_qualified_image_to_fit(inputs[i], 64); });
        }
    }
    EXPECT_EQ(together, alone);
    EXPECT_EQ(decode_budget().held(), 0u);
}

}  // namespace
}  // namespace zv::imaging
