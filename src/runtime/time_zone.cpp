// The POSIX form, where the C library reads the zone's rules through TZ; Windows reads its own
// rules in time_zone_windows.cpp.
#if !defined(_WIN32)

#include "runtime/time_zone.hpp"

#include <cstdlib>
#include <ctime>
#include <mutex>

namespace zv::runtime {
namespace {

// The C library keeps the zone in process-wide state that the TZ variable selects; every
// conversion and every change of zone goes through this one lock so that none sees a zone half
// loaded.
std::mutex& zone_mutex() {
    static std::mutex* const kInstance = new std::mutex();
    return *kInstance;
}

// Called with the zone lock held.
void load_zone_rules() { ::tzset(); }

void ensure_zone_loaded() {
    static std::once_flag loaded;
    std::call_once(loaded, load_zone_rules);
}

std::optional<std::string> current_tz_variable() {
    const char* value = std::getenv("TZ");
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

void set_tz_variable(const std::optional<std::string>& value) {
    if (value) {
        ::setenv("TZ", value->c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    load_zone_rules();
}

}  // namespace

bool can_override_time_zone() noexcept { return true; }

std::chrono::seconds local_utc_offset(std::chrono::sys_seconds instant) {
    const std::time_t seconds = static_cast<std::time_t>(instant.time_since_epoch().count());
    std::lock_guard lock(zone_mutex());
    ensure_zone_loaded();
    std::tm local{};
    if (::localtime_r(&seconds, &local) == nullptr) {
        return std::chrono::seconds{0};
    }
    return std::chrono::seconds{local.tm_gmtoff};
}

ScopedTimeZone::ScopedTimeZone(const std::string& rules) {
    std::lock_guard lock(zone_mutex());
    ensure_zone_loaded();
    replaced_ = current_tz_variable();
    set_tz_variable(rules);
}

ScopedTimeZone::~ScopedTimeZone() {
    std::lock_guard lock(zone_mutex());
    set_tz_variable(replaced_);
}

}  // namespace zv::runtime

#endif
