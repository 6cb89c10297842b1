/*
 * Converts between 32-bit floats and field text, and backs the NumberField hook. Its typed handler
 * always stores the text and stores the number only when the text parses.
 */
#include "app/src/components/number_field.hpp"

#include <array>
#include <charconv>
#include <cstdio>
#include <system_error>

namespace app {

std::string shortest(float value) {
  std::array<char, 32> buffer{};
  // Without a format, to_chars writes the shortest round-trip form, fixed or scientific, whichever
  // has fewer characters: 1e20f becomes "1e+20".
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  if (ec != std::errc()) return {};
  return std::string(buffer.data(), end);
}

std::optional<float> parse_float(std::string_view text) {
  // from_chars takes no leading '+'; a browser's number field may hand one over.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // Only one '+' is removed, so "+-2" and "++2" are refused.
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  float value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

void NumberField::typed(const std::string& typed_text) const {
  text.set(typed_text);
  if (auto value = parse_float(typed_text)) number.set(*value);
}

NumberField use_number_field(float initial) {
  auto number = ui::use_signal(initial);
  auto text = ui::use_signal(shortest(initial));
  return NumberField{number, text};
}

}  // namespace app
