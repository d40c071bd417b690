/*
 * Checks for_each_at_once, which calls the work once for each index from 0 up to count. When works
 * throw, it waits for every work to end and then rethrows a single error.
 */
#include "runtime/at_once.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace zv::runtime {
namespace {

TEST(ForEachAtOnce, RunsEveryIndexOnce) {
    // Zero works must return without calling anything. Atomics are used because works may run on
    // several threads.
    for (const std::size_t count : {0U, 1U, 6U}) {
        std::vector<std::atomic<int>> runs(count);
        for_each_at_once(count, [&](std::size_t index) { runs[index].fetch_add(1); });
        for (std::size_t index = 0; index < count; ++index) {
            EXPECT_EQ(runs[index].load(), 1) << count << " works, index " << index;
        }
    }
}

// A failing work does not cut the others short: its error comes out once all have ended.
TEST(ForEachAtOnce, ThrowsTheFirstErrorAfterEveryWorkEnded) {
    // Of the four works, indices 0 and 2 finish normally, so two ends are counted.
    std::atomic<int> ended = 0;
    try {
        for_each_at_once(4, [&](std::size_t index) {
            if (index == 1 || index == 3) {
                throw std::runtime_error("work " + std::to_string(index));
            }
            ended.fetch_add(1);
        });
        FAIL() << "the error was lost";
    } catch (const std::runtime_error& error) {
        // Indices 1 and 3 both throw, and index 1's error is the one expected.
        EXPECT_STREQ(error.what(), "work 1");
    }
    EXPECT_EQ(ended.load(), 2);
}

}  // namespace
}  // namespace zv::runtime
