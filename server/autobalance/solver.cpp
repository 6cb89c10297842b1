/*
 * Checks a recipe for bad input, builds the step-count model and rules out hopeless cases with
 * cheap bounds over the model's box before running the integer search. It returns a Solution
 * either way. The steps run in a fixed order: validate, build the model, check each variable's
 * step range, then the low and high ratio bands, net carbs plus protein, and the calorie window,
 * and only then search. Each early exit reports the row amounts unchanged; bad input is the only
 * case that returns no grams.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "server/autobalance/model.hpp"
#include "server/autobalance/problem.hpp"
#include "server/autobalance/qp.hpp"
#include "server/autobalance/search.hpp"

namespace autobalance {
namespace {

// Upper limit for any amount and for a row's minimum and maximum.
constexpr double max_grams = 100'000;  // 100 kg: no recipe row is heavier
// Most grid steps allowed between one row's lowest and highest amount.
constexpr double max_steps = 1e7;
constexpr std::size_t max_rows = 200;

// Formats up to two numbers into a 256-byte buffer, and snprintf cuts off longer text. A pattern
// with one conversion ignores b.
std::string fmt(const char* pattern, double a, double b = 0) {
  char buf[256];
  std::snprintf(buf, sizeof buf, pattern, a, b);
  return buf;
}

// Untitled rows are named by their one-based position, so index 0 becomes "Row 1".
std::string name_of(const Row& row, std::size_t index) {
  return row.title.empty() ? "Row " + std::to_string(index + 1) : row.title;
}

// NaN and both infinities fail; zero passes.
bool finite_non_negative(double x) {
  return std::isfinite(x) && x >= 0;
}

// Returns the first problem found as a user-facing message, or an empty string when the input is
// usable. Only one message is ever reported.
std::string validate(const Problem& p) {
  if (p.rows.empty()) return "The recipe has no foods to balance.";
  // The dense QP grows with the cube of the rows; no recipe comes near this.
  if (p.rows.size() > max_rows) return "A recipe of more than 200 foods cannot be balanced.";
  if (!(std::isfinite(p.target_ratio) && p.target_ratio > 0))
    return "The diet's target ratio must be a positive number.";
  // Checked on its own because the loop below lets a zero target pass, and the calorie window in
  // solve needs g > 0.
  if (!(std::isfinite(p.targets[kcal]) && p.targets[kcal] > 0))
    return "The diet's calorie target must be a positive number.";
  // A zero target is not graded (as on the macro panel); a negative one is a mistake.
  for (double t : p.targets) {
    if (!finite_non_negative(t))
      return "The diet's nutrient targets must be zero or positive numbers.";
  }
  for (std::size_t i = 0; i < p.rows.size(); ++i) {
    const Row& row = p.rows[i];
    const std::string who = name_of(row, i);
    for (double v : row.per_gram) {
      if (!finite_non_negative(v))
        return who + ": its nutrient values must be zero or positive numbers.";
    }
    if (!finite_non_negative(row.amount) || row.amount > max_grams)
      return who + ": its amount must be between 0 and 100000 g.";
    // A locked row keeps its amount, so its step and limits are never checked.
    if (row.locked) continue;
    if (!(std::isfinite(row.step) && row.step > 0))
      return who + ": its step size must be a positive number.";
    for (const auto& limit : {row.min_grams, row.max_grams}) {
      if (limit && (!finite_non_negative(*limit) || *limit > max_grams))
        return who + ": its minimum and maximum must be between 0 and 100000 g.";
    }
    if (row.min_grams && row.max_grams && *row.min_grams > *row.max_grams)
      return who + ": its minimum is above its maximum.";
    // Caps the grid's width. For example, a 0–100000 g range with a 0.001 g step gives 1e8 steps
    // and is rejected.
    if ((upper_grams(p, row) - lower_grams(row)) / row.step > max_steps)
      return who + ": its step size is too small for its range of amounts.";
  }
  return {};
}

// Amounts in row order, locked rows included.
std::vector<double> current_grams(const Problem& p) {
  std::vector<double> g;
  for (const Row& row : p.rows) g.push_back(row.amount);
  return g;
}

// max over the box of Σ coef·k (+ constant), the box being the variables' step bounds.
double box_max(const Model& m, const Eigen::VectorXd& coef, double constant) {
  double s = constant;
  for (int v = 0; v < m.size(); ++v)
    s += coef(v) * static_cast<double>(coef(v) > 0 ? m.hi[v] : m.lo[v]);
  return s;
}

// Highest ratio reachable within the box (Dinkelbach's method: each step maximises
// fat − ρ·net, which the box separates per variable). Only called when net > 0 everywhere.
double highest_ratio(const Model& m) {
  // Starts at ρ = 0. Each pass picks the corner that maximises fat − ρ·net and moves ρ to that
  // corner's fat/net. It stops when ρ gains less than a relative 1e-12, when the corner's net is
  // not positive, or after 100 passes.
  double rho = 0;
  for (int it = 0; it < 100; ++it) {
    double f = m.fat0, n = m.net0;
    for (int v = 0; v < m.size(); ++v) {
      const double c = m.fat(v) - rho * m.net(v);
      const auto k = static_cast<double>(c > 0 ? m.hi[v] : m.lo[v]);
      f += m.fat(v) * k;
      n += m.net(v) * k;
    }
    if (n <= 0) return rho;
    const double next = f / n;
    if (next <= rho * (1 + 1e-12)) return next;
    rho = next;
  }
  return rho;
}

// Infeasible result carrying the current amounts. The caller supplies the ratio to show: the
// current one, or the best reachable.
Solution failure(const Problem& p, std::string error, double ratio) {
  Solution s;
  s.status = Status::infeasible;
  s.error = std::move(error);
  s.ratio = ratio;
  s.grams = current_grams(p);
  return s;
}

}  // namespace

Solution solve(const Problem& p, const Options& options) {
  // Bad input stops before any model is built.
  if (std::string error = validate(p); !error.empty()) {
    Solution s;
    s.status = Status::bad_input;
    s.error = std::move(error);
    return s;
  }
  const auto grams_now = current_grams(p);
  const double ratio_now = panel_ratio(p, grams_now);
  const Model m = build_model(p, options);
  const double r = p.target_ratio;

  if (m.size() == 0)
    return failure(p, "Every food in this recipe is locked, so there is nothing to adjust.",
                   ratio_now);
  for (int v = 0; v < m.size(); ++v) {
    // No step count fits the row's limits. For example, a 10 g step with limits of 12–18 g.
    if (m.lo[v] > m.hi[v]) {
      const Row& row = p.rows[m.row[v]];
      return failure(p,
                     name_of(row, m.row[v]) + ": no multiple of its step of " +
                         fmt("%g g lies between its minimum and maximum.", row.step),
                     ratio_now);
    }
  }

  // If fat − ratio_low·net stays negative at its box maximum, the ratio is below ratio_low at
  // every grid point.
  const Eigen::VectorXd low_band = m.fat - m.ratio_low * m.net;
  if (box_max(m, low_band, m.fat0 - m.ratio_low * m.net0) < 0) {
    bool fat_can_rise = false;
    for (int v = 0; v < m.size(); ++v) fat_can_rise |= m.fat(v) > 0;
    // The reachable maximum is reported as the ratio in both messages below.
    const double best = highest_ratio(m);
    if (!fat_can_rise)
      return failure(p,
                     fmt("None of the foods that may change contains fat, so the ratio cannot be "
                         "raised to %.2f:1.",
                         r),
                     best);
    return failure(p,
                   fmt("Even at their limits the foods reach at most %.2f:1, below the target "
                       "%.2f:1. Unlock or add a fat source, or loosen its limits.",
                       best, r),
                   best);
  }
  // Same test mirrored: ratio_high·net − fat negative everywhere means every point has too much
  // fat.
  const Eigen::VectorXd high_band = m.ratio_high * m.net - m.fat;
  if (box_max(m, high_band, m.ratio_high * m.net0 - m.fat0) < 0)
    return failure(p,
                   fmt("The locked foods and minimum amounts already bring more fat than a ratio "
                       "of %.2f:1 allows (target %.2f:1).",
                       m.ratio_high, r),
                   ratio_now);
  if (box_max(m, m.net, m.net0) < min_net_grams)
    return failure(p,
                   "The foods that may change carry no protein or net carbohydrate, so the "
                   "recipe has no ratio.",
                   ratio_now);
  {
    // The calorie row of dev times g gives kcal per step, and (dev0 + 1)·g is the fixed part. The
    // lowest total is the negated maximum of the negated function. With g = 600, the window is
    // 591–609 kcal.
    const double g = p.targets[kcal];
    const Eigen::VectorXd per_step = m.dev.row(kcal).transpose() * g;
    const double locked = (m.dev0(kcal) + 1.0) * g;
    const double lowest = -box_max(m, -per_step, -locked);
    const double highest = box_max(m, per_step, locked);
    if (lowest > g * 1.015)
      return failure(p,
                     fmt("The locked foods and minimum amounts already give %.0f kcal, more than "
                         "the target of %.0f kcal.",
                         lowest, g),
                     ratio_now);
    if (highest < g * 0.985)
      return failure(p,
                     fmt("Even at their maximum amounts the foods give only %.0f kcal of the "
                         "%.0f kcal target.",
                         highest, g),
                     ratio_now);
  }

  // Without an answer, timed_out chooses between running out of time and a proven absence of any
  // grid point in the band.
  SearchResult found = search(m, options);
  if (!found.best) {
    auto s = failure(p,
                     found.timed_out
                         ? std::string("No balanced amounts were found in time.")
                         : fmt("No combination of amounts in the foods' steps puts the ratio "
                               "between %.2f and %.2f:1.",
                               r, m.ratio_high),
                     ratio_now);
    s.iterations = found.iterations;
    return s;
  }
  Solution s;
  // The ratio is recomputed from the returned grams with panel_ratio, not taken from the model.
  s.status = found.proven ? Status::optimal : Status::unproven;
  s.grams = grams_of(m, *found.best);
  s.objective = found.objective;
  s.ratio = panel_ratio(p, s.grams);
  s.iterations = found.iterations;
  return s;
}

}  // namespace autobalance
