// Every record survives write -> read unchanged, in object form, array form and inside a list.

#include <gtest/gtest.h>

#include "records/tests/samples.hpp"

namespace records {
namespace {

// The same record as a JSON array of its values in field order.
std::string as_array(const std::string& object_text) {
  // ordered_json keeps the keys in the order they were written, which is the field order, so the
  // values land in the positions the array form expects; a plain json object would sort them by
  // key.
  auto object = nlohmann::ordered_json::parse(object_text);
  auto array = nlohmann::ordered_json::array();
  for (auto& [key, value] : object.items()) array.push_back(value);
  return array.dump();
}

template <class T>
void expect_round_trip(const T& value) {
  // Labels every failure below with the record's name, since one test covers all records.
  SCOPED_TRACE(Fields<T>::name);
  const std::string text = write(value);

  auto back = read<T>(text);
  ASSERT_TRUE(back) << back.error().message << "\n" << text;
  EXPECT_TRUE(*back == value) << text;
  // Writing the read-back value must give the same text, so writing is canonical for these values
  // and not merely readable.
  EXPECT_EQ(write(*back), text);

  auto from_array = read<T>(as_array(text));
  ASSERT_TRUE(from_array) << from_array.error().message << "\n" << as_array(text);
  EXPECT_TRUE(*from_array == value) << as_array(text);

  // The input puts a newline and a space between elements while the expected rewrite has none, so
  // the reader must skip whitespace that the writer never emits.
  auto list = read<std::vector<T>>("[" + text + ",\n " + text + "]");
  ASSERT_TRUE(list) << list.error().message;
  EXPECT_TRUE(*list == (std::vector<T>{value, value}));
  EXPECT_EQ(write(*list), "[" + text + "," + text + "]");

  // Defaults too: zero ids, the epoch, empty texts and lists, absent optionals.
  auto blank = read<T>(write(T{}));
  ASSERT_TRUE(blank) << blank.error().message << "\n" << write(T{});
  EXPECT_TRUE(*blank == T{});
}

// Each sample is fully populated in samples.hpp; a new record type needs a sample there and a line
// here.
TEST(RoundTrip, EveryRecord) {
  using namespace samples;
  expect_round_trip(user());
  expect_round_trip(user_for_create());
  expect_round_trip(user_for_full_update());
  expect_round_trip(login_payload());
  expect_round_trip(password_reset_request());
  expect_round_trip(password_reset_confirm());
  expect_round_trip(json_id());
  expect_round_trip(version());
  expect_round_trip(client());
  expect_round_trip(client_for_create());
  expect_round_trip(client_for_full_update());
  expect_round_trip(diet());
  expect_round_trip(diet_for_create());
  expect_round_trip(meal_division_item());
  expect_round_trip(division_config());
  expect_round_trip(division());
  expect_round_trip(division_for_create());
  expect_round_trip(diet_division_join());
  expect_round_trip(food());
  expect_round_trip(food_for_create());
  expect_round_trip(recipe());
  expect_round_trip(recipe_for_create());
  expect_round_trip(recipe_food_join());
  expect_round_trip(delta_operation());
  expect_round_trip(delta_for_create());
  expect_round_trip(autobalance_request());
  expect_round_trip(weight_change());
  expect_round_trip(autobalance_response());
  expect_round_trip(invitation());
  expect_round_trip(invitation_for_create());
  expect_round_trip(alpha_interest());
  expect_round_trip(alpha_interest_submission());
}

// Every spelling of every enumeration is read back as the value it was written from.
template <class E>
void expect_spellings_round_trip() {
  // Each value must read back as itself, so two values given the same spelling fail here.
  for (E value : all_values<E>()) {
    EXPECT_EQ(from_spelling<E>(spelling(value)), value) << spelling(value);
  }
}

// Besides the spellings, this test pins the subcategory count and two numeric TrustLevel values,
// so adding, removing or renumbering enumerators fails here.
TEST(RoundTrip, EveryEnumerationSpelling) {
  expect_spellings_round_trip<RecipeType>();
  expect_spellings_round_trip<FoodType>();
  expect_spellings_round_trip<FoodSource>();
  expect_spellings_round_trip<TrustLevel>();
  expect_spellings_round_trip<FoodCategory>();
  expect_spellings_round_trip<FoodSubcategory>();
  expect_spellings_round_trip<OperationType>();
  expect_spellings_round_trip<InvitationStatus>();
  expect_spellings_round_trip<AlphaInterestStatus>();
  EXPECT_EQ(all_values<FoodSubcategory>().size(), 71u);
  EXPECT_EQ(static_cast<int>(TrustLevel::LabelDataOnly), 1);
  EXPECT_EQ(static_cast<int>(TrustLevel::QuorvelVerified), 6);
}

}  // namespace
}  // namespace records
