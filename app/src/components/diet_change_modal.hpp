#pragma once
// The dialog that moves a client's recipes to the newly active diet: per recipe, move it, move
// it and rebalance its amounts for its share of the new diet, or leave it; then a review of what
// will happen (with the rebalancing proposals) and one Apply.

#include <cstdint>
#include <vector>

#include "records/diet.hpp"
#include "records/recipe.hpp"
#include "ui/callback.hpp"
#include "ui/node.hpp"

namespace app {

struct DietChangeModalProps {
  // The client's recipes not associated with the new diet, in the service's order.
  std::vector<records::Recipe> recipes;
  // The newly active diet: the association target; its division gives each recipe its share.
  records::Diet new_diet;
  std::int64_t client_id = 0;
  ui::Callback<void()> on_close;     // the user cancelled
  ui::Callback<void()> on_complete;  // every chosen change was saved
  friend bool operator==(const DietChangeModalProps&, const DietChangeModalProps&) = default;
};

ui::Node DietChangeModal(const DietChangeModalProps& props);

}  // namespace app
