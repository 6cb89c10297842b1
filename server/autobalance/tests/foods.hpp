#pragma once
// A handful of common keto foods, per gram (kcal, protein, carbs, fat, fiber, water).
#include <string>
#include <vector>

#include "records/recipe.hpp"
#include "server/autobalance/problem.hpp"

namespace autobalance::testing {

struct Food {
  std::string title;
  Nutrients per_gram;
};

inline const std::vector<Food>& foods() {
  static const std::vector<Food> table = {
      {"Butter", {7.17, 0.0085, 0.0006, 0.81, 0, 0.16}},
      {"Heavy cream", {3.40, 0.021, 0.028, 0.36, 0, 0.58}},
      {"Egg", {1.43, 0.126, 0.0072, 0.095, 0, 0.76}},
      {"Spinach", {0.23, 0.029, 0.036, 0.004, 0.022, 0.91}},
      {"Chicken thigh", {2.09, 0.26, 0, 0.109, 0, 0.66}},
      {"Olive oil", {8.84, 0, 0, 1.0, 0, 0}},
      {"Avocado", {1.60, 0.02, 0.085, 0.147, 0.067, 0.73}},
      {"Almonds", {5.79, 0.21, 0.22, 0.5, 0.125, 0.044}},
      {"Broccoli", {0.34, 0.028, 0.066, 0.004, 0.026, 0.89}},
      {"Salmon", {2.08, 0.2, 0, 0.13, 0, 0.64}},
      {"Cheddar", {4.03, 0.25, 0.013, 0.33, 0, 0.37}},
      {"Strawberries", {0.32, 0.007, 0.077, 0.003, 0.02, 0.91}},
      {"Water", {0, 0, 0, 0, 0, 1}},
  };
  return table;
}

inline Row row(const std::string& title, double amount, double step = 1, bool locked = false) {
  for (const Food& f : foods()) {
    if (f.title == title) {
      Row r;
      r.title = title;
      r.amount = amount;
      r.step = step;
      r.locked = locked;
      r.per_gram = f.per_gram;
      return r;
    }
  }
  throw std::invalid_argument(title);
}

// The same food as a recipe row on the wire; `id` is the row's id, the food id follows from it.
inline records::RecipeFoodJoin join(std::int64_t id, const std::string& title, float amount,
                                    bool locked, float step = 1) {
  const Row r = row(title, amount, step, locked);
  records::RecipeFoodJoin f;
  f.id = id;
  f.recipe_id = 7;
  f.food_id = 100 + id;
  f.title = title;
  f.amount = amount;
  f.locked = locked;
  f.step_size = step;
  f.kcal = static_cast<float>(r.per_gram[kcal]);
  f.protein = static_cast<float>(r.per_gram[protein]);
  f.carbs = static_cast<float>(r.per_gram[carbs]);
  f.fat = static_cast<float>(r.per_gram[fat]);
  f.fiber = static_cast<float>(r.per_gram[fiber]);
  f.water = static_cast<float>(r.per_gram[water]);
  return f;
}

}  // namespace autobalance::testing
