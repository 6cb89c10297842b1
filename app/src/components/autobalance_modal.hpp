#pragma once
// The dialog that shows an autobalance answer and applies its proposed amounts to the recipe
// as one delta.

#include <cstdint>
#include <string>
#include <vector>

#include "records/autobalance.hpp"
#include "records/diet.hpp"
#include "records/recipe.hpp"
#include "ui/callback.hpp"
#include "ui/node.hpp"

namespace app {

struct AutobalanceModalProps {
  records::AutobalanceResponse result;
  std::int64_t recipe_id = 0;
  // The rows the request was made for; they name the foods in the change list.
  std::vector<records::RecipeFoodJoin> ingredients;
  records::Diet target_diet;  // its target_ratio is shown beside the new ratio
  ui::Callback<void()> on_close;
  // The service saved the proposed amounts: the owner reloads the ingredients.
  ui::Callback<void()> on_applied;
  friend bool operator==(const AutobalanceModalProps&, const AutobalanceModalProps&) = default;
};

ui::Node AutobalanceModal(const AutobalanceModalProps& props);

// "Butter: 100.0g → 112.5g", or "Food 42: ..." when no ingredient has the change's food.
std::string change_text(const records::WeightChange& change,
                        const std::vector<records::RecipeFoodJoin>& ingredients);

}  // namespace app
