// Labels, a diet's share for a recipe type, date text, the ketogenic ratio and Client's text.

#include <gtest/gtest.h>

#include <cmath>

#include "records/tests/samples.hpp"

namespace records {
namespace {

using samples::at;

TEST(Labels, DietAndDivision) {
  Diet diet = samples::diet();
  diet.created_at = at("2025-01-05T15:07:00Z");
  // 15:07 UTC shows on a 12-hour clock as 03:07 PM, with the day and hour zero-padded.
  EXPECT_EQ(diet.label(), "Active Diet • January 05, 2025 at 03:07 PM");
  diet.active = false;
  diet.created_at = at("2025-03-09T00:05:00Z");
  // Hour 00 shows as 12 AM, and an inactive diet drops the word Active.
  EXPECT_EQ(diet.label(), "Diet • March 09, 2025 at 12:05 AM");

  auto offset = read<Diet>(R"({"id":1,"client_id":2,"user_id":3,"division_id":4,)"
                           R"("created_at":"2025-01-05T15:07:00+02:00","active":true,)"
                           R"("target_ratio":3,"water":1,"fiber":1,"protein":1,"carbs":1,)"
                           R"("kcal":1,"fat":1})");
  ASSERT_TRUE(offset) << offset.error().message;
  // 15:07 at +02:00 is 13:07 UTC, and the label shows 01:07 PM: labels use the UTC instant, not
  // the offset the text was written in.
  EXPECT_EQ(offset->label(), "Active Diet • January 05, 2025 at 01:07 PM");

  Division division = samples::division();
  division.active = true;
  division.created_at = at("2024-12-31T12:00:59Z");
  // The 59 seconds are dropped, not rounded, so 12:00:59 shows as 12:00 PM.
  EXPECT_EQ(division.label(), "Active Division • December 31, 2024 at 12:00 PM");
  division.active = false;
  EXPECT_EQ(division.label(), "Division • December 31, 2024 at 12:00 PM");
}

TEST(FormatDate, UtcEnglishTwelveHourClock) {
  struct {
    const char* instant;
    const char* text;
  } cases[] = {
      {"2025-01-05T15:07:00Z", "January 05, 2025 at 03:07 PM"},
      {"2025-01-05T00:00:00Z", "January 05, 2025 at 12:00 AM"},
      {"2025-01-05T12:00:00Z", "January 05, 2025 at 12:00 PM"},
      {"2025-01-05T11:59:59.999Z", "January 05, 2025 at 11:59 AM"},
      {"2025-09-30T23:30:00-02:00", "October 01, 2025 at 01:30 AM"},
      {"1969-07-20T20:17:40Z", "July 20, 1969 at 08:17 PM"},
  };
  // 11:59:59.999 stays 11:59 AM, 23:30 at -02:00 becomes 01:30 UTC on the next day and month, and
  // a 1969 instant before the epoch formats like any other.
  for (const auto& c : cases) EXPECT_EQ(format_date(at(c.instant)), c.text) << c.instant;
}

TEST(IntoDiet, ShareOfTheDayPerRecipeType) {
  DietDivisionJoin join = samples::diet_division_join();
  join.fat = 150.0f;
  join.division = {.meals = {{"B", 30.0f}, {"L", 40.0f}, {"D", 30.0f}},
                   .snacks = {{"S1", 10.0f}, {"S2", 10.0f}}};

  // Meals add to 30+40+30 = 100 percent, so fat 150 stays 150; snacks add to 10+10 = 20 percent,
  // so 150 × 0.2 = 30; component is not scaled.
  Diet meal = join.into_diet(RecipeType::meal);
  EXPECT_EQ(meal.fat, 150.0f);
  EXPECT_EQ(join.into_diet(RecipeType::snack).fat, 30.0f);
  EXPECT_EQ(join.into_diet(RecipeType::component).fat, 150.0f);

  // Everything but the amounts is copied unchanged.
  EXPECT_EQ(meal.id, join.id);
  EXPECT_EQ(meal.client_id, join.client_id);
  EXPECT_EQ(meal.user_id, join.user_id);
  EXPECT_EQ(meal.division_id, join.division_id);
  EXPECT_EQ(meal.created_at, join.created_at);
  EXPECT_EQ(meal.active, join.active);
  EXPECT_EQ(meal.target_ratio, join.target_ratio);

  // 32-bit arithmetic in the stated order: S / 100 first, then each amount times it.
  join.division.snacks = {{"S", 33.3f}};
  // The percentage is divided by 100 in float before any amount is multiplied, so the expected
  // values match into_diet only if it keeps that order.
  const float quotient = 33.3f / 100.0f;
  Diet snack = join.into_diet(RecipeType::snack);
  EXPECT_EQ(snack.water, join.water * quotient);
  EXPECT_EQ(snack.fiber, join.fiber * quotient);
  EXPECT_EQ(snack.protein, join.protein * quotient);
  EXPECT_EQ(snack.carbs, join.carbs * quotient);
  EXPECT_EQ(snack.kcal, join.kcal * quotient);
  EXPECT_EQ(snack.fat, join.fat * quotient);
}

TEST(IntoDiet, EmptyListGivesPlainZeroNotNegativeZero) {
  DietDivisionJoin join = samples::diet_division_join();
  join.division = {.meals = {}, .snacks = {}};
  // With nothing to sum, the share is zero, and -5 × 0 in float is -0.0; the signbit check makes
  // sure into_diet gives +0.0 instead.
  join.carbs = -5.0f;  // even a negative amount scaled by nothing is plain zero
  for (RecipeType type : {RecipeType::meal, RecipeType::snack}) {
    Diet diet = join.into_diet(type);
    for (float amount : {diet.water, diet.fiber, diet.protein, diet.carbs, diet.kcal, diet.fat}) {
      EXPECT_EQ(amount, 0.0f);
      EXPECT_FALSE(std::signbit(amount)) << spelling(type);
    }
    std::string text = write(diet);
    // The written JSON must not carry a negative zero either.
    EXPECT_EQ(text.find(":-0.0"), std::string::npos) << text;
  }
}

// 150/(30+(25−5)) = 3 and 40/10 = 4; the zero and negative divisors and the NaN carbs all take the
// 0 branch, while fat 0 gives 0 by plain division.
TEST(KetogenicRatio, FatOverNetCarbsPlusProtein) {
  struct {
    float fat, protein, carbs, fiber, ratio;
  } cases[] = {
      {150.0f, 30.0f, 25.0f, 5.0f, 3.0f}, {40.0f, 10.0f, 0.0f, 0.0f, 4.0f},
      {10.0f, 0.0f, 0.0f, 0.0f, 0.0f},  // nothing to divide by
      {10.0f, 1.0f, 2.0f, 5.0f, 0.0f},  // fiber outweighs: divisor negative
      {0.0f, 10.0f, 5.0f, 0.0f, 0.0f},    {10.0f, 1.0f, std::nanf(""), 0.0f, 0.0f},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ketogenic_ratio(c.fat, c.protein, c.carbs, c.fiber), c.ratio)
        << c.fat << " " << c.protein << " " << c.carbs << " " << c.fiber;
  }
  // Net carbs are taken first, in 32 bits.
  const float protein = 1e8f, carbs = 1.0f, fiber = 1.0f;
  EXPECT_EQ(ketogenic_ratio(1e8f, protein, carbs, fiber), 1e8f / (protein + (carbs - fiber)));
}

TEST(ClientText, DiagnosticForm) {
  EXPECT_EQ(to_string(Client{3, "Anna"}), R"(Client { id: 3, title: "Anna" })");
  // A negative id keeps its sign, and each quote and backslash in the title gains a backslash.
  EXPECT_EQ(to_string(Client{-1, R"(a "b" \c)"}), R"(Client { id: -1, title: "a \"b\" \\c" })");
  std::ostringstream out;
  out << Client{7, ""};
  EXPECT_EQ(out.str(), R"(Client { id: 7, title: "" })");
}

}  // namespace
}  // namespace records
