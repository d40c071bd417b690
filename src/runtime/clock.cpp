/*
 * Every time reading goes through one process-wide clock pointer, which falls back to a system
 * clock that is never destroyed when no test clock is installed. ScopedClockOverride swaps its
 * clock in and stores back the pointer it replaced when it ends, so nested overrides unwind
 * correctly only in reverse order. ManualClock guards both of its readings with one mutex, so
 * advance moves them together and no reader sees one moved without the other.
 */
#include "runtime/clock.hpp"

#include <atomic>

namespace zv::runtime {
namespace {

// Left null while the system clock is in force; a test override stores its clock here.
std::atomic<const Clock*> installed_clock{nullptr};

const Clock& system_clock_instance() {
    // Never destroyed: threads still reading the time while the process exits must not see a
    // destroyed object.
    static const SystemClock* const kInstance = new SystemClock();
    return *kInstance;
}

}  // namespace

WallTime SystemClock::wall_now() const {
    return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
}

MonotonicInstant SystemClock::monotonic_now() const { return std::chrono::steady_clock::now(); }

ManualClock::ManualClock(WallTime wall_start, MonotonicInstant monotonic_start)
    : wall_(wall_start), monotonic_(monotonic_start) {}

WallTime ManualClock::wall_now() const {
    std::lock_guard lock(mutex_);
    return wall_;
}

MonotonicInstant ManualClock::monotonic_now() const {
    std::lock_guard lock(mutex_);
    return monotonic_;
}

void ManualClock::set_wall(WallTime wall) {
    std::lock_guard lock(mutex_);
    wall_ = wall;
}

void ManualClock::advance(std::chrono::nanoseconds step) {
    std::lock_guard lock(mutex_);
    wall_ += step;
    monotonic_ += step;
}

const Clock& current_clock() {
    // The acquire load pairs with the override's release stores, so a reader that sees an
    // installed clock also sees that clock fully built.
    const Clock* installed = installed_clock.load(std::memory_order_acquire);
    return installed != nullptr ? *installed : system_clock_instance();
}

ScopedClockOverride::ScopedClockOverride(const Clock& clock)
    : replaced_(installed_clock.exchange(&clock, std::memory_order_acq_rel)) {}

ScopedClockOverride::~ScopedClockOverride() { installed_clock.store(replaced_, std::memory_order_release); }

WallTime wall_now() { return current_clock().wall_now(); }

MonotonicInstant monotonic_now() { return current_clock().monotonic_now(); }

std::chrono::nanoseconds elapsed_since(MonotonicInstant earlier) {
    const auto passed = monotonic_now() - earlier;
    // A test clock moved backwards gives a negative difference, which is clamped here: earlier at
    // 5 s and now at 3 s gives 0 ns, not -2 s.
    return passed.count() < 0 ? std::chrono::nanoseconds{0}
                              : std::chrono::duration_cast<std::chrono::nanoseconds>(passed);
}

bool has_elapsed(MonotonicInstant earlier, std::chrono::nanoseconds span) { return elapsed_since(earlier) >= span; }

}  // namespace zv::runtime
