/*
 * Checks the time helpers against a ManualClock installed for the duration of each test.
 * now_rfc3339 writes the current instant in the process's time zone with its offset;
 * now_rfc3339_utc always uses +00:00. format_rfc3339 takes an explicit offset. The monotonic
 * helpers measure elapsed time. ScopedTimeZone sets the zone from a POSIX TZ text or a zone
 * database name. The tests that need it are skipped where the zone cannot be overridden.
 */
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "runtime/clock.hpp"
#include "runtime/time_zone.hpp"
#include "runtime/timestamp.hpp"

namespace zv::runtime {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// Builds a UTC instant from a calendar date and a time of day, which keeps the cases readable.
WallTime utc(year_month_day date, nanoseconds time_of_day) { return sys_days{date} + time_of_day; }

// Windows reads its zone from its settings, never from a TZ text: the tests that put the process
// in a zone of their own run only where the zone can be overridden.
constexpr auto kZoneFixed = "the system keeps its time zone in its settings; TZ rules cannot be applied here";

// POSIX TZ texts, where the offset counts west of UTC: "-1" means one hour ahead, giving +01:00 in
// winter. The M fields name the month, week and weekday on which summer time starts and ends.
constexpr auto kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr auto kUsEastern = "EST5EDT,M3.2.0,M11.1.0";

struct LocalCase {
    const char* zone;
    WallTime instant;
    const char* expected;
};

class LocalTimestamp : public testing::TestWithParam<LocalCase> {};

// The zone is set first, then the clock is installed, so now_rfc3339 reads the manual instant
// through the overridden zone.
TEST_P(LocalTimestamp, WritesTheLocalTimeWithItsOffset) {
    if (!can_override_time_zone()) {
        GTEST_SKIP() << kZoneFixed;
    }
    const LocalCase& sample = GetParam();
    ScopedTimeZone zone(sample.zone);
    ManualClock clock(sample.instant);
    ScopedClockOverride use_clock(clock);
    EXPECT_EQ(now_rfc3339(), sample.expected);
}

// The fraction is left out when it is zero and otherwise written in 3, 6 or 9 digits, the fewest
// that keep it exact. For example, 1001us becomes .001001, and 123456700ns needs all nine digits.
INSTANTIATE_TEST_SUITE_P(
    Fractions, LocalTimestamp,
    testing::Values(LocalCase{"UTC0", utc(2024y / 5 / 1, 12h), "2024-05-01T12:00:00+00:00"},
                    LocalCase{"UTC0", utc(2024y / 5 / 1, 12h + 250ms), "2024-05-01T12:00:00.250+00:00"},
                    LocalCase{"UTC0", utc(2024y / 5 / 1, 12h + 1ms), "2024-05-01T12:00:00.001+00:00"},
                    LocalCase{"UTC0", utc(2024y / 5 / 1, 12h + 1us), "2024-05-01T12:00:00.000001+00:00"},
                    LocalCase{"UTC0", utc(2024y / 5 / 1, 12h + 1ns), "2024-05-01T12:00:00.000000001+00:00"},
                    LocalCase{"UTC0", utc(2024y / 5 / 1, 12h + 1001us), "2024-05-01T12:00:00.001001+00:00"},
                    LocalCase{"UTC0", utc(2024y / 5 / 1, 12h + 123456700ns), "2024-05-01T12:00:00.123456700+00:00"},
                    LocalCase{"UTC0", utc(2024y / 5 / 1, 12h + 999999999ns), "2024-05-01T12:00:00.999999999+00:00"}));

// An offset with seconds is written rounded to the nearest minute, with 30 seconds rounding up,
// and the wall time is shifted by that rounded offset. So 0:09:21 ahead turns midnight UTC into
// 00:09:00+00:09, 0:09:30 ahead gives 00:10:00+00:10, and 20 seconds behind gives +00:00.
INSTANTIATE_TEST_SUITE_P(
    Offsets, LocalTimestamp,
    testing::Values(LocalCase{"IST-5:30", utc(2023y / 12 / 31, 18h + 30min), "2024-01-01T00:00:00+05:30"},
                    LocalCase{"NPT-5:45", utc(2024y / 1 / 1, 0h), "2024-01-01T05:45:00+05:45"},
                    LocalCase{kUsEastern, utc(2024y / 1 / 1, 3h + 500ms), "2023-12-31T22:00:00.500-05:00"},
                    LocalCase{"NST3:30NDT,M3.2.0,M11.1.0", utc(2024y / 1 / 1, 0h), "2023-12-31T20:30:00-03:30"},
                    LocalCase{"<-01>1", utc(2024y / 2 / 29, 0h), "2024-02-28T23:00:00-01:00"},
                    LocalCase{"<+14>-14", utc(2024y / 12 / 31, 10h), "2025-01-01T00:00:00+14:00"},
                    // A zone whose offset has seconds: the text must still denote the same instant.
                    LocalCase{"LMT-0:09:21", utc(2024y / 1 / 1, 0h), "2024-01-01T00:09:00+00:09"},
                    LocalCase{"LMT-0:09:30", utc(2024y / 1 / 1, 0h), "2024-01-01T00:10:00+00:10"},
                    LocalCase{"LMT0:00:20", utc(2024y / 1 / 1, 0h), "2024-01-01T00:00:00+00:00"}));

// One second before the change the old offset applies, and at the change itself the new one does:
// 00:59:59 UTC is 01:59:59+01:00, while 01:00 UTC is already 03:00+02:00.
INSTANTIATE_TEST_SUITE_P(
    DaylightSaving, LocalTimestamp,
    testing::Values(
        // Spring forward in Central Europe on the last Sunday of March, a different date each year.
        LocalCase{kCentralEurope, utc(2024y / 3 / 31, 59min + 59s), "2024-03-31T01:59:59+01:00"},
        LocalCase{kCentralEurope, utc(2024y / 3 / 31, 1h), "2024-03-31T03:00:00+02:00"},
        LocalCase{kCentralEurope, utc(2023y / 3 / 26, 59min + 59s), "2023-03-26T01:59:59+01:00"},
        LocalCase{kCentralEurope, utc(2023y / 3 / 26, 1h), "2023-03-26T03:00:00+02:00"},
        // Fall back: the wall clock repeats an hour.
        LocalCase{kCentralEurope, utc(2024y / 10 / 27, 59min + 59s), "2024-10-27T02:59:59+02:00"},
        LocalCase{kCentralEurope, utc(2024y / 10 / 27, 1h), "2024-10-27T02:00:00+01:00"},
        LocalCase{kUsEastern, utc(2024y / 3 / 10, 6h + 59min + 59s), "2024-03-10T01:59:59-05:00"},
        LocalCase{kUsEastern, utc(2024y / 3 / 10, 7h), "2024-03-10T03:00:00-04:00"}));

TEST(LocalTimestamp, FollowsTheRulesInForceInTheInstantsYear) {
    if (!can_override_time_zone()) {
        GTEST_SKIP() << kZoneFixed;
    }
    if (!std::filesystem::exists("/usr/share/zoneinfo/Europe/Paris")) {
        GTEST_SKIP() << "the system has no time-zone database";
    }
    ScopedTimeZone zone("Europe/Paris");
    // Until 1995 summer time ended on the last Sunday of September, since 1996 in October.
    EXPECT_EQ(to_local_rfc3339(utc(1995y / 10 / 1, 12h)), "1995-10-01T13:00:00+01:00");
    // The same calendar day in a later year falls in summer time, so the offset must come from the
    // instant's own year and not from today's rules.
    EXPECT_EQ(to_local_rfc3339(utc(2024y / 10 / 1, 12h)), "2024-10-01T14:00:00+02:00");
}

TEST(UtcTimestamp, IsWrittenWithAZeroOffsetWhateverTheLocalZone) {
    // Where the zone cannot be set, the system's own zone serves as well.
    std::optional<ScopedTimeZone> zone;
    if (can_override_time_zone()) {
        // +05:30 is used so that a result taken from the local zone could not pass as UTC.
        zone.emplace("IST-5:30");
    }
    ManualClock clock(utc(2024y / 6 / 15, 23h + 59min + 59s + 100ms));
    ScopedClockOverride use_clock(clock);
    EXPECT_EQ(now_rfc3339_utc(), "2024-06-15T23:59:59.100+00:00");
}

TEST(FormatRfc3339, WritesNegativeOffsetsAndDatesBefore1970) {
    // Subtracting 90 minutes from 23:59:59.750 UTC gives 22:29:59.750, and the year stays 1969 for
    // an instant before the epoch.
    EXPECT_EQ(format_rfc3339(utc(1969y / 12 / 31, 23h + 59min + 59s + 750ms), -90min), "1969-12-31T22:29:59.750-01:30");
}

TEST(MonotonicClock, MeasuresElapsedTimeOnTheInstalledClock) {
    ManualClock clock;
    ScopedClockOverride use_clock(clock);
    const MonotonicInstant start = monotonic_now();

    clock.advance(249ms + 999999ns);
    // At 249.999999ms the span of 250ms has not passed; one more nanosecond makes it exactly
    // 250ms, which counts.
    EXPECT_FALSE(has_elapsed(start, 250ms));
    clock.advance(1ns);
    EXPECT_TRUE(has_elapsed(start, 250ms)) << "exactly the span counts as passed";
    EXPECT_EQ(elapsed_since(start), 250ms);

    clock.advance(900s);
    EXPECT_TRUE(has_elapsed(start, 900s));
}

TEST(MonotonicClock, NeverGivesANegativeElapsedTime) {
    ManualClock clock(WallTime{}, MonotonicInstant{} + 10s);
    ScopedClockOverride use_clock(clock);
    // The start is 10 seconds after the clock's current monotonic reading, so the difference would
    // be negative; it is given as zero.
    EXPECT_EQ(elapsed_since(MonotonicInstant{} + 20s), 0ns);
}

TEST(ClockOverride, PutsBackTheClockItReplaced) {
    ManualClock outer(utc(2020y / 1 / 1, 0h));
    ManualClock inner(utc(2030y / 1 / 1, 0h));
    {
        ScopedClockOverride use_outer(outer);
        {
            ScopedClockOverride use_inner(inner);
            EXPECT_EQ(wall_now(), utc(2030y / 1 / 1, 0h));
        }
        EXPECT_EQ(wall_now(), utc(2020y / 1 / 1, 0h));
    }
    // Leaving both scopes restores whatever clock was current before, which is neither manual
    // clock.
    EXPECT_NE(&current_clock(), &outer);
    EXPECT_NE(&current_clock(), &inner);
}

}  // namespace
}  // namespace zv::runtime
