#pragma once

namespace zv::platform {

// The system's handle of an open object: a file descriptor on Linux, a kernel HANDLE on Windows.
#if defined(_WIN32)
using NativeHandle = void*;
inline constexpr NativeHandle kNoHandle = nullptr;
#else
using NativeHandle = int;
inline constexpr NativeHandle kNoHandle = -1;
#endif

// Owns one native handle and closes it when it goes out of scope.
class Fd {
public:
    Fd() noexcept = default;
    explicit Fd(NativeHandle fd) noexcept : fd_(fd) {}
    ~Fd() { reset(); }

    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    NativeHandle get() const noexcept { return fd_; }
    bool valid() const noexcept;
    NativeHandle release() noexcept;
    void reset(NativeHandle fd = kNoHandle) noexcept;

private:
    NativeHandle fd_ = kNoHandle;
};

}  // namespace zv::platform
