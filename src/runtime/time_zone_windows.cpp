/*
 * Windows form of the local offset. The instant is turned into a UTC SYSTEMTIME through a
 * FILETIME, and the system converts it to local time in the active zone. The offset is the
 * difference of the two in seconds. Overriding the zone is not supported here.
 */
#if defined(_WIN32)

#include "runtime/time_zone.hpp"

#include <windows.h>

#include <stdexcept>

namespace zv::runtime {
namespace {

constexpr std::int64_t kUnixEpochIn1601Ticks = 116444736000000000;
constexpr std::int64_t kTicksPerSecond = 10'000'000;

SYSTEMTIME system_time_of(std::chrono::sys_seconds instant) {
    // FILETIME counts 100-nanosecond ticks since 1601: instant 0 maps to `kUnixEpochIn1601Ticks`,
    // and each second adds 10,000,000 ticks.
    const std::int64_t ticks = instant.time_since_epoch().count() * kTicksPerSecond + kUnixEpochIn1601Ticks;
    FILETIME file_time{};
    file_time.dwLowDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) & 0xFFFFFFFFu);
    file_time.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) >> 32);
    SYSTEMTIME time{};
    FileTimeToSystemTime(&file_time, &time);
    return time;
}

std::int64_t seconds_of(const SYSTEMTIME& time) {
    FILETIME file_time{};
    if (!SystemTimeToFileTime(&time, &file_time)) {
        // A time the system cannot convert counts as second 0.
        return 0;
    }
    const auto ticks = static_cast<std::int64_t>((static_cast<std::uint64_t>(file_time.dwHighDateTime) << 32) |
                                                 file_time.dwLowDateTime);
    // The instant was whole seconds, so the division is exact.
    return ticks / kTicksPerSecond;
}

}  // namespace

bool can_override_time_zone() noexcept { return false; }

// The system's conversion applies the rules of the zone for the instant's own year.
std::chrono::seconds local_utc_offset(std::chrono::sys_seconds instant) {
    const SYSTEMTIME utc = system_time_of(instant);
    SYSTEMTIME local{};
    // A null zone means the zone currently in force on the system.
    if (!SystemTimeToTzSpecificLocalTimeEx(nullptr, &utc, &local)) {
        return std::chrono::seconds{0};
    }
    // Example: local 14:00:00 against UTC 12:00:00 gives 7200 seconds.
    return std::chrono::seconds{seconds_of(local) - seconds_of(utc)};
}

ScopedTimeZone::ScopedTimeZone(const std::string&) {
    throw std::logic_error("Windows keeps the time zone in its settings: it cannot be overridden here");
}

// The constructor never completes, so there is nothing to restore.
ScopedTimeZone::~ScopedTimeZone() = default;

}  // namespace zv::runtime

#endif
