#pragma once
// Creating a custom food for a client, and changing one. Both take the nutrient values per
// 100 g, as on a label, and send them per gram (food_units.hpp).

#include "records/food.hpp"
#include "records/identity.hpp"
#include "ui/callback.hpp"
#include "ui/node.hpp"

namespace app {

struct FoodCreateFormProps {
  records::Client client;
  ui::Callback<void()> on_created;
  friend bool operator==(const FoodCreateFormProps&, const FoodCreateFormProps&) = default;
};
ui::Node FoodCreateForm(const FoodCreateFormProps& props);

struct FoodEditFormProps {
  records::Food food;
  records::Client client;
  ui::Callback<void()> on_updated;
  friend bool operator==(const FoodEditFormProps&, const FoodEditFormProps&) = default;
};
ui::Node FoodEditForm(const FoodEditFormProps& props);

}  // namespace app
