/*
 * Declares the records of the autobalance exchange and registers each one's JSON keys and members
 * with the generic codec. An AutobalanceRequest carries a Diet and the recipe's food joins. An
 * AutobalanceResponse carries a success flag and optional results, among them one WeightChange per
 * proposed amount. Each Fields specialisation lists its keys in declaration order. The codec
 * writes objects in that order and uses it as the position of each value when a record arrives as
 * a JSON array.
 */
#pragma once
// The autobalance exchange: a diet and a recipe's foods go out, proposed weights come back.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/diet.hpp"
#include "records/fields.hpp"
#include "records/recipe.hpp"

namespace records {

struct AutobalanceRequest {
  Diet diet{};
  std::vector<RecipeFoodJoin> recipe_foods{};
  friend bool operator==(const AutobalanceRequest&, const AutobalanceRequest&) = default;
};

// One proposed amount for one food of the recipe.
struct WeightChange {
  std::int64_t recipe_food_id = 0;
  std::int64_t food_id = 0;
  float old_grams = 0;
  float new_grams = 0;
  friend bool operator==(const WeightChange&, const WeightChange&) = default;
};

struct AutobalanceResponse {
  bool success = false;
  // An absent value is written as null, and reads back as absent when the key is missing or null.
  std::optional<std::vector<WeightChange>> changes{};
  std::optional<double> final_ratio{};
  std::optional<std::uint32_t> iterations{};
  std::optional<std::string> error{};
  friend bool operator==(const AutobalanceResponse&, const AutobalanceResponse&) = default;
};

template <>
struct Fields<AutobalanceRequest> {
  static constexpr std::string_view name = "AutobalanceRequest";
  // Order matters: reordering these entries changes the written key order and what each position
  // of the array form means.
  static constexpr auto list = std::tuple{
      field("diet", &AutobalanceRequest::diet),
      field("recipe_foods", &AutobalanceRequest::recipe_foods),
  };
};

template <>
struct Fields<WeightChange> {
  static constexpr std::string_view name = "WeightChange";
  static constexpr auto list = std::tuple{
      field("recipe_food_id", &WeightChange::recipe_food_id),
      field("food_id", &WeightChange::food_id),
      field("old_grams", &WeightChange::old_grams),
      field("new_grams", &WeightChange::new_grams),
  };
};

template <>
struct Fields<AutobalanceResponse> {
  static constexpr std::string_view name = "AutobalanceResponse";
  static constexpr auto list = std::tuple{
      field("success", &AutobalanceResponse::success),
      field("changes", &AutobalanceResponse::changes),
      field("final_ratio", &AutobalanceResponse::final_ratio),
      field("iterations", &AutobalanceResponse::iterations),
      field("error", &AutobalanceResponse::error),
  };
};

}  // namespace records
