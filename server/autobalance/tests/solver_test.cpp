#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <thread>

#include "server/autobalance/budget.hpp"
#include "server/autobalance/model.hpp"
#include "server/autobalance/problem.hpp"
#include "server/autobalance/search.hpp"
#include "server/autobalance/tests/foods.hpp"

namespace autobalance {
namespace {

using testing::foods;
using testing::random_recipe;
using testing::row;
using testing::Shape;
using testing::totals;

// Recomputed here, independently of the optimiser's own check, so that a fault in that check
// cannot hide a fault in the answers.
void expect_valid(const Problem& p, const Options& o, const Solution& s) {
  ASSERT_TRUE(s.success()) << s.error;
  ASSERT_EQ(s.grams.size(), p.rows.size());
  float fat_t = 0, protein_t = 0, carbs_t = 0, fiber_t = 0;
  for (std::size_t i = 0; i < p.rows.size(); ++i) {
    const Row& r = p.rows[i];
    const double x = s.grams[i];
    if (r.locked) {
      EXPECT_EQ(x, r.amount) << "locked row " << i << " moved";
    } else {
      EXPECT_GE(x, 0) << i;
      const double k = x / r.step;
      EXPECT_NEAR(k, std::round(k), 1e-6 * std::max(1.0, k)) << "row " << i << " off its step";
      if (r.min_grams) {
        EXPECT_GE(x, *r.min_grams - 1e-9) << i;
      }
      if (r.max_grams) {
        EXPECT_LE(x, *r.max_grams + 1e-9) << i;
      }
    }
    const auto a = static_cast<float>(x);
    fat_t += a * static_cast<float>(r.per_gram[fat]);
    protein_t += a * static_cast<float>(r.per_gram[protein]);
    carbs_t += a * static_cast<float>(r.per_gram[carbs]);
    fiber_t += a * static_cast<float>(r.per_gram[fiber]);
  }
  const float net = protein_t + (carbs_t - fiber_t);
  ASSERT_GT(net, 0.0f);
  const float ratio = fat_t / net;
  EXPECT_GE(ratio, static_cast<float>(p.target_ratio)) << "panel would not read Target met";
  EXPECT_LE(ratio, p.target_ratio + o.ratio_tolerance + 1e-6);
  EXPECT_NEAR(s.ratio, ratio, 1e-6 * ratio);
}

// Few rows with wide ranges, and more rows than nutrients with narrow ones: there the
// objective is flat but for the tie-break in some directions, which is where the search's
// bounds go beyond the relaxation and a wrong bound would prune the optimum away.
class MatchesBruteForce : public ::testing::TestWithParam<Shape> {};

INSTANTIATE_TEST_SUITE_P(Autobalance, MatchesBruteForce,
                         ::testing::Values(Shape{2, 5, 8, 21}, Shape{7, 9, 2, 4}),
                         [](const auto& info) {
                           return "rows_" + std::to_string(info.param.min_rows) + "_to_" +
                                  std::to_string(info.param.max_rows);
                         });

TEST_P(MatchesBruteForce, OnRandomRecipes) {
  std::mt19937 rng(2024);
  Options o;
  // The answer must be the proven optimum here.
  o.time_budget = std::chrono::seconds(5);
  o.wall_limit = o.hard_wall_limit = std::chrono::seconds(60);
  int feasible = 0, infeasible = 0;
  for (int trial = 0; trial < 60; ++trial) {
    const Problem p = random_recipe(rng, GetParam());
    const Model m = build_model(p, o);
    const auto reference = brute_force(m, o, 200'000);
    if (!reference) continue;
    const Solution s = solve(p, o);
    SCOPED_TRACE(trial);
    if (!reference->best) {
      ++infeasible;
      EXPECT_EQ(s.status, Status::infeasible);
      EXPECT_FALSE(s.error.empty());
      continue;
    }
    ++feasible;
    ASSERT_EQ(s.status, Status::optimal) << s.error;
    expect_valid(p, o, s);
    EXPECT_NEAR(s.objective, reference->objective, 1e-9 * reference->objective + 1e-15);
  }
  EXPECT_GT(feasible, 20);
  EXPECT_GT(infeasible, 0);
}

Problem breakfast() {
  Problem p;
  p.rows = {row("Egg", 100), row("Butter", 20), row("Heavy cream", 30, 5), row("Spinach", 40),
            row("Water", 150)};
  p.rows[0].recipe_food_id = 11;
  return p;
}

TEST(Autobalance, BalancedRecipeIsLeftAsItIs) {
  Problem p = breakfast();
  p.targets = totals(p.rows);
  p.targets[water] = 0;  // not graded: the water row is held only by the tie-break
  const auto t = p.targets;
  p.target_ratio = std::floor(100 * t[fat] / (t[protein] + t[carbs] - t[fiber])) / 100;
  const Solution s = solve(p);
  expect_valid(p, {}, s);
  for (std::size_t i = 0; i < p.rows.size(); ++i) EXPECT_EQ(s.grams[i], p.rows[i].amount) << i;
}

TEST(Autobalance, MealReachesRatioAndTargets) {
  // The targets are those of a balanced version of the breakfast the current amounts miss.
  Problem p = breakfast();
  p.rows.push_back(row("Avocado", 50, 1, true));
  p.rows[1].max_grams = 60;
  p.rows[2].min_grams = 10;
  std::vector<Row> balanced = p.rows;
  for (auto [i, grams] : {std::pair{0, 120.0}, {1, 45.0}, {2, 40.0}, {3, 30.0}})
    balanced[i].amount = grams;
  p.targets = totals(balanced);
  p.targets[water] = 0;
  const auto t = p.targets;
  p.target_ratio = std::floor(100 * t[fat] / (t[protein] + t[carbs] - t[fiber])) / 100;
  const Solution s = solve(p);
  expect_valid(p, {}, s);
  EXPECT_EQ(s.grams[4], 150) << "water carries nothing graded here, so it stays";
  Nutrients got{};
  for (std::size_t i = 0; i < p.rows.size(); ++i)
    for (int j = 0; j < nutrient_count; ++j) got[j] += s.grams[i] * p.rows[i].per_gram[j];
  for (int j : {kcal, protein, carbs, fat, fiber})
    EXPECT_LE(std::abs(got[j] - t[j]) / t[j], 0.005) << "nutrient " << j;
}

TEST(Autobalance, TinyBudgetStillAnswersWithAValidRecipe) {
  std::mt19937 rng(5);
  Problem p;
  for (int i = 0; i < 30; ++i) {
    const auto& food = foods()[i % (foods().size() - 1)];
    p.rows.push_back(row(food.title, 5 + i % 7 * 10, i % 3 ? 1 : 0.5, i % 5 == 0));
  }
  p.targets = {900, 30, 15, 95, 8, 300};
  p.target_ratio = 3;
  Options o;
  o.time_budget = std::chrono::microseconds(0);
  const Solution s = solve(p, o);
  expect_valid(p, o, s);
  EXPECT_EQ(s.status, Status::unproven);
}

// Threads that only burn CPU, so the search competes for the cores as it does on a busy
// service.
class BusyThreads {
 public:
  explicit BusyThreads(unsigned count) {
    for (unsigned i = 0; i < count; ++i)
      threads_.emplace_back([this] {
        while (!stop_.load(std::memory_order_relaxed)) {
        }
      });
  }
  ~BusyThreads() { stop_ = true; }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::jthread> threads_;
};

// A recipe the search needs many nodes to prove (found among the random ones by its node
// count), so the budget matters.
Problem hard_recipe() {
  std::mt19937 rng(5);
  return random_recipe(rng, {10, 10, 10, 40});
}

TEST(Autobalance, LoadDoesNotChangeTheAnswer) {
  // The budget is the search's own CPU time: with many threads competing for the cores the
  // search stretches over a much longer wall time but ends where it ends alone. The budget is
  // set to three times what the search needs alone, far below the wall time it takes under
  // this load, so a wall-clock budget would cut it short.
  const Problem p = hard_recipe();
  Options o;
  o.time_budget = o.hard_limit = std::chrono::seconds(30);
  o.wall_limit = o.hard_wall_limit = std::chrono::seconds(600);
  const auto before = Budget::thread_cpu_time();
  const Solution alone = solve(p, o);
  const auto needed = Budget::thread_cpu_time() - before;
  ASSERT_EQ(alone.status, Status::optimal) << alone.error;
  ASSERT_GT(alone.iterations, 200u) << "too easy to show anything";

  o.time_budget = o.hard_limit = std::chrono::duration_cast<std::chrono::microseconds>(3 * needed) +
                                 std::chrono::milliseconds(1);
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  BusyThreads load(6 * cores);
  const Solution loaded = solve(p, o);
  EXPECT_EQ(loaded.status, Status::optimal);
  EXPECT_EQ(loaded.grams, alone.grams);
  EXPECT_EQ(loaded.objective, alone.objective);
}

TEST(Autobalance, StarvedSearchStillAnswersAtTheWallLimit) {
  // Far more CPU budget than the wall limit allows a starved thread to use: the wall limit
  // ends the search, with a valid answer.
  const Problem p = hard_recipe();
  Options o;
  o.time_budget = o.hard_limit = std::chrono::seconds(60);
  o.wall_limit = std::chrono::milliseconds(2);
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  BusyThreads load(6 * cores);
  const Solution s = solve(p, o);
  expect_valid(p, o, s);
  EXPECT_EQ(s.status, Status::unproven);
}

struct FailureCase {
  const char* name;
  Problem problem;
  const char* says;
  double final_ratio;  // NaN: not checked
};

TEST(Autobalance, ExplainsWhyNoAnswerExists) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Nutrients meal{500, 20, 8, 50, 3, 0};
  auto make = [&](std::vector<Row> rows, double ratio, Nutrients targets) {
    Problem p;
    p.rows = std::move(rows);
    p.targets = targets;
    p.target_ratio = ratio;
    return p;
  };
  Row capped_butter = row("Butter", 5);
  capped_butter.max_grams = 5;
  Row capped_spinach = row("Spinach", 5);
  capped_spinach.max_grams = 10;
  Row heavy_butter = row("Butter", 120);
  heavy_butter.min_grams = 100;
  Row bounded = row("Butter", 15, 10);
  bounded.min_grams = 11;
  bounded.max_grams = 19;
  // Butter alone in 50 g steps cannot land between 2.0 and 2.1 next to 100 g of egg.
  const std::vector<FailureCase> cases = {
      {"all locked", make({row("Egg", 100, 1, true), row("Butter", 20, 1, true)}, 3, meal),
       "Every food in this recipe is locked", nan},
      {"no fat to add", make({row("Egg", 100, 1, true), row("Water", 50)}, 4, meal),
       "None of the foods that may change contains fat", nan},
      {"fat capped", make({row("Chicken thigh", 200, 1, true), capped_butter}, 4, meal),
       "reach at most", (0.109 * 200 + 0.81 * 5) / (0.26 * 200 + 0.0085 * 5 + 0.0006 * 5)},
      {"too much fat", make({row("Olive oil", 50, 1, true), capped_spinach}, 1, meal),
       "more fat than", nan},
      {"minimums over calories", make({row("Egg", 100), heavy_butter}, 3, meal),
       "already give 717 kcal", nan},
      {"grid misses the band",
       make({row("Egg", 100, 1, true), row("Butter", 20, 50)}, 2, {400, 12, 1, 30, 0, 0}),
       "No combination of amounts", nan},
      {"no step between limits", make({row("Egg", 100), bounded}, 2, meal),
       "no multiple of its step", nan},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Solution s = solve(c.problem);
    EXPECT_EQ(s.status, Status::infeasible);
    EXPECT_NE(s.error.find(c.says), std::string::npos) << s.error;
    if (!std::isnan(c.final_ratio)) {
      EXPECT_NEAR(s.ratio, c.final_ratio, 1e-6 + c.final_ratio * 1e-6);
    }
  }
}

TEST(Autobalance, RejectsBadInputWithAMessage) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  auto base = [] {
    Problem p;
    p.rows = {row("Egg", 100), row("Butter", 20)};
    p.targets = {500, 20, 8, 50, 3, 100};
    p.target_ratio = 3;
    return p;
  };
  const std::vector<std::pair<const char*, std::function<void(Problem&)>>> cases = {
      {"no rows", [](Problem& p) { p.rows.clear(); }},
      {"zero ratio", [](Problem& p) { p.target_ratio = 0; }},
      {"negative kcal target", [](Problem& p) { p.targets[kcal] = -1; }},
      {"zero kcal target", [](Problem& p) { p.targets[kcal] = 0; }},
      {"negative fat target", [](Problem& p) { p.targets[fat] = -3; }},
      {"NaN protein target", [&](Problem& p) { p.targets[protein] = nan; }},
      {"infinite water target", [&](Problem& p) { p.targets[water] = inf; }},
      {"zero step", [](Problem& p) { p.rows[1].step = 0; }},
      {"negative step", [](Problem& p) { p.rows[1].step = -5; }},
      {"NaN step", [&](Problem& p) { p.rows[1].step = nan; }},
      {"min above max", [](Problem& p) { p.rows[1].min_grams = 30, p.rows[1].max_grams = 10; }},
      {"infinite max", [&](Problem& p) { p.rows[1].max_grams = inf; }},
      {"huge amount", [](Problem& p) { p.rows[0].amount = 1e12; }},
      {"negative amount", [](Problem& p) { p.rows[0].amount = -1; }},
      {"NaN per gram", [&](Problem& p) { p.rows[0].per_gram[fat] = nan; }},
      {"step far too fine", [](Problem& p) { p.rows[1].step = 1e-9; }},
      {"too many rows", [](Problem& p) { p.rows.resize(201, p.rows[1]); }},
  };
  for (const auto& [name, change] : cases) {
    SCOPED_TRACE(name);
    Problem p = base();
    change(p);
    const Solution s = solve(p);
    EXPECT_EQ(s.status, Status::bad_input);
    EXPECT_FALSE(s.error.empty());
  }
  // Limits and steps of locked rows are not read; a zero target (other than calories) only
  // leaves that nutrient ungraded.
  Problem p = base();
  p.rows[0].locked = true;
  p.rows[0].step = 0;
  p.rows[0].min_grams = 500;
  p.targets[fiber] = 0;
  p.targets[carbs] = 0;
  EXPECT_NE(solve(p).status, Status::bad_input) << solve(p).error;
}

}  // namespace
}  // namespace autobalance
