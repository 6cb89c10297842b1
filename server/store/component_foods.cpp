/*
 * Keeps the foods made by component recipes in step with their recipes. refresh_component_food
 * rebuilds one recipe's food from totals_sql, or deletes it when the recipe no longer qualifies.
 * refresh_component_chain then finds every recipe that uses that food at any depth and rebuilds
 * them inner first. would_contain_itself walks down through component foods so a recipe cannot
 * include itself. Every function reads and writes only through the given Connection, so the
 * caller's transaction decides what is seen together.
 */
#include "server/store/component_foods.hpp"

#include <functional>
#include <set>
#include <vector>

namespace store {

namespace {

// Per-gram values of the recipe: totals over its rows divided by the finished weight. A
// mineral is known only when every food in the recipe states it.
constexpr std::string_view totals_sql =
    "SELECT COALESCE(SUM(rf.amount * f.carbs), 0), COALESCE(SUM(rf.amount * f.protein), 0), "
    "COALESCE(SUM(rf.amount * f.fat), 0), COALESCE(SUM(rf.amount * f.fiber), 0), "
    "COALESCE(SUM(rf.amount * f.water), 0), COALESCE(SUM(rf.amount * f.kcal), 0), "
    "CASE WHEN COUNT(f.calcium_mg) = COUNT(*) THEN SUM(rf.amount * f.calcium_mg) END, "
    "CASE WHEN COUNT(f.iron_mg) = COUNT(*) THEN SUM(rf.amount * f.iron_mg) END, "
    "CASE WHEN COUNT(f.potassium_mg) = COUNT(*) THEN SUM(rf.amount * f.potassium_mg) END "
    "FROM recipe_foods rf JOIN foods f ON f.id = rf.food_id WHERE rf.recipe_id = ?";

// Makes the recipe's own component food match the recipe; returns it, or none when the
// recipe makes no food (any food it made before is removed).
std::optional<std::int64_t> refresh_component_food(Connection& c, std::int64_t recipe_id) {
  auto recipe = c.query_one(
      "SELECT client_id, title, recipe_type, finished_grams, created_by FROM recipes WHERE id = ?",
      {recipe_id});
  if (!recipe) return std::nullopt;
  auto existing = component_food_of(c, recipe_id);
  auto finished = recipe->opt_real(3);
  // Only a component recipe with a positive finished weight makes a food, and !(x > 0) also
  // rejects NaN. Otherwise any existing food is deleted, so changing the type or clearing the
  // weight removes it.
  if (recipe->text(2) != "component" || !finished || !(*finished > 0)) {
    if (existing) c.execute("DELETE FROM foods WHERE id = ?", {*existing});
    return std::nullopt;
  }
  // The aggregate always yields one row. For a recipe with no foods, macros come back as 0 and
  // minerals as NULL. Example: an amount of 100 of a food with carbs 0.2 totals 20, and a finished
  // weight of 80 gives 0.25.
  auto t = c.query_one(totals_sql, {recipe_id});
  const double g = *finished;
  const double carbs = t->real(0) / g, protein = t->real(1) / g, fat = t->real(2) / g,
               fiber = t->real(3) / g, water = t->real(4) / g, kcal = t->real(5) / g;
  // A mineral stays NULL when any row's food lacks it, so the food shows unknown instead of an
  // undercount.
  auto per_gram = [&](std::size_t i) -> Value {
    if (t->is_null(i)) return Null{};
    return t->real(i) / g;
  };
  // Keto ratio is fat over protein plus net carbs, and is NULL when that sum is not positive.
  // Example: fat 0.3, protein 0.05, carbs 0.1 and fiber 0.02 give 0.3 / 0.13, about 2.31.
  const double net = protein + (carbs - fiber);
  const Value keto = net > 0 ? Value(fat / net) : Value(Null{});
  const auto now = now_rfc3339();
  // An existing food keeps its id, owner, category and client links; only title, nutrients and
  // last_updated follow the recipe.
  if (existing) {
    c.execute(
        "UPDATE foods SET title = ?, carbs = ?, protein = ?, fat = ?, fiber = ?, water = ?, "
        "kcal = ?, keto_ratio = ?, calcium_mg = ?, iron_mg = ?, potassium_mg = ?, "
        "last_updated = ? WHERE id = ?",
        {recipe->text(1), carbs, protein, fat, fiber, water, kcal, keto, per_gram(6), per_gram(7),
         per_gram(8), now, *existing});
    return existing;
  }
  // A new food is owned by the recipe's creator (NULL when created_by is NULL). It is tied back
  // through source_recipe_id, which component_food_of uses to find it.
  auto id = c.query_one(
                 "INSERT INTO foods (food_type, user_id, source, title, category, subcategory, "
                 "carbs, protein, fat, fiber, water, kcal, keto_ratio, calcium_mg, iron_mg, "
                 "potassium_mg, last_updated, trust_level, source_recipe_id) VALUES "
                 "('Component', ?, 'Client', ?, 'Other', 'Uncategorized', ?, ?, ?, ?, ?, ?, ?, "
                 "?, ?, ?, ?, 'UserCreated', ?) RETURNING id",
                 {recipe->is_null(4) ? Value(Null{}) : Value(recipe->integer(4)), recipe->text(1),
                  carbs, protein, fat, fiber, water, kcal, keto, per_gram(6), per_gram(7),
                  per_gram(8), now, recipe_id})
                ->integer(0);
  // Available where the recipe is: to the recipe's client.
  c.execute("INSERT INTO food_clients (food_id, client_id) VALUES (?, ?)",
            {id, recipe->integer(0)});
  return id;
}

}  // namespace

std::optional<std::int64_t> component_food_of(Connection& c, std::int64_t recipe_id) {
  auto row = c.query_one(
      "SELECT id FROM foods WHERE source_recipe_id = ? AND food_type = 'Component' LIMIT 1",
      {recipe_id});
  if (!row) return std::nullopt;
  return row->integer(0);
}

// DISTINCT counts a recipe once even if it holds the food in several rows, and the recipe itself
// is left out.
std::int64_t component_food_uses(Connection& c, std::int64_t recipe_id) {
  return c
      .query_one(
          "SELECT COUNT(DISTINCT rf.recipe_id) FROM recipe_foods rf JOIN foods f ON f.id = "
          "rf.food_id WHERE f.source_recipe_id = ? AND f.food_type = 'Component' AND "
          "rf.recipe_id <> ?",
          {recipe_id, recipe_id})
      ->integer(0);
}

// The walk is seeded with the food's source recipe, so a food that is not a component gives an
// empty walk and false. UNION drops repeats, which ends the recursion. Example: F is made by B and
// B holds A's food, so adding F to A gives inside = {B, A} and returns true.
bool would_contain_itself(Connection& c, std::int64_t recipe_id, std::int64_t food_id) {
  // Walk down from the food's recipe through the component foods it contains.
  return c.query_one(
              "WITH RECURSIVE inside(recipe_id) AS ("
              " SELECT source_recipe_id FROM foods WHERE id = ? AND food_type = 'Component'"
              " AND source_recipe_id IS NOT NULL"
              " UNION SELECT f.source_recipe_id FROM inside"
              " JOIN recipe_foods rf ON rf.recipe_id = inside.recipe_id"
              " JOIN foods f ON f.id = rf.food_id"
              " WHERE f.food_type = 'Component' AND f.source_recipe_id IS NOT NULL)"
              " SELECT COUNT(*) FROM inside WHERE recipe_id = ?",
              {food_id, recipe_id})
             ->integer(0) > 0;
}

void refresh_component_chain(Connection& c, std::int64_t recipe_id) {
  // Every recipe that contains this recipe's food, at any depth.
  std::set<std::int64_t> affected;
  // The seed row is the recipe itself, so affected always contains it.
  for (const auto& r :
       c.query("WITH RECURSIVE users(recipe_id) AS (SELECT ? UNION"
               " SELECT rf.recipe_id FROM users"
               " JOIN foods f ON f.source_recipe_id = users.recipe_id AND f.food_type = 'Component'"
               " JOIN recipe_foods rf ON rf.food_id = f.id)"
               " SELECT recipe_id FROM users",
               {recipe_id}))
    affected.insert(r.integer(0));
  // A recipe is refreshed after every affected component inside it, so a recipe reached by
  // two paths sums values that are already current.
  std::set<std::int64_t> done;
  // This is a post-order walk: affected components inside a recipe are refreshed before it.
  // Example: A changed, B holds A's food and C holds both, with ids A=5, C=7, B=9. Visiting C
  // refreshes B before C, and the later visit to B is skipped as done.
  std::function<void(std::int64_t)> visit = [&](std::int64_t id) {
    if (!done.insert(id).second) return;
    // The changed recipe's inner foods did not change, so they are not descended into; this also
    // stops the walk from looping back to it.
    if (id != recipe_id) {
      for (const auto& r :
           c.query("SELECT DISTINCT f.source_recipe_id FROM recipe_foods rf JOIN foods f ON f.id = "
                   "rf.food_id WHERE rf.recipe_id = ? AND f.food_type = 'Component' AND "
                   "f.source_recipe_id IS NOT NULL",
                   {id})) {
        auto inner = r.integer(0);
        if (affected.count(inner)) visit(inner);
      }
    }
    refresh_component_food(c, id);
  };
  visit(recipe_id);
  // The changed recipe goes first, so every user sums its refreshed food.
  for (auto id : affected) visit(id);
}

}  // namespace store
