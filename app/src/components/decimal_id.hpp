#pragma once
// Ids typed by people or carried in codes: decimal digits only, no blanks, within 64 bits.

#include <cstdint>
#include <optional>
#include <string_view>

namespace app {

enum class Sign : std::uint8_t {
  plus_only,      // "+42" and "42"; a minus would have been the code's separator
  plus_or_minus,  // "-42" as well
};

// None for anything else: blanks anywhere, an empty text, a sign alone, a value out of range.
std::optional<std::int64_t> parse_decimal_id(std::string_view text, Sign sign);

}  // namespace app
