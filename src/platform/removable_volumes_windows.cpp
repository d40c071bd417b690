/*
 * Lists removable drives on Windows by running a PowerShell query for logical disks of drive type
 * 2 and handing its standard output to parse_removable_drive_lines. output_of starts the command
 * with its standard output going to a pipe, reads until the pipe closes, then waits for the
 * process. A command that cannot be started gives an empty list.
 */
#if defined(_WIN32)

#include "platform/fd.hpp"
#include "platform/removable_volumes.hpp"
#include "platform/windows_calls.hpp"

#include <string>

namespace zv::platform {

namespace {

// Each disk prints as one "id|name|size|free" line. The escaped quotes keep the formatted string
// quoted inside the outer quotes of -Command.
constexpr std::wstring_view kRemovableDiskQuery =
    L"powershell -NoProfile -NonInteractive -Command \"Get-CimInstance Win32_LogicalDisk -Filter 'DriveType=2' | "
    L"ForEach-Object { \\\"$($_.DeviceID)|$($_.VolumeName)|$($_.Size)|$($_.FreeSpace)\\\" }\"";

// The whole standard output of a command line run without a console window; nothing when the
// program cannot be started.
std::optional<std::string> output_of(std::wstring command_line) {
    // The pipe handles are made inheritable so the write end can be handed to the child.
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherited, 0)) {
        return std::nullopt;
    }
    const Fd reader(read_end);
    Fd writer(write_end);
    // Only the write end should pass to the child, so the read end is made non-inheritable.
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write_end;
    // The child gets no standard error or input handle, so only its standard output reaches the
    // pipe.
    startup.hStdError = nullptr;
    startup.hStdInput = nullptr;
    PROCESS_INFORMATION process{};
    // The command line is taken by value because CreateProcessW may write into the buffer it is
    // given.
    if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &process)) {
        return std::nullopt;
    }
    const Fd process_handle(process.hProcess);
    const Fd thread_handle(process.hThread);
    writer.reset();  // the child holds the only write end: the reads end when it does
    std::string output;
    char buffer[4096];
    DWORD read = 0;
    // Once the child has exited and its write end is closed, ReadFile fails or reads zero bytes,
    // which ends the loop.
    while (ReadFile(reader.get(), buffer, sizeof buffer, &read, nullptr) && read > 0) {
        output.append(buffer, read);
    }
    WaitForSingleObject(process_handle.get(), INFINITE);
    return output;
}

}  // namespace

// The sources only concern the Linux reading and are ignored here.
std::vector<RemovableDrive> list_removable_drives(const RemovableDriveSources&) {
    const auto output = output_of(std::wstring(kRemovableDiskQuery));
    return output ? parse_removable_drive_lines(*output) : std::vector<RemovableDrive>{};
}

}  // namespace zv::platform

#endif
