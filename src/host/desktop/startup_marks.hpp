#pragma once

#include <string_view>

namespace zv::host::desktop {

// The moments of the program's start, for its start-up benchmark: when the environment variable
// ZV_STARTUP_MARKS is set, each is written to the error stream as one line
// "zorvell-start <seconds on the monotonic clock> <moment>"; otherwise nothing is written.
void mark_startup(std::string_view moment);

}  // namespace zv::host::desktop
