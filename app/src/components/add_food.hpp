#pragma once
// The food search of the recipe editor: finds foods by name after the user pauses typing and adds
// one to the recipe at 1 g.

#include <chrono>
#include <cstdint>
#include <vector>

#include "records/recipe.hpp"
#include "ui/callback.hpp"
#include "ui/node.hpp"

namespace app {

// How long the query must stay unchanged before it is sent.
inline constexpr std::chrono::milliseconds SEARCH_SETTLE{333};

struct AddFoodProps {
  std::int64_t recipe_id = 0;
  // The recipe's foods: these are left out of the results.
  std::vector<records::RecipeFoodJoin> ingredients;
  // After a food was added: the editor reloads the ingredients.
  ui::Callback<void()> on_change;
  friend bool operator==(const AddFoodProps&, const AddFoodProps&) = default;
};

ui::Node AddFood(const AddFoodProps& props);

}  // namespace app
