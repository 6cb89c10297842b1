#pragma once
// The food a component recipe makes: a recipe of type component with a finished weight is
// also a food (type Component) whose per-gram values are the recipe's totals divided by the
// finished weight. Every change to a recipe calls refresh_component_chain inside its
// transaction, so that food, and the component foods built from it, are never stale.

#include <cstdint>
#include <optional>

#include "server/store/database.hpp"

namespace store {

// The component food made from the recipe, if any.
std::optional<std::int64_t> component_food_of(Connection& c, std::int64_t recipe_id);
// How many other recipes use the recipe's component food.
std::int64_t component_food_uses(Connection& c, std::int64_t recipe_id);
// Whether adding the food to the recipe would make the recipe contain itself (the food is
// the recipe's own component food, or one built, at any depth, from it).
bool would_contain_itself(Connection& c, std::int64_t recipe_id, std::int64_t food_id);
// Creates, updates or removes the recipe's component food to match the recipe, then updates
// the component foods of every recipe that uses it, at any depth. The caller has checked that
// a food it removes is used nowhere else.
void refresh_component_chain(Connection& c, std::int64_t recipe_id);

}  // namespace store
