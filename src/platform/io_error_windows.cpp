/*
 * Windows half of the error texts and codes. Windows error codes map to kinds and to the system's
 * own message. NTSTATUS values are first turned into Windows error codes, so they share that path.
 * The UTF-8 and UTF-16 helpers copy between wchar_t strings and the u16string forms that the
 * conversions take.
 */
#if defined(_WIN32)

#include "platform/io_error.hpp"
#include "platform/io_error_shared.hpp"
#include "platform/wide_text.hpp"
#include "platform/windows_calls.hpp"

#include <utility>

namespace zv::platform {

std::string os_error_message(int code) {
    constexpr DWORD max_units = 2048;
    std::wstring buffer(max_units, L'\0');
    // Language 0 lets the system choose the message's language. On failure the call gives 0 units,
    // the buffer empties below and the text becomes "Unknown error".
    const DWORD units = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                       static_cast<DWORD>(code), 0, buffer.data(), max_units, nullptr);
    buffer.resize(units);
    // System messages end in a line break; trimming it keeps error_text's " (os error N)" on the
    // same line.
    while (!buffer.empty() &&
           (buffer.back() == L' ' || buffer.back() == L'\r' || buffer.back() == L'\n' || buffer.back() == L'\t')) {
        buffer.pop_back();
    }
    if (buffer.empty()) {
        return "Unknown error";
    }
    return utf8_of_wide(buffer);
}

IoError IoError::from_os(int code) {
    IoError error(io_error_kind_from_os(code));
    error.os_code_ = code;
    return error;
}

// GetLastError is read at the call, so no other Windows call may come between the failing one and
// this.
IoError IoError::last_os() { return from_os(static_cast<int>(GetLastError())); }

IoErrorKind io_error_kind_from_os(int code) noexcept {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return IoErrorKind::not_found;
        case ERROR_ACCESS_DENIED: return IoErrorKind::permission_denied;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return IoErrorKind::already_exists;
        case ERROR_INVALID_PARAMETER:
        case ERROR_INVALID_NAME:
        case ERROR_FILENAME_EXCED_RANGE: return IoErrorKind::invalid_input;
        case ERROR_DIRECTORY: return IoErrorKind::not_a_directory;
        case ERROR_NOT_SAME_DEVICE: return IoErrorKind::crosses_devices;
        case ERROR_OPERATION_ABORTED: return IoErrorKind::interrupted;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return IoErrorKind::would_block;
        default: return IoErrorKind::other;
    }
}

bool is_sharing_violation(const IoError& error) noexcept {
    return error.os_code() && (*error.os_code() == ERROR_SHARING_VIOLATION || *error.os_code() == ERROR_LOCK_VIOLATION);
}

// Native calls report NTSTATUS; converting it to the Win32 code lets the kind mapping and
// is_sharing_violation treat both alike.
IoError error_of_status(NTSTATUS status) { return IoError::from_os(static_cast<int>(RtlNtStatusToDosError(status))); }

std::optional<std::wstring> wide_of_utf8(std::string_view text) {
    const auto units = utf16_of_utf8(text);
    if (!units) {
        return std::nullopt;
    }
    return std::wstring(units->begin(), units->end());
}

std::string utf8_of_wide(std::wstring_view text) {
    return lossy_utf8_of_utf16(std::u16string(text.begin(), text.end()));
}

std::string name_of_wide(std::wstring_view text) { return name_of_utf16(std::u16string(text.begin(), text.end())); }

}  // namespace zv::platform

#endif
