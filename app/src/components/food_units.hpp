#pragma once
// A food holds its nutrients per gram (the recipe totals multiply them by grams), but people
// read and type them per 100 g, as printed on a label. The food forms and the food list convert
// here, and only here.

#include <optional>
#include <string>
#include <string_view>

namespace app {

// A number field's text as a 32-bit float: the whole text, exactly as typed (no blanks around
// it), and finite. None for anything else, the empty text included.
std::optional<float> parse_number_field(std::string_view text);

// A value per 100 g of the food as the value per gram that is sent and stored.
float per_gram(float per_100g);

// The text a form shows for a per-gram value, per 100 g: the shortest decimal that gives back
// exactly `value` through parse_number_field and per_gram, so that a value typed comes back as
// typed (12.3 stays 12.3, never 12.299999) and saving an untouched field changes nothing.
std::string per_100g_text(float value);

// A per-gram value per 100 g with one decimal ("20.0"), rounded from per_100g_text's decimal.
std::string per_100g_one_decimal(float value);

}  // namespace app
