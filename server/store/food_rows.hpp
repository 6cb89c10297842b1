#pragma once
// Reading a food's columns into the records that carry them: `Food`, and the food half of
// `RecipeFoodJoin`. Both list the same fields from `food_type` to `trust_level` in the same
// order, so one column list and one reader serve both.

#include <cstddef>
#include <string>
#include <string_view>

#include "records/codec.hpp"
#include "records/food.hpp"
#include "server/store/database.hpp"
#include "server/store/diets.hpp"

namespace store::food_rows {

// `food_type` .. `trust_level` of the foods table aliased `f`, in record order (21 columns).
inline constexpr std::string_view columns =
    "f.food_type, f.user_id, f.fdc_id, f.source, f.title, f.description, f.data, f.category, "
    "f.subcategory, f.carbs, f.protein, f.fat, f.fiber, f.water, f.kcal, f.keto_ratio, "
    "f.calcium_mg, f.iron_mg, f.potassium_mg, f.last_updated, f.trust_level";
inline constexpr std::size_t column_count = 21;

template <records::Spelled E>
E enum_column(const Row& r, std::size_t i) {
  auto value = records::from_spelling<E>(r.text(i));
  if (!value) throw Error(ErrorKind::other, "stored value is not a known spelling: " + r.text(i));
  return *value;
}

inline std::optional<float> opt_float(const Row& r, std::size_t i) {
  auto v = r.opt_real(i);
  if (!v) return std::nullopt;
  return static_cast<float>(*v);
}

// Fills the food fields of `out` (a Food or a RecipeFoodJoin) from columns at..at+20.
template <class T>
void read_into(const Row& r, std::size_t at, T& out) {
  out.food_type = enum_column<records::FoodType>(r, at);
  out.user_id = r.opt_integer(at + 1);
  if (auto fdc = r.opt_integer(at + 2)) out.fdc_id = static_cast<std::int32_t>(*fdc);
  out.source = enum_column<records::FoodSource>(r, at + 3);
  out.title = r.text(at + 4);
  out.description = r.opt_text(at + 5);
  if (auto data = r.opt_text(at + 6)) {
    // Stored as the JSON text received; a row that somehow holds no JSON reads as no data.
    auto parsed = records::JsonValue::parse(*data, nullptr, false);
    if (!parsed.is_discarded()) out.data = std::move(parsed);
  }
  out.category = enum_column<records::FoodCategory>(r, at + 7);
  out.subcategory = enum_column<records::FoodSubcategory>(r, at + 8);
  out.carbs = static_cast<float>(r.real(at + 9));
  out.protein = static_cast<float>(r.real(at + 10));
  out.fat = static_cast<float>(r.real(at + 11));
  out.fiber = static_cast<float>(r.real(at + 12));
  out.water = static_cast<float>(r.real(at + 13));
  out.kcal = static_cast<float>(r.real(at + 14));
  out.keto_ratio = opt_float(r, at + 15);
  out.calcium_mg = opt_float(r, at + 16);
  out.iron_mg = opt_float(r, at + 17);
  out.potassium_mg = opt_float(r, at + 18);
  out.last_updated = parse_stored_instant(r.text(at + 19));
  out.trust_level = enum_column<records::TrustLevel>(r, at + 20);
}

// "f.id, <columns>, f.source_recipe_id": a whole Food.
inline std::string food_select() {
  return "f.id, " + std::string(columns) + ", f.source_recipe_id";
}

inline records::Food read_food(const Row& r) {
  records::Food f;
  f.id = r.integer(0);
  read_into(r, 1, f);
  f.source_recipe_id = r.opt_integer(1 + column_count);
  return f;
}

}  // namespace store::food_rows
