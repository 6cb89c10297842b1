#pragma once
// A handful of common keto foods, per gram (kcal, protein, carbs, fat, fiber, water).
#include <algorithm>
#include <cmath>
#include <random>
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

inline Nutrients totals(const std::vector<Row>& rows) {
  Nutrients t{};
  for (const Row& r : rows)
    for (int j = 0; j < nutrient_count; ++j) t[j] += r.amount * r.per_gram[j];
  return t;
}

struct Shape {
  int min_rows, max_rows;    // rows in the recipe
  int min_width, max_width;  // steps between an unlocked row's minimum and maximum
};

// A random recipe whose targets come from a hidden balanced version of it, with limits tight
// enough for the brute force to see every grid point.
inline Problem random_recipe(std::mt19937& rng, Shape shape = {2, 5, 8, 21}) {
  std::uniform_int_distribution<int> pick(0, static_cast<int>(foods().size()) - 2);
  std::uniform_int_distribution<int> count(shape.min_rows, shape.max_rows);
  std::uniform_real_distribution<double> unit(0, 1);
  const double steps[] = {1, 2, 5, 10, 0.5};
  Problem p;
  const int n = count(rng);
  for (int i = 0; i < n; ++i) {
    const auto& food = foods()[pick(rng)];
    const double step = steps[rng() % 5];
    Row r = row(food.title, std::round(5 + 60 * unit(rng)), step, unit(rng) < 0.25);
    if (!r.locked) {
      const double width =
          step *
          (shape.min_width + static_cast<int>(rng() % (shape.max_width - shape.min_width + 1)));
      r.min_grams = std::max(0.0, std::round(r.amount - width / 2));
      r.max_grams = *r.min_grams + width;
    }
    p.rows.push_back(r);
  }
  std::vector<Row> hidden = p.rows;
  for (Row& r : hidden)
    if (!r.locked)
      r.amount = r.min_grams.value_or(0) + unit(rng) * (*r.max_grams - r.min_grams.value_or(0));
  p.targets = totals(hidden);
  for (double& t : p.targets) t = std::max(t, 1.0);
  const double ratio = p.targets[fat] / (p.targets[protein] + p.targets[carbs] - p.targets[fiber]);
  p.target_ratio = std::clamp(std::round(ratio * 4) / 4 + (unit(rng) < 0.2 ? 0.5 : 0.0), 0.5, 5.0);
  return p;
}

}  // namespace autobalance::testing
