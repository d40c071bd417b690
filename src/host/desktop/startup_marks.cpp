/*
 * Writes timestamped start-up moments to the error stream, only when enabled.
 */
#include "host/desktop/startup_marks.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace zv::host::desktop {

void mark_startup(std::string_view moment) {
    // The variable is read once, on the first call, so setting it later changes nothing.
    static const bool kWanted = std::getenv("ZV_STARTUP_MARKS") != nullptr;
    if (!kWanted) {
        return;
    }
    const std::chrono::duration<double> now = std::chrono::steady_clock::now().time_since_epoch();
    std::fprintf(stderr, "zorvell-start %.6f %.*s\n", now.count(), static_cast<int>(moment.size()), moment.data());
}

}  // namespace zv::host::desktop
