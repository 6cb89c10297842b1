// The optimiser against the CBC reference, which shares none of its code: on small recipes
// the optimiser's proven optimum must be the reference's certified optimum, infeasible
// recipes must be infeasible for both, and the reference's own bound must never exceed an
// answer the optimiser found.

#include <gtest/gtest.h>

#include <random>

#include "server/autobalance/problem.hpp"
#include "server/autobalance/reference/exact_reference.hpp"
#include "server/autobalance/tests/foods.hpp"

namespace autobalance {
namespace {

using testing::random_recipe;
using testing::Shape;

TEST(AutobalanceReference, CertifiesTheOptimiserOnSmallRecipes) {
  std::mt19937 rng(77);
  Options o;
  o.time_budget = o.hard_limit = std::chrono::seconds(5);
  o.wall_limit = o.hard_wall_limit = std::chrono::seconds(60);
  int certified = 0, infeasible = 0;
  for (int trial = 0; trial < 12; ++trial) {
    SCOPED_TRACE(trial);
    const Problem p = random_recipe(rng, trial % 2 ? Shape{6, 8, 3, 10} : Shape{2, 5, 8, 21});
    const Solution ours = solve(p, o);
    // Without a starting point: the reference finds the optimum on its own.
    reference::Settings settings;
    settings.seconds = 20;
    const reference::Result alone = reference::solve(p, settings);
    if (!ours.success()) {
      EXPECT_EQ(alone.kind, reference::Result::Kind::infeasible) << ours.error;
      ++infeasible;
      continue;
    }
    ASSERT_EQ(ours.status, Status::optimal);
    ASSERT_TRUE(reference::feasible(p, ours.grams));
    const double f = reference::objective(p, ours.grams);
    EXPECT_NEAR(f, ours.objective, 1e-12 + 1e-9 * f);
    ASSERT_EQ(alone.kind, reference::Result::Kind::optimal);
    EXPECT_NEAR(alone.objective, f, 1e-9 * f + 1e-15);
    EXPECT_LE(alone.lower_bound, f * (1 + 1e-9));
    // Started from the optimiser's answer: its bound must meet that answer.
    settings.start = ours.grams;
    const reference::Result started = reference::solve(p, settings);
    ASSERT_EQ(started.kind, reference::Result::Kind::optimal);
    EXPECT_GE(started.lower_bound, f * (1 - 2e-9));
    ++certified;
  }
  EXPECT_GT(certified, 5);
  EXPECT_GT(infeasible, 0);
}

}  // namespace
}  // namespace autobalance
