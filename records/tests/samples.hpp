/*
 * Builds one value of each record type, mostly by positional aggregate initialisation, so each
 * braced list must follow the member order of its struct; reordering members whose types coincide
 * would silently move values. The values mix present and absent optionals and include edge-case
 * texts, dates and numbers. Several samples are built from others (division_config, diet,
 * recipe_food_join, delta_operation, weight_change), so changing one changes every record that
 * nests it.
 */
#pragma once
// One fully populated value of every record, for round trips and the fuzzer's seeds.

#include "records/records.hpp"

namespace records::samples {

using namespace std::chrono_literals;

// Dereferences the parse result without checking it, so every text passed here must be a valid RFC
// 3339 date-time.
inline DateTime at(std::string_view text) {
  return *parse_rfc3339(text);
}

inline User user() {
  return {7,     "ana@example.org", "+1 555", "1 Main St", "Springfield", "OR", "97477", "US",
          "Ana", std::nullopt,      "Lopez"};
}
inline UserForCreate user_for_create() {
  return {"ana@example.org",
          "s3cret \"quoted\"",
          std::nullopt,
          std::nullopt,
          "Springfield",
          std::nullopt,
          std::nullopt,
          std::nullopt,
          "Ana",
          "M",
          "Lopez"};
}
inline UserForFullUpdate user_for_full_update() {
  return {"ana@example.org", std::nullopt, "1 Main St", std::nullopt, std::nullopt,
          std::nullopt,      "US",         "Ana",       std::nullopt, std::nullopt};
}
inline LoginPayload login_payload() {
  return {"ana@example.org", "pw"};
}
inline PasswordResetRequest password_reset_request() {
  return {"ana@example.org"};
}
inline PasswordResetConfirm password_reset_confirm() {
  // The first value is 2^53 + 1, which a double cannot hold exactly, so it survives the round trip
  // only if it is read and written without passing through a double.
  return {9007199254740993, "ana@example.org", "ABC123", "new pw"};
}
inline JSONID json_id() {
  return {-42};
}
inline Version version() {
  return {"1.4.0", "3"};
}
inline Client client() {
  // An escaped backslash, quotes and a non-ASCII character exercise escaping on write and
  // unescaping on read.
  return {3, "Anna \\ \"Nan\" \u00e9"};
}
inline ClientForCreate client_for_create() {
  return {"New client"};
}
inline ClientForFullUpdate client_for_full_update() {
  return {"Renamed"};
}

inline Diet diet() {
  // The quarter second checks that fractional seconds survive; writing_test expects it written as
  // .250.
  return {1,     2,     3,       4,     at("2025-01-05T15:07:00.25Z"), true, 3.5f, 1500.0f, 12.5f,
          40.0f, 20.1f, 1800.0f, 150.0f};
}
inline DietForCreate diet_for_create() {
  return {4, false, 4.0f, 1500.0f, 12.5f, 40.0f, 20.1f, 1800.0f, 150.0f};
}
inline DivisionConfig division_config() {
  return {{{"Breakfast", 30.0f}, {"Lunch", 40.0f}, {"Dinner", 30.0f}}, {{"Snack", 10.0f}}};
}
inline MealDivisionItem meal_division_item() {
  return {"Breakfast", 33.3f};
}
inline Division division() {
  return {5,
          2,
          division_config(),
          at("2025-03-09T00:05:00Z"),
          3,
          false,
          true,
          at("2025-04-01T10:00:00.123456Z"),
          3};
}
inline DivisionForCreate division_for_create() {
  return {division_config()};
}
inline DietDivisionJoin diet_division_join() {
  // Same values as diet except for a whole-second date, followed by the nested division config.
  return {1,     2,     3,       4,      at("2025-01-05T15:07:00Z"), true, 3.5f, 1500.0f, 12.5f,
          40.0f, 20.1f, 1800.0f, 150.0f, division_config()};
}

inline Food food() {
  Food f;
  f.id = 11;
  f.food_type = FoodType::Custom;
  f.user_id = 3;
  // The largest 32-bit signed value, an edge of the integer range.
  f.fdc_id = 2147483647;
  f.source = FoodSource::Client;
  f.title = "Butter, salted";
  f.description = "multi\nline";
  // A nested object, a mixed array and a negative number check that free-form data is carried
  // through unchanged.
  f.data = JsonValue::parse(R"({"nested":{"list":[1,2.5,"x",null,true]},"n":-3})");
  f.category = FoodCategory::FatsAndOils;
  f.subcategory = FoodSubcategory::Butter;
  f.carbs = 0.0006f;
  f.protein = 0.0085f;
  f.fat = 0.8111f;
  f.fiber = 0.0f;
  f.water = 0.1587f;
  f.kcal = 7.17f;
  f.keto_ratio = 93.5f;
  f.calcium_mg = 0.24f;
  // Left absent between present neighbours, so a null is written in the middle of the field list.
  f.iron_mg = std::nullopt;
  f.potassium_mg = 0.24f;
  // A leap day, one second before midnight.
  f.last_updated = at("2024-02-29T23:59:59Z");
  f.trust_level = TrustLevel::DieticianVerified;
  f.source_recipe_id = std::nullopt;
  return f;
}
inline FoodForCreate food_for_create() {
  FoodForCreate f;
  f.client_ids = {2, 3};
  f.title = "Homemade broth";
  f.data = JsonValue::array({1, "two"});
  f.subcategory = FoodSubcategory::Sauces;
  f.category = FoodCategory::SeasoningsAndCondiments;
  f.kcal = 0.1f;
  f.water = 0.95f;
  f.source_recipe_id = 12;
  return f;
}
inline Recipe recipe() {
  return {12, 2, "Egg muffins", RecipeType::snack, 1, 250.0f, true, 0.5f, 0.0f, 100.0f};
}
inline RecipeForCreate recipe_for_create() {
  return {2, "Fat bomb", RecipeType::component, std::nullopt, false, 1.0f, std::nullopt, 50.0f};
}
inline RecipeFoodJoin recipe_food_join() {
  RecipeFoodJoin j;
  j.id = 100;
  j.recipe_id = 12;
  j.food_id = 11;
  j.amount = 12.5f;
  j.locked = true;
  j.step_size = 0.1f;
  j.min_grams = 5.0f;
  j.food_type = FoodType::Generic;
  j.fdc_id = 173410;
  j.source = FoodSource::Foundation;
  j.title = "Butter";
  j.data = JsonValue{{"k", "v"}};
  j.category = FoodCategory::DairyAndAlternatives;
  j.subcategory = FoodSubcategory::Butter;
  j.fat = 0.81f;
  j.kcal = 7.17f;
  j.keto_ratio = 80.0f;
  // A +05:30 offset, which at() must accept; writing_test shows that offset times are written back
  // in UTC.
  j.last_updated = at("2023-06-01T08:30:00+05:30");
  j.trust_level = TrustLevel::QuorvelVerified;
  return j;
}
inline DeltaOperation delta_operation() {
  return {OperationType::UpdateRecipeFoodConstraints, 11, std::nullopt, true, 0.5f, 1.0f, 99.5f};
}
inline DeltaForCreate delta_for_create() {
  // The second operation leaves every optional empty with {}, so each of them is written as null.
  return {12, {delta_operation(), {OperationType::RemoveFood, 11, {}, {}, {}, {}, {}}}};
}
inline AutobalanceRequest autobalance_request() {
  return {diet(), {recipe_food_join()}};
}
inline WeightChange weight_change() {
  return {100, 11, 12.5f, 14.25f};
}
inline AutobalanceResponse autobalance_response() {
  // Checks that a double keeps its full precision (this value differs from 3.0 only in its last
  // digit) and that the largest 32-bit unsigned value survives.
  return {true, std::vector{weight_change()}, 3.0000000000000004, 4294967295u, std::nullopt};
}
inline Invitation invitation() {
  return {1,
          2,
          3,
          "bo@example.org",
          "XK2-9QP",
          InvitationStatus::Accepted,
          at("2025-01-01T00:00:00Z"),
          at("2025-01-08T00:00:00Z"),
          at("2025-01-02T12:00:00Z"),
          9};
}
inline InvitationForCreate invitation_for_create() {
  return {"bo@example.org"};
}
inline AlphaInterest alpha_interest() {
  // Dereferences the parse result without checking it, so the literal must be a valid address; an
  // IPv6 literal exercises the non-IPv4 form.
  return {1,
          *IpAddress::parse("2001:db8::1"),
          "c@example.org",
          std::nullopt,
          "Cruz",
          std::nullopt,
          true,
          "Please let me in",
          at("2025-02-02T02:02:02Z"),
          at("2025-02-02T02:02:03Z"),
          AlphaInterestStatus::Invited,
          std::nullopt,
          at("2025-02-03T00:00:00Z"),
          "tok",
          std::nullopt};
}
inline AlphaInterestSubmission alpha_interest_submission() {
  // Empty texts, not absent values, because this record's members are plain strings.
  return {"c@example.org", "", "Cruz", "", true, "hi"};
}

}  // namespace records::samples
