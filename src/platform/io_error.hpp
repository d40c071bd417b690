#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace zv::platform {

// What went wrong with a file operation, independent of the operating system's numbering.
enum class IoErrorKind {
    not_found,
    permission_denied,
    already_exists,
    invalid_input,
    invalid_data,
    write_zero,
    interrupted,
    not_a_directory,
    crosses_devices,
    would_block,  // the object is held by someone else (the lock file's "sharing violation")
    other,
};

// The error of every file operation: a kind, and either the operating system's code (errno on
// Linux, the Windows error code on Windows) or a message of the program's own, or only the kind.
class IoError {
public:
    static IoError from_os(int code);
    static IoError last_os();  // from errno (GetLastError on Windows), read at the call
    static IoError own(IoErrorKind kind, std::string message);
    static IoError of_kind(IoErrorKind kind);

    IoErrorKind kind() const noexcept { return kind_; }
    std::optional<int> os_code() const noexcept { return os_code_; }
    const std::optional<std::string>& message() const noexcept { return message_; }

private:
    explicit IoError(IoErrorKind kind) noexcept : kind_(kind) {}

    IoErrorKind kind_;
    std::optional<int> os_code_;
    std::optional<std::string> message_;
};

template <typename T>
using IoResult = std::expected<T, IoError>;

IoErrorKind io_error_kind_from_os(int code) noexcept;

// The fixed description of a kind, shown for an error that carries nothing else.
std::string_view io_error_kind_description(IoErrorKind kind) noexcept;

// The one text of an I/O error, as replies show it (see text/failure.hpp): the system's message for
// an OS code followed by " (os error N)", the program's own message as it was made, or the kind's
// description.
std::string error_text(const IoError& error);

// The refusal of an entry that is not plain data where a file was expected: a link, a folder, a
// FIFO, a device, a socket or a placeholder. Every tool words it alike, so that a named pipe in a
// folder reads the same wherever it is met.
inline constexpr std::string_view kSpecialFileRefused = "Fichier spécial ou lien refusé";
IoError special_file_refused();
bool is_special_file_refusal(const IoError& error);

// True when another holder keeps the object locked (the single-instance lock is taken).
bool is_sharing_violation(const IoError& error) noexcept;

}  // namespace zv::platform
