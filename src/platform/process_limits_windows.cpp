#if defined(_WIN32)

#include "platform/process_limits.hpp"

namespace zv::platform {

// Windows sets no per-process limit of open handles that a program could raise: a process may hold
// some sixteen million kernel handles, far beyond what a copy or a deep folder ever needs.
std::uint64_t raise_open_file_limit() noexcept { return std::uint64_t{1} << 24; }

// Windows puts no file-size limit on a process and has no signal for one: a write fails only
// where the disk or the file system refuses it, with its error.
void write_past_file_size_limit_fails() noexcept {}

}  // namespace zv::platform

#endif
