/*
 * Tests DecodeBudget, a byte cap shared by reservations. A reservation blocks until it fits beside
 * those held, and a request above the cap is served as the whole cap. Waiting requests keep their
 * turn, and bytes come back when a reservation is destroyed, shrunk or overwritten. The later
 * tests use the process-wide decode_budget to check that every decode path returns what it
 * reserved and that concurrent decodes match sequential ones. They also check that a counted
 * PixelMemory keeps its buffer's bytes in the budget until cleared. WaitingReservation runs a
 * blocking reserve on its own thread and signals through atomics once it is granted.
 */
#include "imaging/decode_budget.hpp"

#include "imaging/decode.hpp"
#include "imaging/picture_fixtures.hpp"
#include "imaging/scores.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zv::imaging {
namespace {

using test::Bytes;

// A negative check (still not granted) can only wait; this delay gives a blocked thread time to
// wrongly proceed.
constexpr auto kSettle = std::chrono::milliseconds(50);

// Starts a reservation of `bytes` on another thread; `granted` turns true once it is held, and the
// thread keeps it until `done` is set.
struct WaitingReservation {
    // granted and done are declared before thread, so both are constructed before the thread's
    // lambda can touch them.
    std::atomic<bool> granted = false;
    std::atomic<bool> done = false;
    std::jthread thread;

    // The reservation held lives until the lambda returns, which happens only after done becomes
    // true.
    WaitingReservation(DecodeBudget& budget, std::uint64_t bytes)
        : thread([this, &budget, bytes] {
              const auto held = budget.reserve(bytes);
              granted = true;
              granted.notify_all();
              done.wait(false);
          }) {}
    // finish() runs before the members are destroyed, so the jthread's joining destructor does not
    // wait forever on done.
    ~WaitingReservation() { finish(); }
    WaitingReservation(const WaitingReservation&) = delete;
    WaitingReservation& operator=(const WaitingReservation&) = delete;

    void finish() {
        done = true;
        done.notify_all();
    }
};

// 60 + 60 exceeds the cap of 100, so the second request blocks. Once granted, the total stays at
// 60 because the first was released. Joining the thread drops it to 0.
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

// 40 + 60 equals the cap exactly, which still fits, so both are held at once.
TEST(DecodeBudget, ReservationsThatFitTogetherAreHeldAtOnce) {
    DecodeBudget budget(100);
    auto first = budget.reserve(40);
    WaitingReservation second(budget, 60);
    second.granted.wait(false);
    EXPECT_EQ(budget.held(), 100u);
}

// The request of 1,000 is clamped to the cap of 100 and must wait for the small reservation. The
// later 10 would fit beside the small one (20 ≤ 100), yet it waits behind the queued whole-cap
// request until that one finishes.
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

// Unwinding from the throw releases the 70. shrink_to(20) returns 50 immediately. Moving the
// reservation keeps the count at 20, and assigning an empty Reservation releases it.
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

// Eight threads reserve 200 times each, with sizes (t * 131 + i * 37) % 700 + 1 in the range 1 to
// 700; for t = 1, i = 2 that is 206. together tracks what the test itself holds while reserved, so
// exceeding the cap would show up in over and most. The inner scope joins the jthreads before the
// checks.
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

// Twelve inputs cycle through PNG, baseline JPEG and progressive JPEG with varying sizes. Results,
// including any error texts, must be equal whether the inputs are decoded one at a time or all at
// once.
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
            // Each thread writes only its own slot of together, so no element is shared between
            // threads.
            threads.emplace_back([&, i] { together[i] = decode_qualified_image_to_fit(inputs[i], 64); });
        }
    }
    EXPECT_EQ(together, alone);
    EXPECT_EQ(decode_budget().held(), 0u);
}

// A counted pixel memory keeps its buffer with the picture's share of the budget, which the next
// decode of a picture no larger takes over; a larger one frees the buffer before it waits.
TEST(DecodeBudget, ACountedPixelMemoryKeepsItsBufferCountedUntilCleared) {
    const Bytes small = test::make_jpeg(test::solid_picture(64, 48, 200, 10, 10), 90);
    const Bytes large = test::make_jpeg(test::solid_picture(128, 96, 10, 200, 10), 90);
    PixelMemory memory = PixelMemory::counted();
    const auto decode_and_keep = [&memory](const Bytes& bytes) {
        auto decoded = decode_qualified_image_budgeted(bytes, memory);
        EXPECT_TRUE(decoded.has_value());
        // Capacity is used rather than size because a reused buffer can be larger than the picture
        // needs.
        const std::uint64_t pixels = decoded->picture.rgb.capacity();
        EXPECT_EQ(decoded->held.bytes(), pixels);
        memory.give_back(std::move(decoded->picture.rgb), std::move(decoded->held));
        return pixels;
    };
    const std::uint64_t large_bytes = decode_and_keep(large);
    EXPECT_EQ(decode_budget().held(), large_bytes) << "the kept buffer stays counted";
    EXPECT_EQ(decode_and_keep(small), large_bytes) << "the larger buffer is taken again";
    EXPECT_EQ(decode_budget().held(), large_bytes);
    memory.clear();
    EXPECT_EQ(decode_budget().held(), 0u);

    PixelMemory plain;
    auto decoded = decode_qualified_image_budgeted(small, plain);
    ASSERT_TRUE(decoded.has_value());
    plain.give_back(std::move(decoded->picture.rgb), std::move(decoded->held));
    EXPECT_EQ(decode_budget().held(), 0u) << "a plain memory keeps its buffer outside the budget";
}

// A counted memory's decode that finds the budget taken holds nothing while it waits, then gives
// the picture a plain decode gives.
TEST(DecodeBudget, ACountedDecodeWaitsHoldingNothingThenDecodes) {
    const zv::test::TempDir dir;
    const Bytes jpeg = test::make_jpeg(test::solid_picture(64, 48, 200, 10, 10), 90);
    const auto file = dir.write("a.jpg", std::string(jpeg.begin(), jpeg.end()));
    PixelMemory plain;
    const auto expected = decode_picture_file(file, plain);
    ASSERT_TRUE(expected.has_value());

    auto everything = decode_budget().reserve(decode_budget().capacity());
    std::optional<BudgetedImage> decoded;
    std::jthread worker([&] {
        PixelMemory memory = PixelMemory::counted();
        decoded = decode_budgeted_picture_file(file, memory);
    });
    while (!decode_budget().has_waiting()) std::this_thread::yield();
    EXPECT_EQ(decode_budget().held(), decode_budget().capacity()) << "nothing held beside the taken budget";
    everything.release();
    worker.join();
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->picture, *expected);
    decoded.reset();
    EXPECT_EQ(decode_budget().held(), 0u);
}

// A waiting decode is seen while it waits, and no longer once served.
TEST(DecodeBudget, TellsWhetherARequestWaits) {
    DecodeBudget budget(100);
    auto held = budget.reserve(80);
    EXPECT_FALSE(budget.has_waiting());
    std::atomic<bool> granted = false;
    std::jthread waiter([&] {
        auto reservation = budget.reserve(50);
        granted = true;
    });
    while (!budget.has_waiting()) std::this_thread::yield();
    EXPECT_FALSE(granted.load());
    held.release();
    waiter.join();
    EXPECT_TRUE(granted.load());
    EXPECT_FALSE(budget.has_waiting());
}

}  // namespace
}  // namespace zv::imaging
