/*
 * Lowers the soft open-file limit to 256, then checks that raise_open_file_limit lifts it to the
 * hard limit, returns it, and returns the same value again.
 */
#include "platform/process_limits.hpp"

#include <sys/resource.h>

#include <gtest/gtest.h>

namespace zv::platform {
namespace {

TEST(ProcessLimits, TheOpenFileLimitIsRaisedToTheHardLimit) {
    rlimit original{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &original), 0);
    // With a hard limit of 256 or less there would be nothing to raise.
    if (original.rlim_max <= 256) {
        GTEST_SKIP() << "a hard limit too low to lower";
    }
    rlimit desktop = original;
    desktop.rlim_cur = 256;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &desktop), 0);

    const std::uint64_t raised = raise_open_file_limit();
    rlimit now{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &now), 0);
    EXPECT_EQ(now.rlim_cur, original.rlim_max);
    EXPECT_EQ(now.rlim_max, original.rlim_max) << "the hard limit is never touched";
    EXPECT_EQ(raised, now.rlim_cur);
    EXPECT_EQ(raise_open_file_limit(), raised) << "raising again changes nothing";

    // Restores the starting limits for later tests in the process.
    setrlimit(RLIMIT_NOFILE, &original);
}

}  // namespace
}  // namespace zv::platform
