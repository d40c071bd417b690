#include "platform/fd.hpp"

#include <unistd.h>

namespace zv::platform {

Fd& Fd::operator=(Fd&& other) noexcept {
    if (this != &other) {
        reset(other.release());
    }
    return *this;
}

int Fd::release() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void Fd::reset(int fd) noexcept {
    if (fd_ >= 0) {
        // A failing close still releases the descriptor on Linux; there is nothing to retry.
        ::close(fd_);
    }
    fd_ = fd;
}

}  // namespace zv::platform
