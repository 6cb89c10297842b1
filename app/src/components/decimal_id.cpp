#include "app/src/components/decimal_id.hpp"

#include <charconv>

namespace app {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::optional<std::int64_t> parse_decimal_id(std::string_view text, Sign sign) {
  std::string_view digits = text;
  if (text.starts_with('+') || (text.starts_with('-') && sign == Sign::plus_or_minus)) {
    digits.remove_prefix(1);
  }
  // from_chars would take a minus of its own ("+-5") and ignores nothing else.
  if (digits.empty() || !is_digit(digits.front())) return std::nullopt;
  if (text.starts_with('+')) text.remove_prefix(1);
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace app
