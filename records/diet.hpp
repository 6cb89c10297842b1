#pragma once
// Diets, meal divisions, the join of a diet with its division, and the share of a diet that one
// recipe type gets.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/date_time.hpp"
#include "records/fields.hpp"

namespace records {

// The kind of a recipe; also selects the share in DietDivisionJoin::into_diet.
enum class RecipeType { meal, snack, component };

template <>
struct Spellings<RecipeType> {
  static constexpr std::array values{
      std::pair{RecipeType::meal, std::string_view{"meal"}},
      std::pair{RecipeType::snack, std::string_view{"snack"}},
      std::pair{RecipeType::component, std::string_view{"component"}},
  };
};

// A client's daily targets (received).
struct Diet {
  std::int64_t id = 0;
  std::int64_t client_id = 0;
  std::int64_t user_id = 0;
  std::int64_t division_id = 0;
  DateTime created_at{};
  bool active = false;
  float target_ratio = 0;
  float water = 0;
  float fiber = 0;
  float protein = 0;
  float carbs = 0;
  float kcal = 0;
  float fat = 0;

  // "Active Diet • January 05, 2025 at 03:07 PM" or "Diet • ..."
  std::string label() const;

  friend bool operator==(const Diet&, const Diet&) = default;
};

// A new diet (sent); the client is given by the request path.
struct DietForCreate {
  std::int64_t division_id = 0;
  bool active = false;
  float target_ratio = 0;
  float water = 0;
  float fiber = 0;
  float protein = 0;
  float carbs = 0;
  float kcal = 0;
  float fat = 0;
  friend bool operator==(const DietForCreate&, const DietForCreate&) = default;
};

// One meal or snack of a division and its share of the daily targets, in percent.
struct MealDivisionItem {
  std::string name{};
  float percentage = 0;
  friend bool operator==(const MealDivisionItem&, const MealDivisionItem&) = default;
};

struct DivisionConfig {
  std::vector<MealDivisionItem> meals{};
  std::vector<MealDivisionItem> snacks{};
  friend bool operator==(const DivisionConfig&, const DivisionConfig&) = default;
};

// A client's meal division (received).
struct Division {
  std::int64_t id = 0;
  std::int64_t client_id = 0;
  DivisionConfig divisions{};
  DateTime created_at{};
  std::int64_t created_by = 0;
  bool active = false;
  bool archived = false;
  std::optional<DateTime> archived_at{};
  std::optional<std::int64_t> archived_by{};

  // "Active Division • January 05, 2025 at 03:07 PM" or "Division • ..."
  std::string label() const;

  friend bool operator==(const Division&, const Division&) = default;
};

// A new division (sent); the client is given by the request path.
struct DivisionForCreate {
  DivisionConfig divisions{};
  friend bool operator==(const DivisionForCreate&, const DivisionForCreate&) = default;
};

// A diet together with its division's configuration (received as the current diet).
struct DietDivisionJoin {
  std::int64_t id = 0;
  std::int64_t client_id = 0;
  std::int64_t user_id = 0;
  std::int64_t division_id = 0;
  DateTime created_at{};
  bool active = false;
  float target_ratio = 0;
  float water = 0;
  float fiber = 0;
  float protein = 0;
  float carbs = 0;
  float kcal = 0;
  float fat = 0;
  DivisionConfig division{};

  // The share of the day's targets that one recipe of `type` gets: the amounts scaled by the
  // summed percentages of the meals (meal), of the snacks (snack) or by 100 (component).
  // An empty list gives a share of +0, never -0, so targets never print as "-0.00".
  Diet into_diet(RecipeType type) const;

  friend bool operator==(const DietDivisionJoin&, const DietDivisionJoin&) = default;
};

template <>
struct Fields<Diet> {
  static constexpr std::string_view name = "Diet";
  static constexpr auto list = std::tuple{
      field("id", &Diet::id),
      field("client_id", &Diet::client_id),
      field("user_id", &Diet::user_id),
      field("division_id", &Diet::division_id),
      field("created_at", &Diet::created_at),
      field("active", &Diet::active),
      field("target_ratio", &Diet::target_ratio),
      field("water", &Diet::water),
      field("fiber", &Diet::fiber),
      field("protein", &Diet::protein),
      field("carbs", &Diet::carbs),
      field("kcal", &Diet::kcal),
      field("fat", &Diet::fat),
  };
};

template <>
struct Fields<DietForCreate> {
  static constexpr std::string_view name = "DietForCreate";
  static constexpr auto list = std::tuple{
      field("division_id", &DietForCreate::division_id),
      field("active", &DietForCreate::active),
      field("target_ratio", &DietForCreate::target_ratio),
      field("water", &DietForCreate::water),
      field("fiber", &DietForCreate::fiber),
      field("protein", &DietForCreate::protein),
      field("carbs", &DietForCreate::carbs),
      field("kcal", &DietForCreate::kcal),
      field("fat", &DietForCreate::fat),
  };
};

template <>
struct Fields<MealDivisionItem> {
  static constexpr std::string_view name = "MealDivisionItem";
  static constexpr auto list = std::tuple{
      field("name", &MealDivisionItem::name),
      field("percentage", &MealDivisionItem::percentage),
  };
};

template <>
struct Fields<DivisionConfig> {
  static constexpr std::string_view name = "DivisionConfig";
  static constexpr auto list = std::tuple{
      field("meals", &DivisionConfig::meals),
      field("snacks", &DivisionConfig::snacks),
  };
};

template <>
struct Fields<Division> {
  static constexpr std::string_view name = "Division";
  static constexpr auto list = std::tuple{
      field("id", &Division::id),
      field("client_id", &Division::client_id),
      field("divisions", &Division::divisions),
      field("created_at", &Division::created_at),
      field("created_by", &Division::created_by),
      field("active", &Division::active),
      field("archived", &Division::archived),
      field("archived_at", &Division::archived_at),
      field("archived_by", &Division::archived_by),
  };
};

template <>
struct Fields<DivisionForCreate> {
  static constexpr std::string_view name = "DivisionForCreate";
  static constexpr auto list = std::tuple{field("divisions", &DivisionForCreate::divisions)};
};

template <>
struct Fields<DietDivisionJoin> {
  static constexpr std::string_view name = "DietDivisionJoin";
  static constexpr auto list = std::tuple{
      field("id", &DietDivisionJoin::id),
      field("client_id", &DietDivisionJoin::client_id),
      field("user_id", &DietDivisionJoin::user_id),
      field("division_id", &DietDivisionJoin::division_id),
      field("created_at", &DietDivisionJoin::created_at),
      field("active", &DietDivisionJoin::active),
      field("target_ratio", &DietDivisionJoin::target_ratio),
      field("water", &DietDivisionJoin::water),
      field("fiber", &DietDivisionJoin::fiber),
      field("protein", &DietDivisionJoin::protein),
      field("carbs", &DietDivisionJoin::carbs),
      field("kcal", &DietDivisionJoin::kcal),
      field("fat", &DietDivisionJoin::fat),
      field("division", &DietDivisionJoin::division),
  };
};

}  // namespace records
