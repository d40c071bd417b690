#if defined(__linux__)

#include "platform/process_limits.hpp"

#include <sys/resource.h>

#include <csignal>

namespace zv::platform {

std::uint64_t raise_open_file_limit() noexcept {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 0;
    }
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            return raised.rlim_cur;
        }
    }
    return limit.rlim_cur;
}

// The kernel ends a process whose write crosses RLIMIT_FSIZE by SIGXFSZ; ignored, that write
// returns EFBIG (a short count first when part of it fits), which every writer already handles.
void write_past_file_size_limit_fails() noexcept { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace zv::platform

#endif
