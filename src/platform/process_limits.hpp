#pragma once

// Limits that the operating system puts on the process as a whole.

#include <cstdint>

namespace zv::platform {

// Raises the process's limit of open files to the most it may hold. A desktop session usually
// starts programs at 1,024 while allowing far more: a copy or a quarantine of thousands of files,
// or a folder thousands of levels deep, must not fail for that. Gives the limit in force afterwards
// (unchanged when it could not be raised).
std::uint64_t raise_open_file_limit() noexcept;

// Makes a write past the process's file-size limit (a session started under `ulimit -f`) fail as a
// write to a full disk does, with its error, instead of ending the whole program: the copy or the
// catalogue write that met the limit fails with its text, its temporary file is removed, and the
// program goes on. Once at start, before any file is written.
void write_past_file_size_limit_fails() noexcept;

}  // namespace zv::platform
