// The exact text of written records: key order, nulls, numbers, enumerations and date-times.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "records/tests/samples.hpp"

namespace records {
namespace {

// Absent optionals are still written, as null, and the keys follow the order of the record's
// Fields list.
TEST(Writing, EveryFieldInOrderWithNullForAbsent) {
  EXPECT_EQ(write(UserForFullUpdate{.email = "a@b"}),
            R"({"email":"a@b","phone":null,"street":null,"city":null,"state":null,"zip":null,)"
            R"("country":null,"first_name":null,"middle_name":null,"last_name":null})");
  EXPECT_TRUE(write(UserForCreate{.email = "a@b", .pwd_clear = "pw"})
                  .starts_with(R"({"email":"a@b","pwd_clear":"pw","phone":null,)"));
  // Plain-string fields left empty are written as empty texts, not null.
  EXPECT_EQ(write(AlphaInterestSubmission{.email = "c@d", .beta_contact = true}),
            R"({"email":"c@d","first_name":"","last_name":"","phone":"","beta_contact":true,)"
            R"("message":""})");
  EXPECT_EQ(write(RecipeForCreate{.client_id = 2, .title = "T", .recipe_type = RecipeType::snack}),
            R"({"client_id":2,"title":"T","recipe_type":"snack","finished_grams":null,)"
            R"("default_locked":null,"default_step_size":null,"default_min_grams":null,)"
            R"("default_max_grams":null})");
  // Written text carries no type name, so two records with the same single key write identically.
  EXPECT_EQ(write(InvitationForCreate{"x@y"}), write(PasswordResetRequest{"x@y"}));
}

TEST(Writing, NestedRecordsAndLists) {
  // A whole float is written with a trailing .0, and an empty list as [].
  DivisionForCreate division{.divisions = {.meals = {{"Breakfast", 30.0f}}, .snacks = {}}};
  EXPECT_EQ(write(division),
            R"({"divisions":{"meals":[{"name":"Breakfast","percentage":30.0}],"snacks":[]}})");

  DeltaForCreate delta{
      .recipe_id = 12,
      .operations = {
          {.operation_type = OperationType::UpdateFoodAmt, .food_id = 11, .amount = 12.5f},
          {.operation_type = OperationType::RemoveFood, .food_id = 4}}};
  // Each operation in the list repeats every key, nulls included, in field order.
  EXPECT_EQ(write(delta),
            R"({"recipe_id":12,"operations":[)"
            R"({"operation_type":"UpdateFoodAmt","food_id":11,"amount":12.5,"locked":null,)"
            R"("step_size":null,"min_grams":null,"max_grams":null},)"
            R"({"operation_type":"RemoveFood","food_id":4,"amount":null,"locked":null,)"
            R"("step_size":null,"min_grams":null,"max_grams":null}]})");

  EXPECT_EQ(write(std::vector<Client>{}), "[]");
  EXPECT_EQ(write(std::vector<Client>{{1, "a"}, {2, "b"}}),
            R"([{"id":1,"title":"a"},{"id":2,"title":"b"}])");

  // The diet inside an autobalance request carries all thirteen fields, the date as text.
  std::string request = write(samples::autobalance_request());
  EXPECT_TRUE(request.starts_with(
      R"({"diet":{"id":1,"client_id":2,"user_id":3,"division_id":4,)"
      R"("created_at":"2025-01-05T15:07:00.250Z","active":true,"target_ratio":3.5,)"))
      << request;
  EXPECT_NE(request.find(R"("recipe_foods":[{"id":100,"recipe_id":12,"food_id":11,"amount":12.5,)"),
            std::string::npos)
      << request;
}

// Floats are written in the shortest form that reads back as the same float: 1.0f/3 gives
// 0.33333334, not the longer digits of the double.
TEST(Writing, Decimals) {
  const float inf = std::numeric_limits<float>::infinity();
  struct {
    float value;
    const char* text;
  } cases[] = {
      {30.0f, "30.0"},
      {0.5f, "0.5"},
      {0.1f, "0.1"},
      {-2.0f, "-2.0"},
      {0.0f, "0.0"},
      {-0.0f, "-0.0"},
      {20.1f, "20.1"},
      {1.0f / 3, "0.33333334"},
      {16777216.0f, "16777216.0"},
      {1e20f, "1e+20"},
      {1e-7f, "1e-07"},
      {inf, "null"},
      {-inf, "null"},
      {std::nanf(""), "null"},
  };
  for (const auto& c : cases) {
    std::string text = write(WeightChange{.old_grams = c.value});
    // The other fields stay at their defaults: the integer ids are written as 0 and the float
    // new_grams as 0.0.
    std::string expected = std::string(R"({"recipe_food_id":0,"food_id":0,"old_grams":)") + c.text +
                           R"(,"new_grams":0.0})";
    EXPECT_EQ(text, expected) << c.text;
    // Only finite values are read back; the infinities and NaN are written as null.
    if (std::isfinite(c.value)) {
      auto back = read<WeightChange>(text);
      ASSERT_TRUE(back) << text;
      // This check is separate because -0.0 == 0.0 holds, so the equality below cannot tell the
      // two zeros apart.
      EXPECT_EQ(std::signbit(back->old_grams), std::signbit(c.value));
      EXPECT_EQ(back->old_grams, c.value) << text;
    }
  }
  // 64-bit where the record says so.
  EXPECT_NE(
      write(AutobalanceResponse{.success = true, .final_ratio = 0.1}).find(R"("final_ratio":0.1,)"),
      std::string::npos);
  // A whole double is also written with .0.
  EXPECT_NE(
      write(AutobalanceResponse{.success = true, .final_ratio = 3.0}).find(R"("final_ratio":3.0,)"),
      std::string::npos);
}

TEST(Writing, TextsAreValidJson) {
  struct {
    std::string title;
    const char* json;
  } cases[] = {
      {"plain", R"("plain")"},
      {"quote \" backslash \\", R"("quote \" backslash \\")"},
      {"line\nbreak\ttab\x01", R"("line\nbreak\ttab\u0001")"},
      {"caf\xc3\xa9 \xe2\x80\xa2 \xf0\x9f\x8d\xbd",
       "\"caf\xc3\xa9 \xe2\x80\xa2 \xf0\x9f\x8d\xbd\""},
      // Bytes that are not UTF-8 (never from the service, but possible from elsewhere).
      {"bad \xff end \xc3", "\"bad \xef\xbf\xbd end \xef\xbf\xbd\""},
      {"surrogate \xed\xa0\x80", "\"surrogate \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
  };
  for (const auto& c : cases) {
    std::string text = write(ClientForCreate{c.title});
    EXPECT_EQ(text, std::string(R"({"title":)") + c.json + "}") << c.title;
    // Every output, including one with replaced bytes, must parse again as a record.
    EXPECT_TRUE(read<ClientForCreate>(text)) << text;
  }
}

TEST(Writing, FoodKeepsDataAndNullsAbsentValues) {
  // Optional keys missing from the input are read as absent and written back as null.
  auto food = read<Food>(
      R"({"id":1,"food_type":"Generic","source":"Foundation","title":"t",)"
      R"("data":{"z":{"deep":[1,-2,0.25,"s",null,false]},"a":1e2},)"
      R"("category":"Other","subcategory":"Meat","carbs":1,"protein":1,"fat":1,"fiber":1,)"
      R"("water":1,"kcal":1,"last_updated":"2025-01-05T15:07:00+01:00","trust_level":"UserCreated"})");
  ASSERT_TRUE(food) << food.error().message;
  EXPECT_FALSE(food->keto_ratio);
  std::string text = write(*food);
  // Free-form data keeps its key order, z before a, and 1e2 is rewritten as 100.0.
  EXPECT_NE(text.find(R"("data":{"z":{"deep":[1,-2,0.25,"s",null,false]},"a":100.0})"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("keto_ratio":null,"calcium_mg":null)"), std::string::npos) << text;
  // The offset is normalised: 15:07 at +01:00 is written as 14:07Z.
  EXPECT_NE(text.find(R"("last_updated":"2025-01-05T14:07:00Z")"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("description":null,"data":)"), std::string::npos) << text;

  // Clearing data makes it absent, which is written as null rather than as an empty object.
  food->data.reset();
  EXPECT_NE(write(*food).find(R"("data":null,)"), std::string::npos);
}

}  // namespace
}  // namespace records
