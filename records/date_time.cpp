/*
 * Reads and writes the instants used by records as RFC 3339 text, and formats them as an English
 * date for display. Parsing moves one cursor through the text with small digit and separator
 * readers. It then checks the calendar fields with the date library, applies fractional seconds
 * and the offset, and refuses instants outside years 0 through 9999. Formatting splits an instant
 * into a civil day and a time of day in UTC and pads each part to a fixed width.
 */
#include "records/date_time.hpp"

#include <array>

#include <date/date.h>

namespace records {
namespace {

using std::chrono::hours;
using std::chrono::microseconds;
using std::chrono::minutes;
using std::chrono::seconds;

// Reads exactly `count` digits at `at`, advancing it.
bool digits(std::string_view text, std::size_t& at, std::size_t count, int& out) {
  // Returns false without moving at when too few characters remain or a non-digit is found, so
  // failed chains leave the cursor where it was.
  if (at + count > text.size()) return false;
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    char c = text[at + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  at += count;
  out = value;
  return true;
}

bool expect(std::string_view text, std::size_t& at, std::string_view one_of) {
  // "Tt " lets the date and time be split by T, t or a space.
  if (at >= text.size() || one_of.find(text[at]) == one_of.npos) return false;
  ++at;
  return true;
}

void two_digits(std::string& out, unsigned value) {
  // The extra % 10 keeps a value of 100 or more from producing a non-digit; only its last two
  // digits are written.
  out += static_cast<char>('0' + value / 10 % 10);
  out += static_cast<char>('0' + value % 10);
}

void year_digits(std::string& out, int year) {
  if (year < 0) {
    out += '-';
    year = -year;
  }
  std::string digits = std::to_string(year);
  // Pads to at least four digits after the sign: year 5 is written "0005" and year -44 "-0044".
  if (digits.size() < 4) out.append(4 - digits.size(), '0');
  out += digits;
}

constexpr std::array<const char*, 12> kMonths{"January",   "February", "March",    "April",
                                              "May",       "June",     "July",     "August",
                                              "September", "October",  "November", "December"};

}  // namespace

std::optional<DateTime> parse_rfc3339(std::string_view text) {
  std::size_t at = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // The || chain stops at the first failed reader; each success advances at, so the parts must
  // appear in exactly this order.
  if (!digits(text, at, 4, year) || !expect(text, at, "-") || !digits(text, at, 2, month) ||
      !expect(text, at, "-") || !digits(text, at, 2, day) || !expect(text, at, "Tt ") ||
      !digits(text, at, 2, hour) || !expect(text, at, ":") || !digits(text, at, 2, minute) ||
      !expect(text, at, ":") || !digits(text, at, 2, second)) {
    return std::nullopt;
  }
  auto ymd = date::year{year} / date::month{static_cast<unsigned>(month)} /
             date::day{static_cast<unsigned>(day)};
  // A leap second (:60) is accepted and lands on the following second.
  if (!ymd.ok() || hour > 23 || minute > 59 || second > 60) return std::nullopt;

  long long micros = 0;
  if (at < text.size() && text[at] == '.') {
    ++at;
    std::size_t count = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      // Digits beyond the microsecond are dropped (truncated, never rounded into the next second).
      if (count < 6) micros = micros * 10 + (text[at] - '0');
      ++count;
      ++at;
    }
    if (count == 0) return std::nullopt;
    // Scales the fraction to microseconds: ".5" reads 5, then multiplies it by 10 five times to
    // give 500000.
    for (; count < 6; ++count) micros *= 10;
  }

  minutes offset{0};
  if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
    ++at;
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    bool negative = text[at] == '-';
    ++at;
    int offset_hours = 0, offset_minutes = 0;
    if (!digits(text, at, 2, offset_hours) || !expect(text, at, ":") ||
        !digits(text, at, 2, offset_minutes) || offset_hours > 23 || offset_minutes > 59) {
      return std::nullopt;
    }
    // "+02:00" gives 120 minutes, and subtracting it below turns a local 15:07 into 13:07 UTC.
    offset = hours{offset_hours} + minutes{offset_minutes};
    if (negative) offset = -offset;
  } else {
    return std::nullopt;
  }
  // Any text after the offset makes the whole string invalid.
  if (at != text.size()) return std::nullopt;

  DateTime local =
      date::sys_days{ymd} + hours{hour} + minutes{minute} + seconds{second} + microseconds{micros};
  DateTime instant = local - offset;
  // An offset or leap second can push the instant out of the four-digit years, where it
  // could no longer be written as RFC 3339 text; such an instant is not accepted.
  static const DateTime earliest = date::sys_days{date::year{0} / 1 / 1};
  // latest is the last microsecond of year 9999.
  static const DateTime latest = date::sys_days{date::year{10000} / 1 / 1} - microseconds{1};
  if (instant < earliest || instant > latest) return std::nullopt;
  return instant;
}

std::string format_rfc3339(DateTime instant) {
  auto day = date::floor<date::days>(instant);
  date::year_month_day ymd{day};
  date::hh_mm_ss<microseconds> time{instant - day};
  std::string out;
  year_digits(out, static_cast<int>(ymd.year()));
  out += '-';
  two_digits(out, static_cast<unsigned>(ymd.month()));
  out += '-';
  two_digits(out, static_cast<unsigned>(ymd.day()));
  out += 'T';
  two_digits(out, static_cast<unsigned>(time.hours().count()));
  out += ':';
  two_digits(out, static_cast<unsigned>(time.minutes().count()));
  out += ':';
  two_digits(out, static_cast<unsigned>(time.seconds().count()));
  auto fraction = static_cast<unsigned>(time.subseconds().count());
  if (fraction != 0) {
    // Adding 1000000 and dropping the leading 1 pads the microseconds to six digits: 5000 becomes
    // "005000". Because 5000 is a whole number of milliseconds, it is cut to "005".
    std::string digits = std::to_string(fraction + 1000000).substr(1);
    if (fraction % 1000 == 0) digits.resize(3);
    out += '.';
    out += digits;
  }
  out += 'Z';
  return out;
}

std::string format_date(DateTime instant) {
  auto day = date::floor<date::days>(instant);
  date::year_month_day ymd{day};
  date::hh_mm_ss<microseconds> time{instant - day};
  auto hour = static_cast<unsigned>(time.hours().count());
  // Hours 0 and 12 both show as 12, so midnight is 12 AM and noon is 12 PM.
  unsigned hour12 = hour % 12 == 0 ? 12 : hour % 12;
  std::string out = kMonths[static_cast<unsigned>(ymd.month()) - 1];
  out += ' ';
  two_digits(out, static_cast<unsigned>(ymd.day()));
  out += ", ";
  year_digits(out, static_cast<int>(ymd.year()));
  out += " at ";
  two_digits(out, hour12);
  out += ':';
  two_digits(out, static_cast<unsigned>(time.minutes().count()));
  out += hour < 12 ? " AM" : " PM";
  return out;
}

}  // namespace records
