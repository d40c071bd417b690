#pragma once

// What the Windows sources of this layer share: the system headers, the native calls that the
// import library declares nowhere, and the conversions of statuses, codes and texts. Included only
// by *_windows.cpp files.

#if defined(_WIN32)

#include "platform/io_error.hpp"

#include <windows.h>
#include <winternl.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The system's own names, declared as ntdll exports them.
extern "C" {
// NOLINTNEXTLINE(readability-identifier-naming)
NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE file, HANDLE event, PVOID apc_routine, PVOID apc_context,
                                    PIO_STATUS_BLOCK io_status, PVOID buffer, ULONG length,
                                    FILE_INFORMATION_CLASS information_class, BOOLEAN single_entry,
                                    PUNICODE_STRING file_name, BOOLEAN restart_scan);
// NOLINTNEXTLINE(readability-identifier-naming)
NTSTATUS NTAPI NtFlushBuffersFile(HANDLE file, PIO_STATUS_BLOCK io_status);
}

namespace zv::platform {

// The Windows error code that a failing native status stands for, as an operating-system error.
IoError error_of_status(NTSTATUS status);

// UTF-16 of UTF-8 text as the wide calls take it; nothing for text that is not valid UTF-8.
std::optional<std::wstring> wide_of_utf8(std::string_view text);

// A wide text of the system as UTF-8, unpaired surrogates shown as U+FFFD.
std::string utf8_of_wide(std::wstring_view text);

// A name of the system as this layer's bytes (unpaired surrogates kept in generalised form).
std::string name_of_wide(std::wstring_view text);

}  // namespace zv::platform

#endif
