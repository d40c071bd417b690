#include "runtime/in_order.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zv::runtime {
namespace {

using std::chrono::microseconds;

// What the calling thread saw, in its order: "a{i}" announced, "{i}={result}" accepted.
struct OrderTrace {
    std::vector<std::string> seen;
    std::thread::id caller = std::this_thread::get_id();
    bool every_call_on_the_caller = true;

    void note(std::string entry) {
        every_call_on_the_caller = every_call_on_the_caller && std::this_thread::get_id() == caller;
        seen.push_back(std::move(entry));
    }
};

// Later indices end first, so that results come in out of order on several workers.
std::size_t square_later_first(std::size_t count, std::size_t index) {
    std::this_thread::sleep_for(microseconds(50 * (count - index)));
    return index * index;
}

// A worker's own state: whether it is inside a call, and how many it made.
struct OrderWorker {
    bool busy = false;
    std::size_t calls = 0;
};

// The trace of a run over `count` indices stopping after `stop_after` (none: to the end), workers
// other than the first ending after `calls_each` calls; it also checks that no more states are made
// than workers and that a state is never in two calls at once.
OrderTrace traced_run(std::size_t count, std::size_t workers, std::size_t stop_after,
                      std::size_t calls_each = SIZE_MAX) {
    OrderTrace trace;
    std::atomic<std::size_t> states = 0;
    std::atomic<bool> overlapped = false;
    produce_in_order<std::size_t>(
        count, workers,
        [&] {
            states.fetch_add(1);
            return OrderWorker{};
        },
        [&](OrderWorker& worker, std::size_t index) {
            if (std::exchange(worker.busy, true)) {
                overlapped = true;
            }
            ++worker.calls;
            const std::size_t result = square_later_first(count, index);
            worker.busy = false;
            return result;
        },
        [&](std::size_t index) { trace.note("a" + std::to_string(index)); },
        [&](std::size_t index, std::size_t&& result) {
            trace.note(std::to_string(index) + "=" + std::to_string(result));
            return index != stop_after;
        },
        [&](OrderWorker& worker) { return worker.calls < calls_each; });
    EXPECT_FALSE(overlapped.load()) << "a state in two calls at once";
    EXPECT_LE(states.load(), std::max<std::size_t>(workers, 1));
    return trace;
}

TEST(ProduceInOrder, AnyNumberOfWorkersGivesTheCallerWhatOneGives) {
    const struct {
        std::size_t count;
        std::size_t stop_after;
    } cases[] = {{0, 99}, {1, 99}, {40, 99}, {40, 0}, {40, 17}, {40, 39}};
    for (const auto& c : cases) {
        const OrderTrace alone = traced_run(c.count, 1, c.stop_after);
        for (const std::size_t workers : {0U, 2U, 3U, 8U, 64U}) {
            const OrderTrace many = traced_run(c.count, workers, c.stop_after);
            EXPECT_EQ(many.seen, alone.seen) << c.count << " indices, " << workers << " workers";
            EXPECT_TRUE(many.every_call_on_the_caller);
        }
    }
    const OrderTrace stopped = traced_run(40, 4, 17);
    ASSERT_EQ(stopped.seen.size(), 36U);
    EXPECT_EQ(stopped.seen.back(), "17=289");
}

// Workers that end early leave their work to the others, the first of which never ends early.
TEST(ProduceInOrder, WorkersThatEndEarlyLeaveNothingUndone) {
    const OrderTrace alone = traced_run(30, 1, 99);
    for (const std::size_t calls_each : {0U, 1U, 3U}) {
        EXPECT_EQ(traced_run(30, 6, 99, calls_each).seen, alone.seen) << calls_each;
    }
}

// An index that throws is thrown when reached, after every earlier result was accepted, even when a
// later index threw first.
TEST(ProduceInOrder, ThrowsTheFirstFailureInIndexOrderOnAnyNumberOfWorkers) {
    for (const std::size_t workers : {1U, 2U, 6U}) {
        std::vector<std::size_t> accepted;
        try {
            produce_in_order<std::size_t>(
                12, workers,
                [](std::size_t index) -> std::size_t {
                    if (index == 4) {
                        std::this_thread::sleep_for(microseconds(2000));
                    }
                    if (index == 4 || index == 9) {
                        throw std::runtime_error("index " + std::to_string(index));
                    }
                    return index;
                },
                [](std::size_t) {},
                [&](std::size_t, std::size_t&& result) {
                    accepted.push_back(result);
                    return true;
                });
            ADD_FAILURE() << "the failure was lost on " << workers << " workers";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "index 4") << workers << " workers";
        }
        EXPECT_EQ(accepted, (std::vector<std::size_t>{0, 1, 2, 3})) << workers << " workers";
    }
}

}  // namespace
}  // namespace zv::runtime
