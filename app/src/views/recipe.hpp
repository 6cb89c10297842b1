#pragma once
// The recipe editor ("/recipe/{id}"): the recipe's ingredient rows, its macro panel and the food
// search, with a warning when the recipe belongs to a diet that is no longer the active one.

#include <cstdint>

#include "ui/node.hpp"

namespace app {

struct RecipeViewProps {
  std::int64_t id = 0;
  friend bool operator==(const RecipeViewProps&, const RecipeViewProps&) = default;
};

// The route keys the page by the id, so another recipe gets a fresh page.
ui::Node RecipeView(const RecipeViewProps& props);

}  // namespace app
