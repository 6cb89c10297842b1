/*
 * Checks the adapter between the wire records and the optimiser. A request that is read back from
 * its wire form is turned into an Answer. The Answer's response lists only the rows whose grams
 * moved, and its final ratio is exactly the one computed from the recipe once those moves are
 * applied. Bad input is kept apart from a recipe that simply has no answer: bad input sets
 * bad_input with a message, while a recipe with no answer gives an unsuccessful response with a
 * reason.
 */
#include <gtest/gtest.h>

#include "records/codec.hpp"
#include "records/ratio.hpp"
#include "server/autobalance/records_adapter.hpp"
#include "server/autobalance/tests/foods.hpp"

namespace autobalance {
namespace {

using testing::join;

// A lunch with a 3:1 target ratio and a water target of zero, so the water row is not graded and
// is not expected among the changes.
records::AutobalanceRequest lunch() {
  records::AutobalanceRequest req;
  req.diet.target_ratio = 3;
  req.diet.kcal = 700;
  req.diet.protein = 25;
  req.diet.carbs = 8;
  req.diet.fat = 70;
  req.diet.fiber = 5;
  req.diet.water = 0;
  req.recipe_foods = {join(1, "Salmon", 100, false, 5), join(2, "Broccoli", 80, true, 1),
                      join(3, "Butter", 10, false, 1), join(4, "Water", 200, false, 10),
                      join(5, "Heavy cream", 20, false, 0.5f)};
  return req;
}

TEST(AutobalanceRecords, AnswerListsOnlyMovedRowsAndThePanelRatio) {
  // Through the wire form, as the service receives it.
  const auto req = records::read<records::AutobalanceRequest>(records::write(lunch()));
  ASSERT_TRUE(req.has_value()) << req.error().message;
  const Answer a = autobalance(*req);
  ASSERT_FALSE(a.bad_input) << a.error;
  const records::AutobalanceResponse& r = a.response;
  ASSERT_TRUE(r.success) << r.error.value_or("");
  ASSERT_TRUE(r.changes.has_value());
  ASSERT_FALSE(r.changes->empty());

  // Starts from the request's amounts and overwrites those the changes name, which gives the
  // recipe as it will stand after the changes are applied.
  std::vector<float> amounts;
  for (const auto& f : req->recipe_foods) amounts.push_back(f.amount);
  for (const records::WeightChange& c : *r.changes) {
    const auto it = std::find_if(req->recipe_foods.begin(), req->recipe_foods.end(),
                                 [&](const auto& f) { return f.id == c.recipe_food_id; });
    // Each change must name a row that exists and is unlocked, and its old grams must be that
    // row's current amount.
    ASSERT_NE(it, req->recipe_foods.end());
    EXPECT_EQ(c.food_id, it->food_id);
    EXPECT_EQ(c.old_grams, it->amount);
    EXPECT_NE(c.new_grams, c.old_grams) << "unchanged rows are not listed";
    EXPECT_FALSE(it->locked);
    amounts[it - req->recipe_foods.begin()] = c.new_grams;
  }
  // Water is not graded in this diet, so its row is not listed.
  for (const auto& c : *r.changes) EXPECT_NE(c.recipe_food_id, 4);

  float fat_t = 0, protein_t = 0, carbs_t = 0, fiber_t = 0;
  for (std::size_t i = 0; i < amounts.size(); ++i) {
    const auto& f = req->recipe_foods[i];
    fat_t += amounts[i] * f.fat;
    protein_t += amounts[i] * f.protein;
    carbs_t += amounts[i] * f.carbs;
    fiber_t += amounts[i] * f.fiber;
  }
  const float ratio = records::ketogenic_ratio(fat_t, protein_t, carbs_t, fiber_t);
  ASSERT_TRUE(r.final_ratio.has_value());
  // Exactly what the panel will show after the changes are applied, not merely close.
  EXPECT_EQ(static_cast<float>(*r.final_ratio), ratio);
  // Together with the float comparison above, this requires final_ratio to be that float ratio
  // widened to double, not a separately computed double.
  EXPECT_EQ(*r.final_ratio, static_cast<double>(ratio));
  EXPECT_GE(ratio, req->diet.target_ratio);
  EXPECT_TRUE(r.iterations.has_value());
}

TEST(AutobalanceRecords, FailuresCarryAReasonAndBadInputIsMarked) {
  // With every row locked the input is still valid, so bad_input stays false, but the response
  // fails with a reason that mentions locking, lists no changes, and still reports a ratio.
  auto all_locked = lunch();
  for (auto& f : all_locked.recipe_foods) f.locked = true;
  const Answer locked = autobalance(all_locked);
  EXPECT_FALSE(locked.bad_input);
  EXPECT_FALSE(locked.response.success);
  EXPECT_FALSE(locked.response.changes.has_value());
  EXPECT_NE(locked.response.error.value_or("").find("locked"), std::string::npos);
  EXPECT_TRUE(locked.response.final_ratio.has_value());

  // A zero step on the Butter row counts as bad input, and the message must name that food.
  auto zero_step = lunch();
  zero_step.recipe_foods[2].step_size = 0;
  const Answer bad = autobalance(zero_step);
  EXPECT_TRUE(bad.bad_input);
  EXPECT_NE(bad.error.find("Butter"), std::string::npos) << bad.error;
}

}  // namespace
}  // namespace autobalance
