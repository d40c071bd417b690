/*
 * Checks the ZV_TRY macro. Inside a function returning std::expected, ZV_TRY yields the value of a
 * successful call and returns the error of a failed one at once. add_steps chains three calls
 * whose value and error types differ, and counts the steps it gets past, so a test sees where it
 * stopped. count_twice shows that an error of the caller's own type passes through unchanged.
 */
#include "text/failure.hpp"

#include <gtest/gtest.h>

#include <expected>
#include <memory>
#include <string>
#include <utility>

namespace zv::text {
namespace {

// An error type of a layer of its own, with its text found beside it.
struct DiskError {
    int code = 0;
};
// The row where the count fails expects "disque 5", the text this gives for code 5, once the error
// reaches add_steps, whose errors are strings.
std::string error_text(const DiskError& error) { return "disque " + std::to_string(error.code); }

std::expected<int, DiskError> read_count(bool works) {
    if (!works) return std::unexpected(DiskError{5});
    return 41;
}

std::expected<std::unique_ptr<int>, std::string> make_box(bool works) {
    if (!works) return std::unexpected(std::string("boîte absente"));
    return std::make_unique<int>(7);
}

std::expected<void, std::string> check(bool works) {
    if (!works) return fail("refusé");
    return {};
}

// Counts the steps that ran, so that a test sees the function stop at the first failure.
std::expected<int, std::string> add_steps(bool count_works, bool box_works, bool check_works, int& steps) {
    const int count = ZV_TRY(read_count(count_works));
    ++steps;
    // A unique_ptr can only be moved, so this line compiles only if ZV_TRY hands the value on
    // without copying it.
    const std::unique_ptr<int> box = ZV_TRY(make_box(box_works));
    ++steps;
    // An expected<void> carries no value, so ZV_TRY is used here only for its early return.
    ZV_TRY(check(check_works));
    ++steps;
    return count + *box;
}

std::expected<int, DiskError> count_twice(bool works) {
    const int count = ZV_TRY(read_count(works));
    return 2 * count;
}

TEST(Try, GivesTheValueOrPassesTheFirstFailureOn) {
    const struct {
        bool count, box, check;
        std::expected<int, std::string> outcome;
        int steps;
    } cases[] = {
        {true, true, true, 48, 3},
        {false, true, true, std::unexpected(std::string("disque 5")), 0},
        {true, false, true, std::unexpected(std::string("boîte absente")), 1},
        {true, true, false, std::unexpected(std::string("refusé")), 2},
    };
    // With all three calls working, 41 plus the boxed 7 gives 48 after 3 steps. Each failing row
    // stops with the step count it had reached.
    for (const auto& row : cases) {
        // The count is reset for each row so that rows do not add up.
        int steps = 0;
        EXPECT_EQ(add_steps(row.count, row.box, row.check, steps), row.outcome);
        EXPECT_EQ(steps, row.steps);
    }
}

TEST(Try, KeepsAnErrorOfTheCallersOwnType) {
    EXPECT_EQ(count_twice(true), 82);
    const auto failed = count_twice(false);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().code, 5);
}

}  // namespace
}  // namespace zv::text
