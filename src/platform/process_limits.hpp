#pragma once

// Limits that the operating system puts on the process as a whole.

#include <cstdint>

namespace zv::platform {

// Raises the process's limit of open files to the most it may hold. A desktop session usually
// starts programs at 1,024 while allowing far more: a copy or a quarantine of thousands of files,
// or a folder thousands of levels deep, must not fail for that. Gives the limit in force afterwards
// (unchanged when it could not be raised).
std::uint64_t raise_open_file_limit() noexcept;

}  // namespace zv::platform
