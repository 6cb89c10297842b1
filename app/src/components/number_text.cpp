/*
 * Writes floats as fixed-point text and reads field text back as finite floats, for the recipe
 * pages.
 */
#include "app/src/components/number_text.hpp"

#include <cstdio>
#include <charconv>
#include <cmath>

namespace app {

std::string shortest_text(float value) {
  if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : (value < 0 ? "-inf" : "inf");
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  // Falls back to the default shortest form when the fixed form does not fit the buffer.
  if (result.ec != std::errc()) {
    result = std::to_chars(buffer, buffer + sizeof buffer, value);
  }
  return std::string(buffer, result.ptr);
}

std::string fixed_text(float value, int decimals) {
  if (!std::isfinite(value)) return shortest_text(value);
  char buffer[128];
  // Rounds the exact binary value: 1.005f is stored as 1.00499999…, so two decimals give "1.00".
  auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  if (result.ec != std::errc()) return shortest_text(value);
  return std::string(buffer, result.ptr);
}

std::optional<float> parse_decimal(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  float value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars also reads "inf" and "nan", hence the finite check. A leading '+' is rejected by
  // from_chars, and trailing text such as "3kg" stops the parse short and is refused.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::string fixed(double value, int decimals) {
  // The first call only measures the length; the second fills the string in place.
  const int size = std::snprintf(nullptr, 0, "%.*f", decimals, value);
  std::string text(static_cast<std::size_t>(size), '\0');
  std::snprintf(text.data(), text.size() + 1, "%.*f", decimals, value);
  // "-0.00", from a small negative value such as -0.001, becomes "0.00"; any non-zero digit keeps
  // the sign.
  if (text.starts_with('-') && text.find_first_not_of("-0.") == std::string::npos) {
    text.erase(0, 1);
  }
  return text;
}

}  // namespace app
