#pragma once

#include <chrono>
#include <optional>
#include <string>

// The local time zone, read from the operating system's rules (which change from year to year),
// and a way for tests to put the whole process in a zone of their choosing.
namespace zv::runtime {

// Offset of local civil time from UTC at `instant`, daylight saving time included, by the rules
// in force in that year. An instant that the system cannot convert counts as offset zero.
std::chrono::seconds local_utc_offset(std::chrono::sys_seconds instant);

// Puts the process in the zone described by `rules` while it lives: a POSIX TZ text such as
// "CET-1CEST,M3.5.0,M10.5.0/3" or "IST-5:30", or a zone name such as "Europe/Paris". The zone
// in force before is put back at the end. Overrides must not overlap in time. Windows keeps its
// zone in the system's settings, never in TZ: there the constructor throws std::logic_error, and
// callers ask can_override_time_zone() first.
bool can_override_time_zone() noexcept;

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const std::string& rules);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> replaced_;
};

}  // namespace zv::runtime
