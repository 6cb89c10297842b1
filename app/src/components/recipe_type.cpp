/*
 * Maps each RecipeType to its shown label, its wire value and its option text, and maps a select
 * value back to a type. Each switch covers all three types. The return after a switch is reached
 * only for a value outside the enum, and falls back to meal. recipe_type_from_value reverses
 * recipe_type_value exactly, so "Meal" with a capital or any other unknown text reads as meal.
 */
#include "app/src/components/recipe_type.hpp"

namespace app {

std::string_view recipe_type_label(records::RecipeType type) {
  switch (type) {
    case records::RecipeType::meal:
      return "🍽️ Meal";
    case records::RecipeType::snack:
      return "🍪 Snack";
    case records::RecipeType::component:
      return "🧩 Component";
  }
  return "🍽️ Meal";
}

std::string_view recipe_type_value(records::RecipeType type) {
  switch (type) {
    case records::RecipeType::meal:
      return "meal";
    case records::RecipeType::snack:
      return "snack";
    case records::RecipeType::component:
      return "component";
  }
  return "meal";
}

std::string_view recipe_type_option(records::RecipeType type) {
  switch (type) {
    case records::RecipeType::meal:
      return "Meal";
    case records::RecipeType::snack:
      return "Snack";
    case records::RecipeType::component:
      return "Component";
  }
  return "Meal";
}

records::RecipeType recipe_type_from_value(std::string_view value) {
  if (value == "component") return records::RecipeType::component;
  if (value == "snack") return records::RecipeType::snack;
  return records::RecipeType::meal;
}

}  // namespace app
