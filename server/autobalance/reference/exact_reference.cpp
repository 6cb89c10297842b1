#include "server/autobalance/reference/exact_reference.hpp"

#include <CbcModel.hpp>
#include <CbcSolver.hpp>
#include <CoinPackedMatrix.hpp>
#include <CoinPackedVector.hpp>
#include <OsiClpSolverInterface.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <set>
#include <string>

namespace autobalance::reference {
namespace {

// The problem definition's constants, written out here rather than read from the optimiser.
constexpr double weight_of[nutrient_count] = {1, 1, 1, 1, 0.1, 0.1};
constexpr double tie_weight = 1e-6;
constexpr double band_width = 0.1;
constexpr double low_margin = 1e-5;
constexpr double least_net = 0.001;
constexpr double inf = std::numeric_limits<double>::infinity();

double net_per_gram(const Nutrients& v) {
  return v[protein] + v[carbs] - v[fiber];
}

double low_grams(const Row& row) {
  return std::max(0.0, row.min_grams.value_or(0.0));
}

double high_grams(const Problem& p, const Row& row) {
  if (row.max_grams) return *row.max_grams;
  double cap = inf;
  for (int j = 0; j < nutrient_count; ++j)
    if (p.targets[j] > 0 && row.per_gram[j] > 0)
      cap = std::min(cap, 2.0 * p.targets[j] / row.per_gram[j]);
  const double keep = std::max(row.amount, low_grams(row));
  return std::isfinite(cap) ? std::max(keep, cap) : keep;
}

double sigma(const Row& row) {
  return std::max({row.amount, 10.0, row.step});
}

// One integer per unlocked row: its amount in steps.
struct Var {
  int row = 0;
  double step = 1;
  long long lo = 0, hi = 0;
  double start = 0;  // the current amount in steps
  double tie = 0;    // weight of (k − start)²
};

struct Instance {
  const Problem* p = nullptr;
  std::vector<Var> vars;
  std::vector<int> graded;                // nutrients with a target
  std::vector<double> base;               // per graded nutrient: deviation with every k = 0
  std::vector<std::vector<double>> coef;  // per graded nutrient and var: deviation per step
  std::vector<double> fat, net;           // per var, grams per step
  double fat_locked = 0, net_locked = 0;
  std::string rule;  // set when a rule of the definition excludes every point

  int n() const { return static_cast<int>(vars.size()); }
  int m() const { return static_cast<int>(graded.size()); }
  double r_low() const { return p->target_ratio * (1 + low_margin); }
  double r_high() const { return p->target_ratio + band_width; }

  double deviation(int q, std::span<const long long> k) const {
    double d = base[q];
    for (int v = 0; v < n(); ++v) d += coef[q][v] * static_cast<double>(k[v]);
    return d;
  }
  double value(std::span<const long long> k) const {
    double f = 0;
    for (int q = 0; q < m(); ++q) {
      const double d = deviation(q, k);
      f += weight_of[graded[q]] * d * d;
    }
    for (int v = 0; v < n(); ++v) {
      const double e = static_cast<double>(k[v]) - vars[v].start;
      f += vars[v].tie * e * e;
    }
    return f;
  }
  bool in_band(std::span<const long long> k) const {
    double f = fat_locked, nt = net_locked;
    for (int v = 0; v < n(); ++v) {
      f += fat[v] * static_cast<double>(k[v]);
      nt += net[v] * static_cast<double>(k[v]);
    }
    const double slack = 1e-9 * std::max(1.0, std::abs(f));
    return nt >= least_net - 1e-12 && f - r_low() * nt >= -slack && f - r_high() * nt <= slack;
  }
};

Instance build(const Problem& p) {
  Instance in;
  in.p = &p;
  Nutrients locked{};
  double kcal_low = 0, kcal_high = 0;
  for (int i = 0; i < static_cast<int>(p.rows.size()); ++i) {
    const Row& row = p.rows[i];
    if (row.locked) {
      for (int j = 0; j < nutrient_count; ++j) locked[j] += row.amount * row.per_gram[j];
      kcal_low += row.amount * row.per_gram[kcal];
      kcal_high += row.amount * row.per_gram[kcal];
      continue;
    }
    Var v;
    v.row = i;
    v.step = row.step;
    v.lo = static_cast<long long>(std::ceil(low_grams(row) / row.step - 1e-9));
    v.hi = static_cast<long long>(std::floor(high_grams(p, row) / row.step + 1e-9));
    v.start = row.amount / row.step;
    v.tie = tie_weight * std::pow(row.step / sigma(row), 2);
    if (v.lo > v.hi) in.rule = "a row has no step between its limits";
    kcal_low += static_cast<double>(v.lo) * v.step * row.per_gram[kcal];
    kcal_high += static_cast<double>(v.hi) * v.step * row.per_gram[kcal];
    in.vars.push_back(v);
    in.fat.push_back(row.per_gram[fat] * row.step);
    in.net.push_back(net_per_gram(row.per_gram) * row.step);
  }
  if (in.vars.empty()) in.rule = "every row is locked";
  const double g = p.targets[kcal];
  if (kcal_low > g * 1.015 || kcal_high < g * 0.985) in.rule = "calories out of reach";
  in.fat_locked = locked[fat];
  in.net_locked = net_per_gram(locked);
  for (int j = 0; j < nutrient_count; ++j) {
    if (!(p.targets[j] > 0)) continue;
    in.graded.push_back(j);
    in.base.push_back((locked[j] - p.targets[j]) / p.targets[j]);
    std::vector<double> c;
    for (const Var& v : in.vars) c.push_back(p.rows[v.row].per_gram[j] * v.step / p.targets[j]);
    in.coef.push_back(std::move(c));
  }
  return in;
}

double cpu_seconds() {
  return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// The cut points gathered so far: tangent points of each deviation, and the whole step
// counts whose secants to the next count are in the model.
struct Cuts {
  std::vector<std::vector<double>> tangents;  // per graded nutrient
  std::vector<std::set<long long>> segments;  // per var: secant on [s, s + 1]
};

struct MilpOutcome {
  bool finished = false;     // CBC ended its search (not stopped by time)
  bool first_found = false;  // CBC stopped at the first point below the cutoff
  std::optional<std::vector<long long>> k;
  double value = 0;  // MILP objective of k, unscaled
  double bound = -inf;
};

// One MILP: the cuts, plus everything `upper` implies for points below it (each squared term
// alone is below it), solved by CBC with `upper · (1 − tolerance)` as cutoff.
MilpOutcome solve_milp(const Instance& in, const Cuts& cuts, double upper, double tolerance,
                       double seconds, const std::vector<std::string>& options) {
  const int n = in.n(), m = in.m();
  const bool bounded = std::isfinite(upper);
  // Scale: deviations times D, objective times D², so that the objective near the answer is
  // about 10⁵ and CBC's absolute tolerances are far below the differences that matter.
  const double D = bounded ? std::clamp(std::sqrt(1e5 / std::max(upper, 1e-300)), 1.0, 1e7) : 100.0;
  const int col_k = 0, col_e = n, col_y = n + m, col_z = n + 2 * m, cols = 2 * n + 2 * m;
  std::vector<double> lo(cols), hi(cols), obj(cols, 0.0);
  for (int v = 0; v < n; ++v) {
    const Var& var = in.vars[v];
    double l = static_cast<double>(var.lo), h = static_cast<double>(var.hi);
    if (bounded) {
      const double radius = std::sqrt(upper / var.tie);
      l = std::max(l, std::ceil(var.start - radius - 1e-9));
      h = std::min(h, std::floor(var.start + radius + 1e-9));
    }
    if (l > h) {  // no point below `upper` at all
      MilpOutcome none;
      none.finished = true;
      return none;
    }
    lo[col_k + v] = l, hi[col_k + v] = h;
    lo[col_z + v] = 0, hi[col_z + v] = inf;
    obj[col_z + v] = D * D * var.tie;
  }
  for (int q = 0; q < m; ++q) {
    const double w = weight_of[in.graded[q]];
    const double reach = bounded ? D * std::sqrt(upper / w) : inf;
    lo[col_e + q] = -reach, hi[col_e + q] = reach;
    lo[col_y + q] = 0, hi[col_y + q] = inf;
    obj[col_y + q] = w;
  }

  CoinPackedMatrix rows(false, 0, 0);
  rows.setDimensions(0, cols);
  std::vector<double> row_lo, row_hi;
  auto add = [&](const std::vector<std::pair<int, double>>& terms, double l, double h) {
    CoinPackedVector r;
    for (auto [c, a] : terms)
      if (a != 0) r.insert(c, a);
    rows.appendRow(r);
    row_lo.push_back(l);
    row_hi.push_back(h);
  };
  for (int q = 0; q < m; ++q) {
    std::vector<std::pair<int, double>> t{{col_e + q, 1.0}};
    for (int v = 0; v < n; ++v) t.emplace_back(col_k + v, -D * in.coef[q][v]);
    add(t, D * in.base[q], D * in.base[q]);
    // y ≥ e² by its tangents: y ≥ 2ê·e − ê².
    for (double d : cuts.tangents[q]) {
      const double e = D * d;
      if (std::abs(e) > hi[col_e + q] * 1.001 + 1e-9) continue;
      add({{col_y + q, 1.0}, {col_e + q, -2 * e}}, -e * e, inf);
    }
  }
  for (int v = 0; v < n; ++v) {
    // z ≥ (k − s)², exact at whole k through the secant of each gathered segment.
    const double s = in.vars[v].start;
    for (long long a : cuts.segments[v]) {
      if (static_cast<double>(a + 1) < lo[col_k + v] || static_cast<double>(a) > hi[col_k + v])
        continue;
      const double x = static_cast<double>(a);
      const double slope = 2 * x + 1 - 2 * s;
      add({{col_z + v, 1.0}, {col_k + v, -slope}}, (x - s) * (x - s) - slope * x, inf);
    }
  }
  {
    std::vector<std::pair<int, double>> low, high, net;
    for (int v = 0; v < n; ++v) {
      low.emplace_back(col_k + v, in.fat[v] - in.r_low() * in.net[v]);
      high.emplace_back(col_k + v, in.r_high() * in.net[v] - in.fat[v]);
      net.emplace_back(col_k + v, in.net[v]);
    }
    add(low, -(in.fat_locked - in.r_low() * in.net_locked), inf);
    add(high, -(in.r_high() * in.net_locked - in.fat_locked), inf);
    add(net, least_net - in.net_locked, inf);
  }

  OsiClpSolverInterface solver;
  solver.messageHandler()->setLogLevel(0);
  solver.loadProblem(rows, lo.data(), hi.data(), obj.data(), row_lo.data(), row_hi.data());
  for (int v = 0; v < n; ++v) solver.setInteger(col_k + v);
  CbcModel model(solver);
  model.messageHandler()->setLogLevel(0);
  CbcMain0(model);
  const std::string sec = std::to_string(std::max(0.01, seconds));
  char cutoff[32] = "1e50";
  if (bounded) std::snprintf(cutoff, sizeof cutoff, "%.17g", D * D * upper * (1 - tolerance));
  std::vector<std::string> args = {
      "reference",         "-log", "0",       "-sec", sec, "-ratioGap", "0", "-allowableGap", "0",
      "-integerTolerance", "1e-8", "-cutoff", cutoff};
  // A point below the cutoff is either better than the best one or shows where the cuts are
  // too loose; either way the next round starts from new cuts, so CBC stops at the first one.
  // With a cutoff known, heuristics only cost time, and its general cuts did not pay here.
  if (bounded) args.insert(args.end(), {"-maxSolutions", "1"});
  args.insert(args.end(), {"-heuristicsOnOff", "off", "-cuts", "off"});
  args.insert(args.end(), options.begin(), options.end());
  args.insert(args.end(), {"-solve", "-quit"});
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  CbcMain1(static_cast<int>(argv.size()), argv.data(), model);

  MilpOutcome out;
  out.first_found = model.isSolutionLimitReached();
  out.finished = !model.isSecondsLimitReached() && !out.first_found && model.status() == 0;
  out.bound = model.getBestPossibleObjValue() / (D * D);
  if (const double* x = model.bestSolution(); x != nullptr) {
    std::vector<long long> k(n);
    for (int v = 0; v < n; ++v) k[v] = std::llround(x[col_k + v]);
    out.k = std::move(k);
    out.value = model.getObjValue() / (D * D);
  }
  return out;
}

std::vector<double> grams_of(const Instance& in, std::span<const long long> k) {
  std::vector<double> g;
  for (const Row& row : in.p->rows) g.push_back(row.amount);
  for (int v = 0; v < in.n(); ++v) g[in.vars[v].row] = static_cast<double>(k[v]) * in.vars[v].step;
  return g;
}

// Step counts of `grams`, when every unlocked row is on its grid within its limits and every
// locked row kept its amount.
std::optional<std::vector<long long>> steps_of(const Instance& in, std::span<const double> grams) {
  if (grams.size() != in.p->rows.size()) return std::nullopt;
  for (std::size_t i = 0; i < grams.size(); ++i) {
    const Row& row = in.p->rows[i];
    if (row.locked && static_cast<float>(grams[i]) != static_cast<float>(row.amount))
      return std::nullopt;
  }
  std::vector<long long> k;
  for (const Var& v : in.vars) {
    const double x = grams[v.row] / v.step;
    const auto whole = std::llround(x);
    if (std::abs(x - static_cast<double>(whole)) > 1e-6 * std::max(1.0, std::abs(x)))
      return std::nullopt;
    if (whole < v.lo || whole > v.hi) return std::nullopt;
    k.push_back(whole);
  }
  return k;
}

}  // namespace

double objective(const Problem& p, std::span<const double> grams) {
  Nutrients total{};
  for (std::size_t i = 0; i < p.rows.size(); ++i)
    for (int j = 0; j < nutrient_count; ++j) total[j] += grams[i] * p.rows[i].per_gram[j];
  double f = 0;
  for (int j = 0; j < nutrient_count; ++j) {
    if (!(p.targets[j] > 0)) continue;
    const double d = (total[j] - p.targets[j]) / p.targets[j];
    f += weight_of[j] * d * d;
  }
  for (std::size_t i = 0; i < p.rows.size(); ++i) {
    const Row& row = p.rows[i];
    if (row.locked) continue;
    const double e = (grams[i] - row.amount) / sigma(row);
    f += tie_weight * e * e;
  }
  return f;
}

bool feasible(const Problem& p, std::span<const double> grams) {
  const Instance in = build(p);
  if (!in.rule.empty()) return false;
  const auto k = steps_of(in, grams);
  return k && in.in_band(*k);
}

Result solve(const Problem& p, const Settings& settings) {
  Result out;
  const Instance in = build(p);
  if (!in.rule.empty()) {
    out.kind = Result::Kind::infeasible;
    out.why = in.rule;
    return out;
  }
  const double started = cpu_seconds();
  double upper = inf;
  std::optional<std::vector<long long>> best;
  if (settings.start) {
    if (auto k = steps_of(in, *settings.start); k && in.in_band(*k)) {
      upper = in.value(*k);
      best = std::move(k);
    }
  }

  Cuts cuts;
  cuts.tangents.resize(in.m());
  cuts.segments.resize(in.n());
  // Tangents on a geometric grid of deviations from 10⁻⁶ to 4 (each side and 0): every
  // squared deviation is under-estimated by at most about 1.7 % before refinement.
  for (int q = 0; q < in.m(); ++q) {
    cuts.tangents[q].push_back(0);
    for (double d = 1e-6; d < 4; d *= 1.3) {
      cuts.tangents[q].push_back(d);
      cuts.tangents[q].push_back(-d);
    }
  }
  // The tie-break's secants around each row's current amount and out to its limits.
  for (int v = 0; v < in.n(); ++v) {
    const Var& var = in.vars[v];
    const auto s = static_cast<long long>(std::floor(var.start));
    for (long long a = s - 3; a <= s + 3; ++a) cuts.segments[v].insert(a);
    for (double r = 4; r < static_cast<double>(var.hi - var.lo) + 4; r *= 1.5) {
      cuts.segments[v].insert(s + static_cast<long long>(r));
      cuts.segments[v].insert(s - static_cast<long long>(r));
    }
  }

  double lower = 0, gridded = inf;
  std::set<std::vector<long long>> seen;
  for (;;) {
    const double left = settings.seconds - (cpu_seconds() - started);
    if (left <= 0) break;
    // Once an upper bound is known, the uniform tangents over the deviations it allows
    // bound every squared deviation within 1/40000 of that bound.
    if (std::isfinite(upper) && upper < gridded) {
      gridded = upper;
      for (int q = 0; q < in.m(); ++q) {
        const double reach = std::sqrt(upper / weight_of[in.graded[q]]);
        for (int i = -100; i <= 100; ++i) cuts.tangents[q].push_back(reach * i / 100.0);
      }
    }
    const MilpOutcome milp =
        solve_milp(in, cuts, upper, settings.tolerance, left, settings.cbc_options);
    ++out.rounds;
    if (!milp.finished && !(milp.first_found && milp.k)) {
      lower = std::max(lower, std::min(milp.bound, upper * (1 - settings.tolerance)));
      break;
    }
    if (!milp.k) {
      // No point of the MILP below the cutoff, so none of the problem either.
      lower = std::isfinite(upper) ? upper * (1 - settings.tolerance) : inf;
      break;
    }
    if (milp.finished) lower = std::max(lower, milp.value);
    const std::vector<long long>& k = *milp.k;
    if (in.in_band(k)) {
      const double f = in.value(k);
      if (f < upper) upper = f, best = k;
    }
    if (lower >= upper * (1 - settings.tolerance)) break;
    if (!seen.insert(k).second) break;  // the cuts no longer move the MILP: give up
    for (int q = 0; q < in.m(); ++q) cuts.tangents[q].push_back(in.deviation(q, k));
    for (int v = 0; v < in.n(); ++v) {
      cuts.segments[v].insert(k[v] - 1);
      cuts.segments[v].insert(k[v]);
    }
  }

  out.lower_bound = lower;
  if (best) {
    out.grams = grams_of(in, *best);
    out.objective = upper;
    out.kind =
        lower >= upper * (1 - settings.tolerance) ? Result::Kind::optimal : Result::Kind::open;
  } else {
    out.kind = std::isinf(lower) ? Result::Kind::infeasible : Result::Kind::open;
    if (out.kind == Result::Kind::infeasible) out.why = "no grid point lies in the ratio band";
  }
  return out;
}

}  // namespace autobalance::reference
