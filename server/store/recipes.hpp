#pragma once
// Recipes, the foods in them, their change history, and the food a component recipe makes.
// Callers check access first (client_role of the recipe's client) and hold a write
// transaction around every change, so a recipe and its component food never disagree.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "records/recipe.hpp"
#include "server/store/database.hpp"

namespace store {

// A change refused because of what the recipe holds (a bad delta operation, a component still
// in use); the text says why in words a dietitian understands.
class Refused : public std::runtime_error {
 public:
  Refused(int status, const std::string& why) : std::runtime_error(why), status_(status) {}
  int status() const { return status_; }  // 400 bad input, 409 conflict

 private:
  int status_;
};

std::optional<records::Recipe> find_recipe(Connection& c, std::int64_t id);
// A client's recipes, oldest first. With `not_diet_id`: only meals and snacks that are not
// associated with that diet (those still waiting to move to it); components have no diet.
std::vector<records::Recipe> list_recipes(Connection& c, std::int64_t client_id,
                                          std::optional<std::int64_t> not_diet_id);
// Stores a new recipe (and its component food when it is a component with a finished
// weight). `diet_id` is the client's active diet for a meal or snack.
records::Recipe insert_recipe(Connection& c, std::int64_t user_id,
                              const records::RecipeForCreate& recipe,
                              std::optional<std::int64_t> diet_id);
void set_recipe_title(Connection& c, std::int64_t id, std::string_view title);
// Refused (409) when the recipe stops being a component while other recipes use its food.
void set_recipe_type(Connection& c, std::int64_t id, records::RecipeType type);
void set_recipe_diet(Connection& c, std::int64_t id, std::int64_t diet_id);
// Refused (409) while other recipes use the recipe's component food.
void delete_recipe(Connection& c, std::int64_t id);

// The recipe's foods in the order they were added.
std::vector<records::RecipeFoodJoin> list_recipe_foods(Connection& c, std::int64_t recipe_id);

// Applies every operation of the delta in order and records it in the history; throws
// Refused (400) naming the first operation that cannot be applied. The caller's transaction
// then rolls everything back.
void apply_delta(Connection& c, const records::Recipe& recipe, std::int64_t user_id,
                 const records::DeltaForCreate& delta);

inline constexpr std::size_t max_delta_operations = 500;

struct RecipeChange {
  std::int64_t id = 0;
  std::optional<std::int64_t> user_id;
  std::string created_at;  // RFC 3339
  std::string operations;  // JSON array of DeltaOperation, as written when applied
};
// The recipe's applied deltas, oldest first.
std::vector<RecipeChange> list_recipe_changes(Connection& c, std::int64_t recipe_id);

// Brings the component foods that depend on this food up to date (after the food's values
// changed by other means than a recipe change, e.g. editing a custom food).
void refresh_components_using_food(Connection& c, std::int64_t food_id);

}  // namespace store
