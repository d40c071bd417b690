#pragma once

#include <string_view>

namespace zv::host {

// Exit code of every start-up failure.
inline constexpr int kFatalExitCode = 101;

// Writes `message` and a line end to the error stream and ends the process at once with exit
// code 101: no clean-up runs, as for every fatal start-up error.
[[noreturn]] void fatal_start_error(std::string_view message) noexcept;

// Ends the process with `code` once the event loop is over. No exit handler of the program runs:
// work still under way is not waited for, and the system releases what the process held.
[[noreturn]] void end_process(int code) noexcept;

}  // namespace zv::host
