/*
 * Checks the IoError value type in three ways. from_os keeps the raw OS code and derives an
 * IoErrorKind from it. error_text renders each way an error can be built. is_sharing_violation
 * separates a lock held elsewhere from every other failure.
 */
#include "platform/io_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace zv::platform {
namespace {

TEST(IoErrorTest, OsErrorsTakeTheirKindFromTheCode) {
    // The table covers several codes that share one kind (EACCES and EPERM, EINVAL and
    // ENAMETOOLONG) and codes with no dedicated kind, which must land on other.
    const struct {
        int code;
        IoErrorKind kind;
    } cases[] = {
        {ENOENT, IoErrorKind::not_found},
        {EACCES, IoErrorKind::permission_denied},
        {EPERM, IoErrorKind::permission_denied},
        {EEXIST, IoErrorKind::already_exists},
        {EINVAL, IoErrorKind::invalid_input},
        {ENAMETOOLONG, IoErrorKind::invalid_input},
        {ENOTDIR, IoErrorKind::not_a_directory},
        {EXDEV, IoErrorKind::crosses_devices},
        {EINTR, IoErrorKind::interrupted},
        {EWOULDBLOCK, IoErrorKind::would_block},
        {EIO, IoErrorKind::other},
        {ELOOP, IoErrorKind::other},
    };
    for (const auto& c : cases) {
        const IoError error = IoError::from_os(c.code);
        // Streaming the code names the failing case in the report, since all cases run in one
        // test.
        EXPECT_EQ(error.kind(), c.kind) << c.code;
        EXPECT_EQ(error.os_code(), c.code);
    }
}

TEST(IoErrorTest, TextOfEachFormOfError) {
    // The test program runs in the C locale, whose messages are fixed.
    EXPECT_EQ(error_text(IoError::from_os(ENOENT)), "No such file or directory (os error 2)");
    EXPECT_EQ(error_text(IoError::from_os(EEXIST)), "File exists (os error 17)");
    // An error built by own carries only its message, and its text is that message with no OS
    // suffix.
    EXPECT_EQ(error_text(IoError::own(IoErrorKind::other, "Parent absent")), "Parent absent");
    EXPECT_EQ(error_text(IoError::of_kind(IoErrorKind::not_found)), "entity not found");
}

TEST(IoErrorTest, OnlyALockHeldElsewhereIsASharingViolation) {
    EXPECT_TRUE(is_sharing_violation(IoError::from_os(EWOULDBLOCK)));
    EXPECT_FALSE(is_sharing_violation(IoError::from_os(EACCES)));
    // A would_block error built from a kind alone holds no OS code and is not a sharing violation.
    EXPECT_FALSE(is_sharing_violation(IoError::of_kind(IoErrorKind::would_block)));
}

}  // namespace
}  // namespace zv::platform
