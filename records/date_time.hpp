#pragma once
// Instants exchanged with the service. Microseconds keep the fractional seconds the service
// sends while still covering every four-digit year (nanoseconds would overflow before 1678).

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace records {

using DateTime = std::chrono::sys_time<std::chrono::microseconds>;

// RFC 3339 text with any offset ("2025-01-05T15:07:00+02:00", "...Z", fractional seconds
// allowed), read as the instant it names. Anything else gives nullopt.
std::optional<DateTime> parse_rfc3339(std::string_view text);

// RFC 3339 text in UTC with the suffix Z; fractional seconds only when present.
std::string format_rfc3339(DateTime instant);

// "January 05, 2025 at 03:07 PM" in UTC, English month names whatever the process locale.
std::string format_date(DateTime instant);

}  // namespace records
