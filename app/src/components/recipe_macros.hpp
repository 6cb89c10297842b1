#pragma once
// The recipe editor's sidebar panel: the recipe's ketogenic ratio and six nutrient totals graded
// against its share of the client's daily diet, and the autobalance that proposes new amounts.

#include <cstdint>
#include <vector>

#include "records/diet.hpp"
#include "records/recipe.hpp"
#include "ui/callback.hpp"
#include "ui/node.hpp"

namespace app {

struct RecipeMacrosProps {
  std::vector<records::RecipeFoodJoin> ingredients;
  records::Diet target_diet;  // the recipe's share of the active diet (records::into_diet)
  records::RecipeType recipe_type = records::RecipeType::meal;
  std::int64_t recipe_id = 0;
  // After an autobalance proposal was applied: the editor reloads the ingredients.
  ui::Callback<void()> on_change;
  friend bool operator==(const RecipeMacrosProps&, const RecipeMacrosProps&) = default;
};

ui::Node RecipeMacros(const RecipeMacrosProps& props);

}  // namespace app
