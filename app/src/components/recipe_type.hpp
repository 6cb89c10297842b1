#pragma once
// The three recipe types as the pages show and send them.

#include <array>
#include <string_view>

#include "records/diet.hpp"

namespace app {

inline constexpr std::array<records::RecipeType, 3> RECIPE_TYPES = {
    records::RecipeType::meal, records::RecipeType::snack, records::RecipeType::component};

// "🍽️ Meal", "🍪 Snack", "🧩 Component": the label a row or a heading shows.
std::string_view recipe_type_label(records::RecipeType type);
// "meal", "snack", "component": option value, wire spelling and path segment alike.
std::string_view recipe_type_value(records::RecipeType type);
// "Meal", "Snack", "Component": the option text.
std::string_view recipe_type_option(records::RecipeType type);
// A select's value read back: "component" and "snack" name theirs, anything else is a meal.
records::RecipeType recipe_type_from_value(std::string_view value);

}  // namespace app
