/*
 * Maps an autobalance request from the wire records into the optimiser's Problem, runs the solve,
 * and maps the Solution back into a response. The request's diet supplies the ratio and nutrient
 * targets, and each recipe food becomes one Row in request order. Solution grams are then read
 * back by that same row index.
 */
#include "server/autobalance/records_adapter.hpp"

namespace autobalance {
namespace {

// A diet's targets and a food's per-gram values carry the six nutrients under the same names.
template <class R>
Nutrients nutrients_of(const R& r) {
  Nutrients n{};
  n[kcal] = r.kcal;
  n[protein] = r.protein;
  n[carbs] = r.carbs;
  n[fat] = r.fat;
  n[fiber] = r.fiber;
  n[water] = r.water;
  return n;
}

}  // namespace

Problem to_problem(const records::AutobalanceRequest& request) {
  Problem p;
  const records::Diet& d = request.diet;
  p.target_ratio = d.target_ratio;
  p.targets = nutrients_of(d);
  p.rows.reserve(request.recipe_foods.size());
  for (const records::RecipeFoodJoin& f : request.recipe_foods) {
    Row r;
    r.recipe_food_id = f.id;
    r.food_id = f.food_id;
    r.title = f.title;
    r.amount = f.amount;
    r.locked = f.locked;
    r.step = f.step_size;
    // Limits are copied only when present, so an absent one keeps the Row's default.
    if (f.min_grams) r.min_grams = *f.min_grams;
    if (f.max_grams) r.max_grams = *f.max_grams;
    r.per_gram = nutrients_of(f);
    p.rows.push_back(std::move(r));
  }
  return p;
}

records::AutobalanceResponse to_response(const Problem& problem, const Solution& solution) {
  records::AutobalanceResponse out;
  out.success = solution.success();
  out.final_ratio = solution.ratio;
  out.iterations = solution.iterations;
  if (!out.success) {
    out.error = solution.error;
    return out;
  }
  // Only a successful answer gets a `changes` list, so success with no changed row yields an empty
  // list, while failure leaves it unset.
  out.changes.emplace();
  for (std::size_t i = 0; i < problem.rows.size(); ++i) {
    const Row& row = problem.rows[i];
    const auto old_grams = static_cast<float>(row.amount);
    const auto new_grams = static_cast<float>(solution.grams[i]);
    // A difference that vanishes when both amounts are narrowed to float is not listed.
    if (old_grams == new_grams) continue;
    out.changes->push_back({row.recipe_food_id, row.food_id, old_grams, new_grams});
  }
  return out;
}

Answer autobalance(const records::AutobalanceRequest& request, const Options& options) {
  const Problem problem = to_problem(request);
  const Solution solution = solve(problem, options);
  Answer a;
  // A bad request is answered here without to_response; other failures still go through it and
  // report `final_ratio` and `iterations`.
  if (solution.status == Status::bad_input) {
    a.bad_input = true;
    a.error = solution.error;
    a.response.success = false;
    a.response.error = solution.error;
    return a;
  }
  a.response = to_response(problem, solution);
  return a;
}

}  // namespace autobalance
