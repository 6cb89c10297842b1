#pragma once
// How the recipe pages write and read the 32-bit decimals they show and edit.

#include <optional>
#include <string>
#include <string_view>

namespace app {

// The shortest plain decimal that reads back to the same value: 150, 12.5, 0.1 (never an
// exponent, never a trailing ".0").
std::string shortest_text(float value);

// Exactly `decimals` digits after the point, rounded half to even on the value's binary form
// ("%.*f"); a zero never shows a minus sign ("-0.00" is "0.00"). Takes a double so that 64-bit
// answers (the autobalance's final ratio) are not rounded twice.
std::string fixed(double value, int decimals);

// Exactly `decimals` digits after the point, rounded: fixed_text(2.345f, 1) is "2.3".
std::string fixed_text(float value, int decimals);

// A whole field's text as a finite 32-bit decimal ("12.5", "-3", "1e2"); none for anything else,
// the empty text included. Surrounding blanks are ignored.
std::optional<float> parse_decimal(std::string_view text);

}  // namespace app
