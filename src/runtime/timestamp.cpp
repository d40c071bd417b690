#include "runtime/timestamp.hpp"

#include <cstdint>
#include <cstdlib>

#include "runtime/time_zone.hpp"

namespace zv::runtime {
namespace {

using std::chrono::nanoseconds;

void append_digits(std::string& out, std::int64_t value, int width) {
    std::string digits(static_cast<std::size_t>(width), '0');
    for (auto position = digits.rbegin(); position != digits.rend() && value > 0; ++position) {
        *position = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out += digits;
}

// A whole number of milliseconds is written with 3 digits, of microseconds with 6, anything
// finer with 9; a zero fraction is not written at all.
void append_fraction(std::string& out, std::int64_t fraction_ns) {
    if (fraction_ns == 0) {
        return;
    }
    out += '.';
    if (fraction_ns % 1'000'000 == 0) {
        append_digits(out, fraction_ns / 1'000'000, 3);
    } else if (fraction_ns % 1'000 == 0) {
        append_digits(out, fraction_ns / 1'000, 6);
    } else {
        append_digits(out, fraction_ns, 9);
    }
}

void append_offset(std::string& out, std::chrono::minutes offset) {
    const std::int64_t total = offset.count();
    out += total < 0 ? '-' : '+';
    const std::int64_t magnitude = std::llabs(total);
    append_digits(out, magnitude / 60, 2);
    out += ':';
    append_digits(out, magnitude % 60, 2);
}

void append_civil_date_time(std::string& out, std::chrono::sys_time<nanoseconds> civil,
                            std::chrono::hh_mm_ss<nanoseconds>& time) {
    const auto day = std::chrono::floor<std::chrono::days>(civil);
    const std::chrono::year_month_day date{day};
    time = std::chrono::hh_mm_ss<nanoseconds>{civil - day};
    append_digits(out, static_cast<int>(date.year()), 4);
    out += '-';
    append_digits(out, static_cast<unsigned>(date.month()), 2);
    out += '-';
    append_digits(out, static_cast<unsigned>(date.day()), 2);
    out += 'T';
    append_digits(out, time.hours().count(), 2);
    out += ':';
    append_digits(out, time.minutes().count(), 2);
    out += ':';
    append_digits(out, time.seconds().count(), 2);
}

void append_civil_time(std::string& out, std::chrono::sys_time<nanoseconds> civil) {
    std::chrono::hh_mm_ss<nanoseconds> time{};
    append_civil_date_time(out, civil, time);
    append_fraction(out, time.subseconds().count());
}

// Half a minute rounds away from zero. Only historical local mean times have seconds in their
// offset.
std::chrono::minutes round_to_minutes(std::chrono::seconds offset) {
    const std::int64_t seconds = offset.count();
    const std::int64_t half = seconds < 0 ? -30 : 30;
    return std::chrono::minutes{(seconds + half) / 60};
}

}  // namespace

std::string format_rfc3339(WallTime instant, std::chrono::minutes offset) {
    std::string text;
    text.reserve(35);
    append_civil_time(text, instant + offset);
    append_offset(text, offset);
    return text;
}

// The wall-clock part is computed with the offset as written, rounded to the minute, so that the
// text always denotes the instant it was made from, even for a zone whose offset has seconds.
std::string to_local_rfc3339(WallTime instant) {
    const auto offset = local_utc_offset(std::chrono::floor<std::chrono::seconds>(instant));
    return format_rfc3339(instant, round_to_minutes(offset));
}

std::string now_rfc3339() { return to_local_rfc3339(wall_now()); }

std::string format_utc_fixed(WallTime instant) {
    std::string text;
    text.reserve(30);
    std::chrono::hh_mm_ss<nanoseconds> time{};
    append_civil_date_time(text, instant, time);
    text += '.';
    append_digits(text, time.subseconds().count(), 9);
    text += 'Z';
    return text;
}

std::string now_rfc3339_utc() { return format_rfc3339(wall_now(), std::chrono::minutes{0}); }

}  // namespace zv::runtime
