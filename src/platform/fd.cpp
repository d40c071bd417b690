#include "platform/fd.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace zv::platform {

Fd& Fd::operator=(Fd&& other) noexcept {
    if (this != &other) {
        reset(other.release());
    }
    return *this;
}

NativeHandle Fd::release() noexcept {
    const NativeHandle fd = fd_;
    fd_ = kNoHandle;
    return fd;
}

#if defined(_WIN32)

// The native open gives null for no handle; the Win32 calls give INVALID_HANDLE_VALUE.
bool Fd::valid() const noexcept { return fd_ != kNoHandle && fd_ != INVALID_HANDLE_VALUE; }

void Fd::reset(NativeHandle fd) noexcept {
    if (valid()) {
        ::CloseHandle(fd_);
    }
    fd_ = fd;
}

#else

bool Fd::valid() const noexcept { return fd_ >= 0; }

void Fd::reset(NativeHandle fd) noexcept {
    if (fd_ >= 0) {
        // A failing close still releases the descriptor on Linux; there is nothing to retry.
        ::close(fd_);
    }
    fd_ = fd;
}

#endif

}  // namespace zv::platform
