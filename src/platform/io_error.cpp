/*
 * Builds and words the platform-neutral I/O errors. An error is made from an OS code, from a
 * message of the program's own, or from a kind alone. error_text turns one into text, taking the
 * OS code first, then the message, then the kind's fixed description. The Linux half maps errno
 * values to kinds and texts. The special-file refusal is an own message, recognised by both its
 * kind and its exact text.
 */
#include "platform/io_error.hpp"
#include "platform/io_error_shared.hpp"

#if !defined(_WIN32)
#include <cerrno>
#endif
#include <cstring>
#include <utility>

namespace zv::platform {

IoError IoError::own(IoErrorKind kind, std::string message) {
    IoError error(kind);
    error.message_ = std::move(message);
    return error;
}

IoError IoError::of_kind(IoErrorKind kind) { return IoError(kind); }

std::string_view io_error_kind_description(IoErrorKind kind) noexcept {
    // There is no default case, so each enumerator is listed; other, and any value outside the
    // enumeration, fall through to the last return.
    switch (kind) {
        case IoErrorKind::not_found: return "entity not found";
        case IoErrorKind::permission_denied: return "permission denied";
        case IoErrorKind::already_exists: return "entity already exists";
        case IoErrorKind::invalid_input: return "invalid input parameter";
        case IoErrorKind::invalid_data: return "invalid data";
        case IoErrorKind::write_zero: return "write zero";
        case IoErrorKind::interrupted: return "operation interrupted";
        case IoErrorKind::not_a_directory: return "not a directory";
        case IoErrorKind::crosses_devices: return "cross-device link or rename";
        case IoErrorKind::would_block: return "operation would block";
        case IoErrorKind::other: break;
    }
    return "other error";
}

std::string error_text(const IoError& error) {
    // For example, from_os(ENOENT) on Linux reads as the system's text followed by " (os error
    // 2)".
    if (error.os_code()) {
        const int code = *error.os_code();
        return os_error_message(code) + " (os error " + std::to_string(code) + ")";
    }
    if (error.message()) {
        return *error.message();
    }
    return std::string(io_error_kind_description(error.kind()));
}

IoError special_file_refused() {
    return IoError::own(IoErrorKind::permission_denied, std::string(kSpecialFileRefused));
}

bool is_special_file_refusal(const IoError& error) {
    // A message other than the exact constant, or the same text with another kind, is not a
    // refusal.
    return error.kind() == IoErrorKind::permission_denied && error.message() == kSpecialFileRefused;
}

// The system's numbering and texts: errno here, the Windows error codes in io_error_windows.cpp.
#if !defined(_WIN32)

std::string os_error_message(int code) {
    char buffer[256] = {};
    // The GNU form returns the text, which may live in a static table rather than the buffer.
    const char* text = strerror_r(code, buffer, sizeof buffer);
    return text != nullptr ? std::string(text) : std::string("Unknown error");
}

IoError IoError::from_os(int code) {
    IoError error(io_error_kind_from_os(code));
    error.os_code_ = code;
    return error;
}

// errno is read inside this call, so nothing that sets errno may run between the failing call and
// this one.
IoError IoError::last_os() { return from_os(errno); }

IoErrorKind io_error_kind_from_os(int code) noexcept {
    switch (code) {
        case ENOENT: return IoErrorKind::not_found;
        case EACCES:
        case EPERM: return IoErrorKind::permission_denied;
        case EEXIST: return IoErrorKind::already_exists;
        case EINVAL:
        case ENAMETOOLONG: return IoErrorKind::invalid_input;
        case ENOTDIR: return IoErrorKind::not_a_directory;
        case EXDEV: return IoErrorKind::crosses_devices;
        case EINTR: return IoErrorKind::interrupted;
        case EWOULDBLOCK: return IoErrorKind::would_block;
        default: return IoErrorKind::other;
    }
}

bool is_sharing_violation(const IoError& error) noexcept {
    // Both names are checked; where the system gives them one value, the test is the same.
    return error.os_code() && (*error.os_code() == EWOULDBLOCK || *error.os_code() == EAGAIN);
}

#endif

}  // namespace zv::platform
