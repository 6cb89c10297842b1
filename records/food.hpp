/*
 * Declares the food record received from the service and the one sent to create a food, plus the
 * five enumerations their fields use, each paired with a Spellings table that fixes its exact wire
 * text. The Fields tables at the end list every key in member order; the generic reader and writer
 * walk them, so a member left out of a table is neither read nor written. FoodForCreate repeats
 * most of Food but has no id, user_id or last_updated, gains client_ids, and defaults to a custom,
 * client-sourced food. Both records use defaulted equality, which the round-trip checks rely on.
 */
#pragma once
// Foods: nutrient values per gram of the food, with their source and trust level.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/json_value.hpp"

#include "records/date_time.hpp"
#include "records/fields.hpp"

namespace records {

// Spelled on the wire exactly as the enumerators are written, capitalised; from_spelling does no
// case folding, so "generic" fails to read, while RecipeType uses lower-case spellings.
enum class FoodType {
  Generic,
  Custom,
  Component,
};

// Each enumerator needs its own pair here: spelling() returns an empty view for a value missing
// from the table, and from_spelling() cannot turn that text back into the value, so an enumerator
// added to the enum but not here cannot round-trip.
template <>
struct Spellings<FoodType> {
  // Table order is the order all_values() returns, so it decides how a select list built from it
  // is ordered.
  static constexpr std::array values{
      std::pair{FoodType::Generic, std::string_view{"Generic"}},
      std::pair{FoodType::Custom, std::string_view{"Custom"}},
      std::pair{FoodType::Component, std::string_view{"Component"}},
  };
};

// Food defaults to Foundation and FoodForCreate to Client when a value is built in code.
enum class FoodSource {
  Foundation,
  Branded,
  Legacy,
  Survey,
  Client,
};

template <>
struct Spellings<FoodSource> {
  // Both lookups scan this five-entry table from the front.
  static constexpr std::array values{
      std::pair{FoodSource::Foundation, std::string_view{"Foundation"}},
      std::pair{FoodSource::Branded, std::string_view{"Branded"}},
      std::pair{FoodSource::Legacy, std::string_view{"Legacy"}},
      std::pair{FoodSource::Survey, std::string_view{"Survey"}},
      std::pair{FoodSource::Client, std::string_view{"Client"}},
  };
};

// Ranked 1 (least trusted) to 6 (most trusted); the rank is the enumerator's value.
enum class TrustLevel {
  // The explicit 1 makes the following enumerators 2 through 6 in order, so
  // static_cast<int>(TrustLevel::DieticianVerified) is 5 and the built-in comparisons between
  // values order them by rank.
  LabelDataOnly = 1,
  ManufacturerReported,
  UserCreated,
  IndependentLabVerified,
  DieticianVerified,
  // Inserting an enumerator anywhere but after this one shifts the ranks of those below it.
  QuorvelVerified,
};

template <>
struct Spellings<TrustLevel> {
  // Listed in rank order, so all_values<TrustLevel>() runs from least to most trusted; the JSON
  // carries these words, not the ranks.
  static constexpr std::array values{
      std::pair{TrustLevel::LabelDataOnly, std::string_view{"LabelDataOnly"}},
      std::pair{TrustLevel::ManufacturerReported, std::string_view{"ManufacturerReported"}},
      std::pair{TrustLevel::UserCreated, std::string_view{"UserCreated"}},
      std::pair{TrustLevel::IndependentLabVerified, std::string_view{"IndependentLabVerified"}},
      std::pair{TrustLevel::DieticianVerified, std::string_view{"DieticianVerified"}},
      std::pair{TrustLevel::QuorvelVerified, std::string_view{"QuorvelVerified"}},
  };
};

// Broad grouping; both food records default to Other.
enum class FoodCategory {
  ProteinSources,
  DairyAndAlternatives,
  Vegetables,
  Fruits,
  GrainsAndStarches,
  FatsAndOils,
  Beverages,
  ProcessedFoods,
  SeasoningsAndCondiments,
  Other,
};

template <>
struct Spellings<FoodCategory> {
  static constexpr std::array values{
      std::pair{FoodCategory::ProteinSources, std::string_view{"ProteinSources"}},
      std::pair{FoodCategory::DairyAndAlternatives, std::string_view{"DairyAndAlternatives"}},
      std::pair{FoodCategory::Vegetables, std::string_view{"Vegetables"}},
      std::pair{FoodCategory::Fruits, std::string_view{"Fruits"}},
      std::pair{FoodCategory::GrainsAndStarches, std::string_view{"GrainsAndStarches"}},
      std::pair{FoodCategory::FatsAndOils, std::string_view{"FatsAndOils"}},
      std::pair{FoodCategory::Beverages, std::string_view{"Beverages"}},
      std::pair{FoodCategory::ProcessedFoods, std::string_view{"ProcessedFoods"}},
      std::pair{FoodCategory::SeasoningsAndCondiments, std::string_view{"SeasoningsAndCondiments"}},
      std::pair{FoodCategory::Other, std::string_view{"Other"}},
  };
};

// A flat list with no link to FoodCategory in the types, so any subcategory can be stored with any
// category; both records default to Uncategorized.
enum class FoodSubcategory {
  Meat,
  Poultry,
  Fish,
  Seafood,
  Eggs,
  Legumes,
  Nuts,
  Seeds,
  Milk,
  Cheese,
  Yogurt,
  Butter,
  PlantBasedMilk,
  PlantBasedCheese,
  LeafyGreens,
  Cruciferous,
  RootVegetables,
  NightshadeVegetables,
  SquashVegetables,
  AlliumVegetables,
  BrassicaVegetables,
  OtherVegetables,
  Berries,
  CitrusFruits,
  StoneFruits,
  TropicalFruits,
  MelonFruits,
  PomeFruits,
  DriedFruits,
  WholeGrains,
  RefinedGrains,
  Bread,
  Pasta,
  Rice,
  Cereals,
  Starches,
  FlourAndBaking,
  CookingOils,
  NutOils,
  AnimalFats,
  NutButters,
  SeedButters,
  Water,
  Tea,
  Coffee,
  Juices,
  SoftDrinks,
  AlcoholicBeverages,
  SportsEnergy,
  HotBeverages,
  Snacks,
  Desserts,
  Sweets,
  ProcessedMeats,
  PreparedMeals,
  FrozenFoods,
  CannedFoods,
  Syrups,
  Preserves,
  Crackers,
  FrozenDesserts,
  Spices,
  Herbs,
  Sauces,
  Condiments,
  Vinegars,
  Salts,
  Supplements,
  BakingIngredients,
  InfantFormula,
  Uncategorized,
};

template <>
struct Spellings<FoodSubcategory> {
  // Seventy-one pairs, one per enumerator in the same order; spelling() and from_spelling() scan
  // linearly, so a lookup of Uncategorized compares against every earlier entry first.
  static constexpr std::array values{
      std::pair{FoodSubcategory::Meat, std::string_view{"Meat"}},
      std::pair{FoodSubcategory::Poultry, std::string_view{"Poultry"}},
      std::pair{FoodSubcategory::Fish, std::string_view{"Fish"}},
      std::pair{FoodSubcategory::Seafood, std::string_view{"Seafood"}},
      std::pair{FoodSubcategory::Eggs, std::string_view{"Eggs"}},
      std::pair{FoodSubcategory::Legumes, std::string_view{"Legumes"}},
      std::pair{FoodSubcategory::Nuts, std::string_view{"Nuts"}},
      std::pair{FoodSubcategory::Seeds, std::string_view{"Seeds"}},
      std::pair{FoodSubcategory::Milk, std::string_view{"Milk"}},
      std::pair{FoodSubcategory::Cheese, std::string_view{"Cheese"}},
      std::pair{FoodSubcategory::Yogurt, std::string_view{"Yogurt"}},
      std::pair{FoodSubcategory::Butter, std::string_view{"Butter"}},
      std::pair{FoodSubcategory::PlantBasedMilk, std::string_view{"PlantBasedMilk"}},
      std::pair{FoodSubcategory::PlantBasedCheese, std::string_view{"PlantBasedCheese"}},
      std::pair{FoodSubcategory::LeafyGreens, std::string_view{"LeafyGreens"}},
      std::pair{FoodSubcategory::Cruciferous, std::string_view{"Cruciferous"}},
      std::pair{FoodSubcategory::RootVegetables, std::string_view{"RootVegetables"}},
      std::pair{FoodSubcategory::NightshadeVegetables, std::string_view{"NightshadeVegetables"}},
      std::pair{FoodSubcategory::SquashVegetables, std::string_view{"SquashVegetables"}},
      std::pair{FoodSubcategory::AlliumVegetables, std::string_view{"AlliumVegetables"}},
      std::pair{FoodSubcategory::BrassicaVegetables, std::string_view{"BrassicaVegetables"}},
      std::pair{FoodSubcategory::OtherVegetables, std::string_view{"OtherVegetables"}},
      std::pair{FoodSubcategory::Berries, std::string_view{"Berries"}},
      std::pair{FoodSubcategory::CitrusFruits, std::string_view{"CitrusFruits"}},
      std::pair{FoodSubcategory::StoneFruits, std::string_view{"StoneFruits"}},
      std::pair{FoodSubcategory::TropicalFruits, std::string_view{"TropicalFruits"}},
      std::pair{FoodSubcategory::MelonFruits, std::string_view{"MelonFruits"}},
      std::pair{FoodSubcategory::PomeFruits, std::string_view{"PomeFruits"}},
      std::pair{FoodSubcategory::DriedFruits, std::string_view{"DriedFruits"}},
      std::pair{FoodSubcategory::WholeGrains, std::string_view{"WholeGrains"}},
      std::pair{FoodSubcategory::RefinedGrains, std::string_view{"RefinedGrains"}},
      std::pair{FoodSubcategory::Bread, std::string_view{"Bread"}},
      std::pair{FoodSubcategory::Pasta, std::string_view{"Pasta"}},
      std::pair{FoodSubcategory::Rice, std::string_view{"Rice"}},
      std::pair{FoodSubcategory::Cereals, std::string_view{"Cereals"}},
      std::pair{FoodSubcategory::Starches, std::string_view{"Starches"}},
      std::pair{FoodSubcategory::FlourAndBaking, std::string_view{"FlourAndBaking"}},
      std::pair{FoodSubcategory::CookingOils, std::string_view{"CookingOils"}},
      std::pair{FoodSubcategory::NutOils, std::string_view{"NutOils"}},
      std::pair{FoodSubcategory::AnimalFats, std::string_view{"AnimalFats"}},
      std::pair{FoodSubcategory::NutButters, std::string_view{"NutButters"}},
      std::pair{FoodSubcategory::SeedButters, std::string_view{"SeedButters"}},
      std::pair{FoodSubcategory::Water, std::string_view{"Water"}},
      std::pair{FoodSubcategory::Tea, std::string_view{"Tea"}},
      std::pair{FoodSubcategory::Coffee, std::string_view{"Coffee"}},
      std::pair{FoodSubcategory::Juices, std::string_view{"Juices"}},
      std::pair{FoodSubcategory::SoftDrinks, std::string_view{"SoftDrinks"}},
      std::pair{FoodSubcategory::AlcoholicBeverages, std::string_view{"AlcoholicBeverages"}},
      std::pair{FoodSubcategory::SportsEnergy, std::string_view{"SportsEnergy"}},
      std::pair{FoodSubcategory::HotBeverages, std::string_view{"HotBeverages"}},
      std::pair{FoodSubcategory::Snacks, std::string_view{"Snacks"}},
      std::pair{FoodSubcategory::Desserts, std::string_view{"Desserts"}},
      std::pair{FoodSubcategory::Sweets, std::string_view{"Sweets"}},
      std::pair{FoodSubcategory::ProcessedMeats, std::string_view{"ProcessedMeats"}},
      std::pair{FoodSubcategory::PreparedMeals, std::string_view{"PreparedMeals"}},
      std::pair{FoodSubcategory::FrozenFoods, std::string_view{"FrozenFoods"}},
      std::pair{FoodSubcategory::CannedFoods, std::string_view{"CannedFoods"}},
      std::pair{FoodSubcategory::Syrups, std::string_view{"Syrups"}},
      std::pair{FoodSubcategory::Preserves, std::string_view{"Preserves"}},
      std::pair{FoodSubcategory::Crackers, std::string_view{"Crackers"}},
      std::pair{FoodSubcategory::FrozenDesserts, std::string_view{"FrozenDesserts"}},
      std::pair{FoodSubcategory::Spices, std::string_view{"Spices"}},
      std::pair{FoodSubcategory::Herbs, std::string_view{"Herbs"}},
      std::pair{FoodSubcategory::Sauces, std::string_view{"Sauces"}},
      std::pair{FoodSubcategory::Condiments, std::string_view{"Condiments"}},
      std::pair{FoodSubcategory::Vinegars, std::string_view{"Vinegars"}},
      std::pair{FoodSubcategory::Salts, std::string_view{"Salts"}},
      std::pair{FoodSubcategory::Supplements, std::string_view{"Supplements"}},
      std::pair{FoodSubcategory::BakingIngredients, std::string_view{"BakingIngredients"}},
      std::pair{FoodSubcategory::InfantFormula, std::string_view{"InfantFormula"}},
      std::pair{FoodSubcategory::Uncategorized, std::string_view{"Uncategorized"}},
  };
};

// A food (received; also sent whole by the food update). Nutrients are per gram of the food.
struct Food {
  // Assigned by the service; FoodForCreate has no such member, so a new food carries none.
  std::int64_t id = 0;
  FoodType food_type = FoodType::Generic;
  // Optional; the defaulted equality treats an absent value and any present one as unequal.
  std::optional<std::int64_t> user_id{};
  // Narrower than the other identifiers: 32 bits instead of 64.
  std::optional<std::int32_t> fdc_id{};
  FoodSource source = FoodSource::Foundation;
  std::string title{};
  // An absent description and an empty one are distinct values under the defaulted equality.
  std::optional<std::string> description{};
  // Any JSON the service attached; kept as received and written back unchanged.
  std::optional<JsonValue> data{};
  // Defaults to the catch-all category and subcategory, so a default-built Food holds values that
  // have spellings.
  FoodCategory category = FoodCategory::Other;
  FoodSubcategory subcategory = FoodSubcategory::Uncategorized;
  // Per gram, as stated above: a protein value of 0.25 means 25 g of protein in 100 g of the food.
  float carbs = 0;
  float protein = 0;
  float fat = 0;
  float fiber = 0;
  float water = 0;
  // Energy per gram; 100 g of a food with kcal 1.5 gives 150 kcal.
  float kcal = 0;
  // Optional, unlike the six core nutrients above, which always hold a number and default to 0.
  std::optional<float> keto_ratio{};
  // By the per-gram rule and the suffix, milligrams of calcium per gram of food; iron and
  // potassium follow the same pattern.
  std::optional<float> calcium_mg{};
  std::optional<float> iron_mg{};
  std::optional<float> potassium_mg{};
  // Exists only on the received record; FoodForCreate has no timestamp.
  DateTime last_updated{};
  // Defaults to rank 3 of 6 in both records.
  TrustLevel trust_level = TrustLevel::UserCreated;
  std::optional<std::int64_t> source_recipe_id{};
  // Compares every member, including data and each optional's presence; the fuzz harness uses it
  // to check that a write followed by a read returns an equal value.
  friend bool operator==(const Food&, const Food&) = default;
};

// A new food (sent), made available to the listed clients.
struct FoodForCreate {
  // Defaults differ from Food: a created food starts as Custom with source Client.
  FoodType food_type = FoodType::Custom;
  // Takes the place of Food's single user_id; empty by default, and element order counts in the
  // defaulted equality.
  std::vector<std::int64_t> client_ids{};
  std::optional<std::int32_t> fdc_id{};
  FoodSource source = FoodSource::Client;
  std::string title{};
  std::optional<std::string> description{};
  std::optional<JsonValue> data{};
  FoodCategory category = FoodCategory::Other;
  FoodSubcategory subcategory = FoodSubcategory::Uncategorized;
  float carbs = 0;
  float protein = 0;
  float fat = 0;
  float fiber = 0;
  float water = 0;
  float kcal = 0;
  std::optional<float> keto_ratio{};
  std::optional<float> calcium_mg{};
  std::optional<float> iron_mg{};
  std::optional<float> potassium_mg{};
  TrustLevel trust_level = TrustLevel::UserCreated;
  std::optional<std::int64_t> source_recipe_id{};
  friend bool operator==(const FoodForCreate&, const FoodForCreate&) = default;
};

// Key names match the member names one for one and follow declaration order; the reader and writer
// know a Food's keys only from this list.
template <>
struct Fields<Food> {
  // Required together with list for Food to satisfy the Record concept.
  static constexpr std::string_view name = "Food";
  // Twenty-three entries, one per member of Food, so every member is read and written.
  static constexpr auto list = std::tuple{
      field("id", &Food::id),
      field("food_type", &Food::food_type),
      field("user_id", &Food::user_id),
      field("fdc_id", &Food::fdc_id),
      field("source", &Food::source),
      field("title", &Food::title),
      field("description", &Food::description),
      field("data", &Food::data),
      field("category", &Food::category),
      field("subcategory", &Food::subcategory),
      field("carbs", &Food::carbs),
      field("protein", &Food::protein),
      field("fat", &Food::fat),
      field("fiber", &Food::fiber),
      field("water", &Food::water),
      field("kcal", &Food::kcal),
      field("keto_ratio", &Food::keto_ratio),
      field("calcium_mg", &Food::calcium_mg),
      field("iron_mg", &Food::iron_mg),
      field("potassium_mg", &Food::potassium_mg),
      field("last_updated", &Food::last_updated),
      field("trust_level", &Food::trust_level),
      field("source_recipe_id", &Food::source_recipe_id),
  };
};

// Same order as Food's table minus id, user_id and last_updated, with client_ids second.
template <>
struct Fields<FoodForCreate> {
  static constexpr std::string_view name = "FoodForCreate";
  // Twenty-one entries covering every member, so a member added to FoodForCreate must be added
  // here too or it never reaches the wire.
  static constexpr auto list = std::tuple{
      field("food_type", &FoodForCreate::food_type),
      field("client_ids", &FoodForCreate::client_ids),
      field("fdc_id", &FoodForCreate::fdc_id),
      field("source", &FoodForCreate::source),
      field("title", &FoodForCreate::title),
      field("description", &FoodForCreate::description),
      field("data", &FoodForCreate::data),
      field("category", &FoodForCreate::category),
      field("subcategory", &FoodForCreate::subcategory),
      field("carbs", &FoodForCreate::carbs),
      field("protein", &FoodForCreate::protein),
      field("fat", &FoodForCreate::fat),
      field("fiber", &FoodForCreate::fiber),
      field("water", &FoodForCreate::water),
      field("kcal", &FoodForCreate::kcal),
      field("keto_ratio", &FoodForCreate::keto_ratio),
      field("calcium_mg", &FoodForCreate::calcium_mg),
      field("iron_mg", &FoodForCreate::iron_mg),
      field("potassium_mg", &FoodForCreate::potassium_mg),
      field("trust_level", &FoodForCreate::trust_level),
      field("source_recipe_id", &FoodForCreate::source_recipe_id),
  };
};

}  // namespace records
