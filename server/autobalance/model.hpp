#pragma once
// The integer model behind an autobalance request: one integer per unlocked row (its amount
// in steps), the relative deviations as linear functions of those integers, the ratio band as
// linear constraints, and the objective. Built once per request and shared by the continuous
// relaxation, the local search, the branch and bound and the brute-force reference.

#include <Eigen/Dense>
#include <cstdint>
#include <span>
#include <vector>

#include "server/autobalance/problem.hpp"

namespace autobalance {

// The smallest net carbohydrate + protein a recipe may have; below it there is no ratio.
inline constexpr double min_net_grams = 0.001;
// The search's lower ratio edge is r·(1 + this), so 32-bit rounding cannot pull it below r.
inline constexpr double ratio_margin = 1e-5;

struct Model {
  const Problem* problem = nullptr;
  std::vector<int> row;              // variable → row index
  std::vector<double> step;          // grams per unit of the variable
  std::vector<std::int64_t> lo, hi;  // bounds in steps
  std::vector<double> start;         // the old amount in steps (not necessarily whole)
  Eigen::MatrixXd dev;               // 6 × vars: change of each relative deviation per step
  Eigen::VectorXd dev0;              // relative deviations with every variable at 0
  Eigen::VectorXd weight;            // per nutrient (0 for an ungraded target)
  Eigen::VectorXd tie;               // per variable: λ (step / σ)²
  // Linear band in steps: fat − r'·net ≥ 0, fat − (r + τ)·net ≤ 0, net ≥ min_net_grams.
  Eigen::VectorXd fat, net;   // grams per step
  double fat0 = 0, net0 = 0;  // grams from the locked rows
  double ratio_low = 0, ratio_high = 0;

  int size() const { return static_cast<int>(row.size()); }
};

Model build_model(const Problem& problem, const Options& options);

// Upper limit of an unlocked row in grams (its maximum, or the implicit cap).
double upper_grams(const Problem& problem, const Row& row);
double lower_grams(const Row& row);

// Objective at a point in steps (whole or not).
double objective(const Model& model, const Eigen::VectorXd& k);
double objective(const Model& model, std::span<const std::int64_t> k);

// The ratio band in double precision, for whole steps.
bool in_band(const Model& model, std::span<const std::int64_t> k);

// Grams of every row (request order) for whole steps of the variables.
std::vector<double> grams_of(const Model& model, std::span<const std::int64_t> k);

// The macro panel's ratio, in its 32-bit arithmetic, rows summed in request order.
double panel_ratio(const Problem& problem, std::span<const double> grams);

// Everything an answer must satisfy, checked on the answer itself: locked rows unchanged,
// unlocked rows on their grid within their limits, panel ratio ≥ target, ratio ≤ target + τ.
// Returns an empty text when the answer holds, else what is wrong.
std::string check_answer(const Problem& problem, const Options& options,
                         std::span<const double> grams);

}  // namespace autobalance
