#pragma once
// The food library of the foods page: the user's custom foods with their macros and trust
// badge, a search filter, and creating, editing and deleting foods.

#include <string>
#include <vector>

#include "app/src/error/error.hpp"
#include "records/food.hpp"
#include "records/identity.hpp"
#include "ui/callback.hpp"
#include "ui/node.hpp"

namespace app {

struct FoodManagementProps {
  // Names the page and is given to the forms; the list itself is the user's, whatever client.
  records::Client client;
  friend bool operator==(const FoodManagementProps&, const FoodManagementProps&) = default;
};
ui::Node FoodManagement(const FoodManagementProps& props);

struct FoodItemProps {
  records::Food food;
  records::Client client;
  ui::Callback<void()> on_change;  // the list must be reloaded
  ui::Callback<void(Error)> on_error;
  // After a delete went through, before on_change: the owner moves the focus off the row.
  ui::Callback<void()> on_deleted;
  // The food was just created: its row takes the focus when it appears.
  bool take_focus = false;
  friend bool operator==(const FoodItemProps&, const FoodItemProps&) = default;
};
ui::Node FoodItem(const FoodItemProps& props);

// The foods whose title, or failing that description, holds `query` (lower-cased, blanks kept),
// in their order; all of them when the query is only blanks.
std::vector<records::Food> filter_foods(const std::vector<records::Food>& foods,
                                        const std::string& query);

}  // namespace app
