/*
 * Declares a client's recipe as received and as sent for creation, one food of a recipe flattened
 * with that food's own fields, and a batch of operations sent against a recipe's foods. Every
 * record is an aggregate with defaulted member-wise equality and a Fields list whose keys name its
 * JSON members and whose order fixes its array form. DeltaForCreate carries DeltaOperation records
 * as a JSON list under "operations", and OperationType's texts come from its Spellings table.
 * RecipeFoodJoin uses the food enumerations and DateTime, and keeps data as an order-preserving
 * JsonValue.
 */
#pragma once
// Recipes, the foods in a recipe, and the batches of changes sent to a recipe's foods.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/json_value.hpp"

#include "records/date_time.hpp"
#include "records/diet.hpp"
#include "records/fields.hpp"
#include "records/food.hpp"

namespace records {

// "Verified" is the service's own; the application never sends it.
enum class OperationType {
  AddFood,
  RemoveFood,
  UpdateFoodAmt,
  Verified,
  UpdateRecipeFoodConstraints
};

// The texts are the enumerator names spelled exactly, UpdateRecipeFoodConstraints included, so
// these five pairs must stay in step with the enum when a value is added.
template <>
struct Spellings<OperationType> {
  static constexpr std::array values{
      std::pair{OperationType::AddFood, std::string_view{"AddFood"}},
      std::pair{OperationType::RemoveFood, std::string_view{"RemoveFood"}},
      std::pair{OperationType::UpdateFoodAmt, std::string_view{"UpdateFoodAmt"}},
      std::pair{OperationType::Verified, std::string_view{"Verified"}},
      std::pair{OperationType::UpdateRecipeFoodConstraints,
                std::string_view{"UpdateRecipeFoodConstraints"}},
  };
};

// A client's recipe (received).
struct Recipe {
  std::int64_t id = 0;
  std::int64_t client_id = 0;
  std::string title{};
  // RecipeType is spelled in lower case on the wire: "meal", "snack" or "component"; "Meal" is an
  // unknown variant.
  RecipeType recipe_type = RecipeType::meal;
  // Present on Recipe only; RecipeForCreate has no diet_id member or key.
  std::optional<std::int64_t> diet_id{};
  // Like every float here, read straight from the text to 32 bits: 0.1 becomes 0.1f and 16777217
  // becomes 16777216, while 1e39 is out of range and refused.
  std::optional<float> finished_grams{};
  std::optional<bool> default_locked{};
  std::optional<float> default_step_size{};
  std::optional<float> default_min_grams{};
  std::optional<float> default_max_grams{};
  friend bool operator==(const Recipe&, const Recipe&) = default;
};

// A new recipe (sent).
struct RecipeForCreate {
  std::int64_t client_id = 0;
  std::string title{};
  RecipeType recipe_type = RecipeType::meal;
  std::optional<float> finished_grams{};
  std::optional<bool> default_locked{};
  std::optional<float> default_step_size{};
  std::optional<float> default_min_grams{};
  std::optional<float> default_max_grams{};
  friend bool operator==(const RecipeForCreate&, const RecipeForCreate&) = default;
};

// One food in one recipe: the recipe-food row (id .. max_grams) followed by the food's fields.
struct RecipeFoodJoin {
  std::int64_t id = 0;
  std::int64_t recipe_id = 0;
  std::int64_t food_id = 0;
  // Required here, unlike the optional amount of a DeltaOperation.
  float amount = 0;
  bool locked = false;
  float step_size = 0;
  std::optional<float> min_grams{};
  std::optional<float> max_grams{};
  FoodType food_type = FoodType::Generic;
  std::optional<std::int64_t> user_id{};
  // Limited to 32 bits: 2147483647 reads, while 2147483648 is refused for `fdc_id`.
  std::optional<std::int32_t> fdc_id{};
  FoodSource source = FoodSource::Foundation;
  std::string title{};
  std::optional<std::string> description{};
  // Kept as received, with object keys in their order; the reading tests show that a duplicate key
  // inside data is refused.
  std::optional<JsonValue> data{};
  FoodCategory category = FoodCategory::Other;
  FoodSubcategory subcategory = FoodSubcategory::Uncategorized;
  float carbs = 0;
  float protein = 0;
  float fat = 0;
  float fiber = 0;
  float water = 0;
  float kcal = 0;
  // Carried as the service sends it; nothing in this record computes it from the amounts below.
  std::optional<float> keto_ratio{};
  std::optional<float> calcium_mg{};
  std::optional<float> iron_mg{};
  std::optional<float> potassium_mg{};
  DateTime last_updated{};
  TrustLevel trust_level = TrustLevel::UserCreated;
  // Compares all 29 members, the food's as well as the recipe-food row's.
  friend bool operator==(const RecipeFoodJoin&, const RecipeFoodJoin&) = default;
};

// One change inside a DeltaForCreate; which fields are filled depends on the operation type.
struct DeltaOperation {
  // Required on reading; Verified is not among the types the application sends.
  OperationType operation_type = OperationType::AddFood;
  // Each of these may be absent or null, so one record shape serves every operation type.
  std::optional<std::int64_t> food_id{};
  std::optional<float> amount{};
  std::optional<bool> locked{};
  std::optional<float> step_size{};
  std::optional<float> min_grams{};
  std::optional<float> max_grams{};
  friend bool operator==(const DeltaOperation&, const DeltaOperation&) = default;
};

// A batch of changes to one recipe's foods (sent), applied by the service as one unit.
struct DeltaForCreate {
  std::int64_t recipe_id = 0;
  // Written and read as a JSON list; an object in its place fails with "expected a sequence".
  std::vector<DeltaOperation> operations{};
  friend bool operator==(const DeltaForCreate&, const DeltaForCreate&) = default;
};

template <>
struct Fields<Recipe> {
  static constexpr std::string_view name = "Recipe";
  static constexpr auto list = std::tuple{
      field("id", &Recipe::id),
      field("client_id", &Recipe::client_id),
      field("title", &Recipe::title),
      field("recipe_type", &Recipe::recipe_type),
      field("diet_id", &Recipe::diet_id),
      field("finished_grams", &Recipe::finished_grams),
      field("default_locked", &Recipe::default_locked),
      field("default_step_size", &Recipe::default_step_size),
      field("default_min_grams", &Recipe::default_min_grams),
      field("default_max_grams", &Recipe::default_max_grams),
  };
};

template <>
struct Fields<RecipeForCreate> {
  static constexpr std::string_view name = "RecipeForCreate";
  // Eight entries, without id and diet_id; client_id comes first in the array form.
  static constexpr auto list = std::tuple{
      field("client_id", &RecipeForCreate::client_id),
      field("title", &RecipeForCreate::title),
      field("recipe_type", &RecipeForCreate::recipe_type),
      field("finished_grams", &RecipeForCreate::finished_grams),
      field("default_locked", &RecipeForCreate::default_locked),
      field("default_step_size", &RecipeForCreate::default_step_size),
      field("default_min_grams", &RecipeForCreate::default_min_grams),
      field("default_max_grams", &RecipeForCreate::default_max_grams),
  };
};

// Twenty-nine entries matching the struct's members one to one and in order; the array form of a
// join is a 29-element list in this order.
template <>
struct Fields<RecipeFoodJoin> {
  static constexpr std::string_view name = "RecipeFoodJoin";
  static constexpr auto list = std::tuple{
      field("id", &RecipeFoodJoin::id),
      field("recipe_id", &RecipeFoodJoin::recipe_id),
      field("food_id", &RecipeFoodJoin::food_id),
      field("amount", &RecipeFoodJoin::amount),
      field("locked", &RecipeFoodJoin::locked),
      field("step_size", &RecipeFoodJoin::step_size),
      field("min_grams", &RecipeFoodJoin::min_grams),
      field("max_grams", &RecipeFoodJoin::max_grams),
      field("food_type", &RecipeFoodJoin::food_type),
      field("user_id", &RecipeFoodJoin::user_id),
      field("fdc_id", &RecipeFoodJoin::fdc_id),
      field("source", &RecipeFoodJoin::source),
      field("title", &RecipeFoodJoin::title),
      field("description", &RecipeFoodJoin::description),
      field("data", &RecipeFoodJoin::data),
      field("category", &RecipeFoodJoin::category),
      field("subcategory", &RecipeFoodJoin::subcategory),
      field("carbs", &RecipeFoodJoin::carbs),
      field("protein", &RecipeFoodJoin::protein),
      field("fat", &RecipeFoodJoin::fat),
      field("fiber", &RecipeFoodJoin::fiber),
      field("water", &RecipeFoodJoin::water),
      field("kcal", &RecipeFoodJoin::kcal),
      field("keto_ratio", &RecipeFoodJoin::keto_ratio),
      field("calcium_mg", &RecipeFoodJoin::calcium_mg),
      field("iron_mg", &RecipeFoodJoin::iron_mg),
      field("potassium_mg", &RecipeFoodJoin::potassium_mg),
      field("last_updated", &RecipeFoodJoin::last_updated),
      field("trust_level", &RecipeFoodJoin::trust_level),
  };
};

template <>
struct Fields<DeltaOperation> {
  static constexpr std::string_view name = "DeltaOperation";
  // Seven entries in the struct's order, operation_type first.
  static constexpr auto list = std::tuple{
      field("operation_type", &DeltaOperation::operation_type),
      field("food_id", &DeltaOperation::food_id),
      field("amount", &DeltaOperation::amount),
      field("locked", &DeltaOperation::locked),
      field("step_size", &DeltaOperation::step_size),
      field("min_grams", &DeltaOperation::min_grams),
      field("max_grams", &DeltaOperation::max_grams),
  };
};

template <>
struct Fields<DeltaForCreate> {
  static constexpr std::string_view name = "DeltaForCreate";
  // recipe_id, then operations, so the array form is [recipe_id, [operation, ...]].
  static constexpr auto list = std::tuple{
      field("recipe_id", &DeltaForCreate::recipe_id),
      field("operations", &DeltaForCreate::operations),
  };
};

}  // namespace records
