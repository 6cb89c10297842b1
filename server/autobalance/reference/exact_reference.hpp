#pragma once
// An exact reference for autobalance answers, independent of the optimiser: it builds its own
// model from the raw problem (grid, limits, ratio band, objective, as docs/autobalance.md
// defines them) and solves it as a mixed-integer linear program with COIN-OR CBC. The squared
// deviations are replaced by tangent cuts, which lie below them, and the tie-break of a whole
// step count by the secants through neighbouring whole counts, which equal it at whole counts;
// so every MILP bound is a lower bound of the true objective. Cuts are added at every point
// the MILP returns and the MILP is solved again, until its lower bound meets the best point
// found (certified optimal) or the time runs out.
//
// Used by tests and the benchmark only; it shares no code with the optimiser.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "server/autobalance/problem.hpp"

namespace autobalance::reference {

struct Result {
  enum class Kind {
    optimal,     // `grams` is certified optimal: lower_bound ≥ objective · (1 − tolerance)
    infeasible,  // certified: no grid point meets the constraints (or a rule excludes all)
    open,        // time ran out; `lower_bound` still holds
  } kind = Kind::open;
  std::optional<std::vector<double>> grams;  // best point found, one amount per row
  double objective = 0;                      // of `grams`
  double lower_bound = 0;                    // no feasible grid point has a lower objective
  int rounds = 0;                            // MILP solves
  std::string why;                           // for infeasible: which rule or the MILP
};

struct Settings {
  double seconds = 60;       // over all rounds (CBC's CPU time)
  double tolerance = 1e-10;  // relative, for "the bound meets the answer"
  // A known answer (e.g. the optimiser's): checked and evaluated here, then used only as an
  // upper bound, which lets CBC prune from the start. It is never trusted as optimal.
  std::optional<std::vector<double>> start;
  std::vector<std::string> cbc_options;  // extra CBC command-line options, e.g. {"-cuts", "off"}
};

Result solve(const Problem& problem, const Settings& settings = {});

// The objective of the problem definition at `grams` (one amount per row), computed here.
double objective(const Problem& problem, std::span<const double> grams);

// Whether `grams` meets the grid, limits, locks and ratio band (double precision).
bool feasible(const Problem& problem, std::span<const double> grams);

}  // namespace autobalance::reference
