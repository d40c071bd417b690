#pragma once

// Skips the running test on Windows with its reason printed in the test's output: a check that
// needs what only Linux has (FIFOs, Unix permissions, a second file system at hand, a child killed
// by a signal), or what Wine does not give as a real Windows would.

#include <gtest/gtest.h>

#if defined(_WIN32)
#define ZV_SKIP_ON_WINDOWS(reason) GTEST_SKIP() << "Windows: " << (reason)
#else
#define ZV_SKIP_ON_WINDOWS(reason) static_cast<void>(0)
#endif

namespace zv::test {

// The reasons, worded once for every suite.
inline constexpr const char* kNoLinksHere =
    "no link can be made here (Wine's CreateSymbolicLinkW makes none and shows a Unix link as its "
    "target): the refusal of links and junctions is checked on a real Windows only";
inline constexpr const char* kNoFifo = "Windows has no FIFO";
inline constexpr const char* kNoSecondFileSystem = "no second file system at hand (tmpfs on Linux)";
inline constexpr const char* kNoWriteLimit =
    "no per-process file-size limit to make a real write fail (RLIMIT_FSIZE on Linux)";
inline constexpr const char* kNoReadOnlyFolder =
    "no folder that refuses every user, root included (sysfs on Linux); Wine maps Unix permissions only in part";

}  // namespace zv::test
