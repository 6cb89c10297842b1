#include "records/diet.hpp"

#include "records/detail/codec_impl.hpp"

namespace records {
namespace {

float share_of(const std::vector<MealDivisionItem>& items) {
  // Start from +0: an empty list must give a zero share that prints as 0.00, not -0.00.
  float sum = 0.0f;
  for (const MealDivisionItem& item : items) sum += item.percentage;
  return sum;
}

}  // namespace

std::string Diet::label() const {
  return (active ? "Active Diet • " : "Diet • ") + format_date(created_at);
}

std::string Division::label() const {
  return (active ? "Active Division • " : "Division • ") + format_date(created_at);
}

Diet DietDivisionJoin::into_diet(RecipeType type) const {
  float share = 100.0f;
  if (type == RecipeType::meal) share = share_of(division.meals);
  if (type == RecipeType::snack) share = share_of(division.snacks);
  const float quotient = share / 100.0f;
  auto scaled = [quotient](float amount) {
    float value = amount * quotient;
    // A zero share of a negative amount would still give -0; a share of nothing is plain 0.
    return value == 0.0f ? 0.0f : value;
  };
  return Diet{
      .id = id,
      .client_id = client_id,
      .user_id = user_id,
      .division_id = division_id,
      .created_at = created_at,
      .active = active,
      .target_ratio = target_ratio,
      .water = scaled(water),
      .fiber = scaled(fiber),
      .protein = scaled(protein),
      .carbs = scaled(carbs),
      .kcal = scaled(kcal),
      .fat = scaled(fat),
  };
}

QUORVEL_RECORDS_CODEC(Diet)
QUORVEL_RECORDS_CODEC(DietForCreate)
QUORVEL_RECORDS_CODEC(MealDivisionItem)
QUORVEL_RECORDS_CODEC(DivisionConfig)
QUORVEL_RECORDS_CODEC(Division)
QUORVEL_RECORDS_CODEC(DivisionForCreate)
QUORVEL_RECORDS_CODEC(DietDivisionJoin)

}  // namespace records
