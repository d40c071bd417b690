#pragma once

#include <chrono>
#include <mutex>

// Every rule that looks at the time (time stamps, the 250 ms progress spacing, the 900 s expiry of
// simulated plans) reads it here, so that tests can replace the clock for the whole process.
namespace zv::runtime {

using WallTime = std::chrono::sys_time<std::chrono::nanoseconds>;
using MonotonicInstant = std::chrono::steady_clock::time_point;

class Clock {
public:
    virtual ~Clock() = default;
    virtual WallTime wall_now() const = 0;
    virtual MonotonicInstant monotonic_now() const = 0;
};

// The operating system's clocks, at their full resolution.
class SystemClock final : public Clock {
public:
    WallTime wall_now() const override;
    MonotonicInstant monotonic_now() const override;
};

// A clock that moves only when told to; advancing it moves wall and monotonic time together.
class ManualClock final : public Clock {
public:
    explicit ManualClock(WallTime wall_start = WallTime{}, MonotonicInstant monotonic_start = MonotonicInstant{});

    WallTime wall_now() const override;
    MonotonicInstant monotonic_now() const override;

    void set_wall(WallTime wall);
    void advance(std::chrono::nanoseconds step);

private:
    mutable std::mutex mutex_;
    WallTime wall_;
    MonotonicInstant monotonic_;
};

// The clock in force for the whole process: the system's, unless a test installed another.
const Clock& current_clock();

// Installs a clock for the whole process while it lives, then puts back the one it replaced.
// Overrides nest; they must end in the reverse order of their start.
class ScopedClockOverride {
public:
    explicit ScopedClockOverride(const Clock& clock);
    ~ScopedClockOverride();
    ScopedClockOverride(const ScopedClockOverride&) = delete;
    ScopedClockOverride& operator=(const ScopedClockOverride&) = delete;

private:
    const Clock* replaced_;
};

WallTime wall_now();
MonotonicInstant monotonic_now();

// Time passed on the monotonic clock since `earlier`; never negative, even when a test clock was
// set back.
std::chrono::nanoseconds elapsed_since(MonotonicInstant earlier);

// True once at least `span` has passed since `earlier` (exactly `span` counts as passed).
bool has_elapsed(MonotonicInstant earlier, std::chrono::nanoseconds span);

}  // namespace zv::runtime
