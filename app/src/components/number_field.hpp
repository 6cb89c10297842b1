#pragma once
// Numbers as the forms show and read them: fixed decimals for display, the shortest form for a
// field's starting text, and number fields that keep what was typed.

#include <optional>
#include <string>
#include <string_view>

#include "ui/node.hpp"
#include "ui/runtime.hpp"

#include "app/src/components/number_text.hpp"

namespace app {


// The shortest text that reads back as the same 32-bit value ("2", "1.5", "49.9").
std::string shortest(float value);

// The whole text as a 32-bit float (a leading sign, decimals and exponents allowed); none for
// anything else, the empty text included.
std::optional<float> parse_float(std::string_view text);

// A number a form edits. The field shows what was typed; the number changes only when the text
// reads as one, so a cleared or half-typed field keeps the previous number (and the field is not
// rewritten under the caret while the user types "1." on the way to "1.5").
struct NumberField {
  ui::Signal<float> number;
  ui::Signal<std::string> text;
  float get() const { return number.get(); }
  float peek() const { return number.peek(); }
  // The handler of the field's input event.
  void typed(const std::string& text) const;
  friend bool operator==(const NumberField&, const NumberField&) = default;
};

// Hook: a field starting at `initial`, shown in its shortest form.
NumberField use_number_field(float initial);

}  // namespace app
