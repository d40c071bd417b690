#include "platform/io_error.hpp"

#include <cerrno>
#include <cstring>
#include <utility>

namespace zv::platform {

namespace {

std::string os_message(int code) {
    char buffer[256] = {};
    // The GNU form returns the text, which may live in a static table rather than the buffer.
    const char* text = strerror_r(code, buffer, sizeof buffer);
    return text != nullptr ? std::string(text) : std::string("Unknown error");
}

}  // namespace

IoError IoError::from_os(int code) {
    IoError error(io_error_kind_from_os(code));
    error.os_code_ = code;
    return error;
}

IoError IoError::last_os() { return from_os(errno); }

IoError IoError::own(IoErrorKind kind, std::string message) {
    IoError error(kind);
    error.message_ = std::move(message);
    return error;
}

IoError IoError::of_kind(IoErrorKind kind) { return IoError(kind); }

IoErrorKind io_error_kind_from_os(int code) noexcept {
    switch (code) {
        case ENOENT: return IoErrorKind::NotFound;
        case EACCES:
        case EPERM: return IoErrorKind::PermissionDenied;
        case EEXIST: return IoErrorKind::AlreadyExists;
        case EINVAL:
        case ENAMETOOLONG: return IoErrorKind::InvalidInput;
        case ENOTDIR: return IoErrorKind::NotADirectory;
        case EXDEV: return IoErrorKind::CrossesDevices;
        case EINTR: return IoErrorKind::Interrupted;
        case EWOULDBLOCK: return IoErrorKind::WouldBlock;
        default: return IoErrorKind::Other;
    }
}

std::string_view io_error_kind_description(IoErrorKind kind) noexcept {
    switch (kind) {
        case IoErrorKind::NotFound: return "entity not found";
        case IoErrorKind::PermissionDenied: return "permission denied";
        case IoErrorKind::AlreadyExists: return "entity already exists";
        case IoErrorKind::InvalidInput: return "invalid input parameter";
        case IoErrorKind::InvalidData: return "invalid data";
        case IoErrorKind::WriteZero: return "write zero";
        case IoErrorKind::Interrupted: return "operation interrupted";
        case IoErrorKind::NotADirectory: return "not a directory";
        case IoErrorKind::CrossesDevices: return "cross-device link or rename";
        case IoErrorKind::WouldBlock: return "operation would block";
        case IoErrorKind::Other: break;
    }
    return "other error";
}

std::string error_text(IoError error) {
    if (error.os_code()) {
        const int code = *error.os_code();
        return os_message(code) + " (os error " + std::to_string(code) + ")";
    }
    if (error.message()) {
        return *error.message();
    }
    return std::string(io_error_kind_description(error.kind()));
}

bool is_sharing_violation(const IoError& error) noexcept {
    return error.os_code() && (*error.os_code() == EWOULDBLOCK || *error.os_code() == EAGAIN);
}

}  // namespace zv::platform
