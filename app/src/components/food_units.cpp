#include "app/src/components/food_units.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace app {
namespace {

// n / 10^decimals written out, without trailing zeros after the point.
std::string decimal_text(std::uint64_t n, int decimals) {
  std::string digits = std::to_string(n);
  if (decimals == 0) return digits;
  if (digits.size() <= static_cast<std::size_t>(decimals)) {
    digits.insert(0, static_cast<std::size_t>(decimals) + 1 - digits.size(), '0');
  }
  digits.insert(digits.size() - static_cast<std::size_t>(decimals), 1, '.');
  while (digits.back() == '0') digits.pop_back();
  if (digits.back() == '.') digits.pop_back();
  return digits;
}

bool gives_back(const std::string& text, float value) {
  auto parsed = parse_number_field(text);
  return parsed && per_gram(*parsed) == value;
}

std::string shortest_float_text(float value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

}  // namespace

std::optional<float> parse_number_field(std::string_view text) {
  float value = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
  // Out of range (1e40) and non-finite spellings (inf, nan) are no nutrient value either.
  if (text.empty() || error != std::errc() || end != last || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

float per_gram(float per_100g) {
  return per_100g / 100.0f;
}

std::string per_100g_text(float value) {
  if (!std::isfinite(value)) return shortest_float_text(value * 100.0f);
  if (value == 0) return "0";
  if (value < 0) return "-" + per_100g_text(-value);
  // A float times 100 is exact in a double; the decimals to try lie on either side of it.
  const double exact = static_cast<double>(value) * 100.0;
  double scale = 1;
  for (int decimals = 0; decimals <= 12; ++decimals, scale *= 10) {
    const double scaled = exact * scale;
    if (scaled >= 9e15) break;
    const double below = std::floor(scaled);
    const double above = below + 1;
    const bool below_nearer = scaled - below <= above - scaled;
    for (double n : {below_nearer ? below : above, below_nearer ? above : below}) {
      std::string text = decimal_text(static_cast<std::uint64_t>(n), decimals);
      if (gives_back(text, value)) return text;
    }
  }
  // A per-gram value no typed text leads to (not made by this form): its nearest per-100 g float.
  return shortest_float_text(static_cast<float>(exact));
}

std::string per_100g_one_decimal(float value) {
  const double per_100g = std::strtod(per_100g_text(value).c_str(), nullptr);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.1f", per_100g);
  return buffer;
}

}  // namespace app
