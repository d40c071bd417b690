#include "platform/io_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace zv::platform {
namespace {

TEST(IoErrorTest, OsErrorsTakeTheirKindFromTheCode) {
    const struct {
        int code;
        IoErrorKind kind;
    } cases[] = {
        {ENOENT, IoErrorKind::NotFound},
        {EACCES, IoErrorKind::PermissionDenied},
        {EPERM, IoErrorKind::PermissionDenied},
        {EEXIST, IoErrorKind::AlreadyExists},
        {EINVAL, IoErrorKind::InvalidInput},
        {ENAMETOOLONG, IoErrorKind::InvalidInput},
        {ENOTDIR, IoErrorKind::NotADirectory},
        {EXDEV, IoErrorKind::CrossesDevices},
        {EINTR, IoErrorKind::Interrupted},
        {EWOULDBLOCK, IoErrorKind::WouldBlock},
        {EIO, IoErrorKind::Other},
        {ELOOP, IoErrorKind::Other},
    };
    for (const auto& c : cases) {
        const IoError error = IoError::from_os(c.code);
        EXPECT_EQ(error.kind(), c.kind) << c.code;
        EXPECT_EQ(error.os_code(), c.code);
    }
}

TEST(IoErrorTest, TextOfEachFormOfError) {
    // The test program runs in the C locale, whose messages are fixed.
    EXPECT_EQ(error_text(IoError::from_os(ENOENT)), "No such file or directory (os error 2)");
    EXPECT_EQ(error_text(IoError::from_os(EEXIST)), "File exists (os error 17)");
    EXPECT_EQ(error_text(IoError::own(IoErrorKind::Other, "Parent absent")), "Parent absent");
    EXPECT_EQ(error_text(IoError::of_kind(IoErrorKind::NotFound)), "entity not found");
}

TEST(IoErrorTest, OnlyALockHeldElsewhereIsASharingViolation) {
    EXPECT_TRUE(is_sharing_violation(IoError::from_os(EWOULDBLOCK)));
    EXPECT_FALSE(is_sharing_violation(IoError::from_os(EACCES)));
    EXPECT_FALSE(is_sharing_violation(IoError::of_kind(IoErrorKind::WouldBlock)));
}

}  // namespace
}  // namespace zv::platform
