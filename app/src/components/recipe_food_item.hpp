#pragma once
// One ingredient row of the recipe editor: the food with its trust badge and stored amount;
// expanded, its nutrition and editors for the amount and the limits autobalancing honours.

#include <cstdint>

#include "records/recipe.hpp"
#include "ui/callback.hpp"
#include "ui/node.hpp"

namespace app {

struct RecipeFoodItemProps {
  records::RecipeFoodJoin ingredient;
  std::int64_t recipe_id = 0;
  // After a save or a delete went through: the editor reloads the ingredients.
  ui::Callback<void()> on_change;
  // After a delete went through, before on_change: the editor moves the focus off the row.
  ui::Callback<void()> on_deleted;
  friend bool operator==(const RecipeFoodItemProps&, const RecipeFoodItemProps&) = default;
};

// The owner keys each row by the ingredient's row id: the row keeps its edits across reloads.
ui::Node RecipeFoodItem(const RecipeFoodItemProps& props);

}  // namespace app
