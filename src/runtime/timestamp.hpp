#pragma once

#include <chrono>
#include <string>

#include "runtime/clock.hpp"

// Time stamps as the catalogue and the journals store them: RFC 3339 text, the fraction of the
// second only when it is not zero, the offset always as a sign with hours and minutes (never "Z").
namespace zv::runtime {

// The current local time with its offset, e.g. "2024-06-15T14:03:27.123456700+02:00".
std::string now_rfc3339();

// The current time in UTC, written with the offset "+00:00" (the form of journal lines).
std::string now_rfc3339_utc();

// `instant` in UTC with always nine digits of fraction and the letter Z, e.g.
// "2025-06-14T09:30:12.123456789Z": texts of this one width sort in time order.
std::string format_utc_fixed(WallTime instant);

// `instant` written in local time, with the offset of the local zone at that instant.
std::string to_local_rfc3339(WallTime instant);

// `instant` written as the civil time at `offset` from UTC, followed by that offset.
std::string format_rfc3339(WallTime instant, std::chrono::minutes offset);

}  // namespace zv::runtime
