/*
 * Turns a Problem into a Model over whole step counts of the unlocked rows, with locked rows
 * folded into constant offsets. objective scores a point as weighted squared relative deviations
 * plus a small pull toward the old amounts. in_band tests the linear ratio band in doubles, and
 * grams_of maps steps back to grams per row. panel_ratio and check_answer recheck a finished
 * answer directly from the Problem in the panel's 32-bit arithmetic, independently of the model.
 */
#include "server/autobalance/model.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "records/ratio.hpp"

namespace autobalance {

double lower_grams(const Row& row) {
  // An absent or negative minimum becomes 0, so no amount is allowed below zero.
  return std::max(0.0, row.min_grams.value_or(0.0));
}

double upper_grams(const Problem& problem, const Row& row) {
  if (row.max_grams) return *row.max_grams;
  // The amount at which this food alone gives twice the target of a nutrient it carries.
  double cap = std::numeric_limits<double>::infinity();
  for (int j = 0; j < nutrient_count; ++j) {
    if (row.per_gram[j] > 0 && problem.targets[j] > 0)
      cap = std::min(cap, 2.0 * problem.targets[j] / row.per_gram[j]);
  }
  // The cap never lowers the limit below the current amount or the minimum. A food with no graded
  // nutrient keeps an infinite cap, so its limit is just the larger of those two. Example: a
  // protein target of 60 g and 0.2 g protein per gram give a cap of 600 g.
  double hi = std::max(row.amount, lower_grams(row));
  if (std::isfinite(cap)) hi = std::max(hi, cap);
  return hi;
}

Model build_model(const Problem& problem, const Options& options) {
  Model m;
  m.problem = &problem;
  const double r = problem.target_ratio;
  // Example: r 4 and tolerance 0.1 give a search band from 4.00004 to 4.1.
  m.ratio_low = r * (1.0 + ratio_margin);
  m.ratio_high = r + options.ratio_tolerance;

  // Locked rows add fixed nutrient totals and get no variable.
  Eigen::VectorXd locked = Eigen::VectorXd::Zero(nutrient_count);
  for (int i = 0; i < static_cast<int>(problem.rows.size()); ++i) {
    const Row& row = problem.rows[i];
    if (row.locked) {
      for (int j = 0; j < nutrient_count; ++j) locked(j) += row.amount * row.per_gram[j];
      continue;
    }
    m.row.push_back(i);
    m.step.push_back(row.step);
    // Bounds are rounded inward to whole steps, and the 1e-9 nudges stop a bound that is already
    // whole, up to float error, from losing a step. Example: min 25 g with a 10 g step gives lo 3,
    // and max 95 g gives hi 9.
    m.lo.push_back(static_cast<std::int64_t>(std::ceil(lower_grams(row) / row.step - 1e-9)));
    m.hi.push_back(
        static_cast<std::int64_t>(std::floor(upper_grams(problem, row) / row.step + 1e-9)));
    // start may be fractional when the current amount is off the step grid; the tie-break term
    // measures distance from it.
    m.start.push_back(row.amount / row.step);
  }

  const int n = m.size();
  m.weight = Eigen::VectorXd::Zero(nutrient_count);
  m.dev = Eigen::MatrixXd::Zero(nutrient_count, n);
  m.dev0 = Eigen::VectorXd::Zero(nutrient_count);
  for (int j = 0; j < nutrient_count; ++j) {
    const double g = problem.targets[j];
    // A target that is not positive leaves weight, offset and slope at zero, so that nutrient
    // drops out of the objective.
    if (g <= 0) continue;
    m.weight(j) = options.weights[j];
    // With k steps, nutrient j deviates by dev0(j) + dev.row(j)·k relative to its target. Example:
    // target 100 g, 40 g from locked rows and 5 g per step give dev0 −0.6 and a slope of 0.05 per
    // step.
    m.dev0(j) = (locked(j) - g) / g;
    for (int v = 0; v < n; ++v) m.dev(j, v) = problem.rows[m.row[v]].per_gram[j] * m.step[v] / g;
  }
  m.tie.resize(n);
  m.fat.resize(n);
  m.net.resize(n);
  for (int v = 0; v < n; ++v) {
    const Row& row = problem.rows[m.row[v]];
    // sigma is at least 10 g and at least the step, so the tie weight stays finite for a zero
    // amount and never exceeds tie_break. Example: amount 200 g and step 10 g give
    // tie_break·(1/20)², which is tie_break/400.
    const double sigma = std::max({row.amount, 10.0, row.step});
    m.tie(v) = options.tie_break * (row.step / sigma) * (row.step / sigma);
    m.fat(v) = row.per_gram[fat] * row.step;
    // Net is protein plus carbohydrate minus fiber per step; it is the divisor the ratio band
    // works against.
    m.net(v) = (row.per_gram[protein] + row.per_gram[carbs] - row.per_gram[fiber]) * row.step;
  }
  m.fat0 = locked(fat);
  m.net0 = locked(protein) + locked(carbs) - locked(fiber);
  return m;
}

double objective(const Model& m, const Eigen::VectorXd& k) {
  const Eigen::VectorXd d = m.dev0 + m.dev * k;
  double f = 0;
  // Nutrients with zero weight add nothing, so ungraded targets have no influence.
  for (int j = 0; j < nutrient_count; ++j) f += m.weight(j) * d(j) * d(j);
  for (int v = 0; v < m.size(); ++v) {
    const double e = k(v) - m.start[v];
    f += m.tie(v) * e * e;
  }
  return f;
}

// Whole steps are converted to doubles and scored with the same formula.
double objective(const Model& m, std::span<const std::int64_t> k) {
  Eigen::VectorXd x(m.size());
  for (int v = 0; v < m.size(); ++v) x(v) = static_cast<double>(k[v]);
  return objective(m, x);
}

bool in_band(const Model& m, std::span<const std::int64_t> k) {
  double f = m.fat0, n = m.net0;
  for (int v = 0; v < m.size(); ++v) {
    f += m.fat(v) * static_cast<double>(k[v]);
    n += m.net(v) * static_cast<double>(k[v]);
  }
  // The band is tested as fat − r·net with no division. That is valid only because net must be at
  // least min_net_grams and so is positive.
  return n >= min_net_grams && f - m.ratio_low * n >= 0 && f - m.ratio_high * n <= 0;
}

std::vector<double> grams_of(const Model& m, std::span<const std::int64_t> k) {
  std::vector<double> grams;
  grams.reserve(m.problem->rows.size());
  // Every row starts at its current amount, so locked rows keep theirs. Unlocked rows are then
  // overwritten with step count times step size.
  for (const Row& row : m.problem->rows) grams.push_back(row.amount);
  for (int v = 0; v < m.size(); ++v) grams[m.row[v]] = static_cast<double>(k[v]) * m.step[v];
  return grams;
}

double panel_ratio(const Problem& problem, std::span<const double> grams) {
  // Mirrors the panel: 32-bit values, each product rounded before it is added.
  float carbs_t = 0, protein_t = 0, fat_t = 0, fiber_t = 0;
  for (std::size_t i = 0; i < problem.rows.size(); ++i) {
    const auto& pg = problem.rows[i].per_gram;
    const auto amount = static_cast<float>(grams[i]);
    // The volatile stores stop the compiler from fusing the multiply into the add or keeping extra
    // precision.
    volatile float c = amount * static_cast<float>(pg[carbs]);
    volatile float p = amount * static_cast<float>(pg[protein]);
    volatile float f = amount * static_cast<float>(pg[fat]);
    volatile float fi = amount * static_cast<float>(pg[fiber]);
    carbs_t += c;
    protein_t += p;
    fat_t += f;
    fiber_t += fi;
  }
  // The application's own rule: net carbs first, 0 without a positive divisor.
  return static_cast<double>(records::ketogenic_ratio(fat_t, protein_t, carbs_t, fiber_t));
}

std::string check_answer(const Problem& problem, const Options& options,
                         std::span<const double> grams) {
  if (grams.size() != problem.rows.size()) return "answer has the wrong number of rows";
  // The texts are built only on failure: the search checks every answer it keeps.
  auto at = [](std::size_t i, const char* what) {
    return "row " + std::to_string(i) + ": " + what;
  };
  for (std::size_t i = 0; i < grams.size(); ++i) {
    const Row& row = problem.rows[i];
    const double x = grams[i];
    if (!std::isfinite(x) || x < 0) return at(i, "amount negative or not finite");
    if (row.locked) {
      // Locked amounts are compared after conversion to float, so a difference below float
      // precision does not count as a move.
      if (static_cast<float>(x) != static_cast<float>(row.amount)) return at(i, "locked row moved");
      continue;
    }
    const double k = x / row.step;
    // The tolerance grows with the count. Example: at 5000 steps an amount may lie up to 0.005
    // steps from a whole number.
    if (std::abs(k - std::round(k)) > 1e-6 * std::max(1.0, std::abs(k)))
      return at(i, "not a multiple of the step");
    // The slack is 1e-6 g for amounts up to 1 g, and 1e-6 of the amount above that.
    const double slack = 1e-6 * std::max(1.0, x);
    if (row.min_grams && x < *row.min_grams - slack) return at(i, "below its minimum");
    if (row.max_grams && x > *row.max_grams + slack) return at(i, "above its maximum");
  }
  const double ratio = panel_ratio(problem, grams);
  // The negated ≥ also rejects a NaN ratio. Comparing in float accepts a ratio that equals the
  // target once both are rounded to 32 bits.
  if (!(static_cast<float>(ratio) >= static_cast<float>(problem.target_ratio)))
    return "ratio " + std::to_string(ratio) + " below the target";
  // The upper edge is checked in double, with an absolute allowance of 1e-6.
  if (ratio > problem.target_ratio + options.ratio_tolerance + 1e-6)
    return "ratio " + std::to_string(ratio) + " above the band";
  // An empty text means every check passed.
  return {};
}

}  // namespace autobalance
