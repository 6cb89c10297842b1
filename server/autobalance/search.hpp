#pragma once
// The integer search over the step counts of a built model: continuous optimum, rounding and
// local search for a first answer, then branch and bound until proven or out of time.

#include <cstdint>
#include <optional>
#include <vector>

#include "server/autobalance/model.hpp"

namespace autobalance {

struct SearchResult {
  std::optional<std::vector<std::int64_t>> best;  // step counts, one per variable
  double objective = 0;
  bool proven = false;     // best is the optimum, or no answer exists
  bool timed_out = false;  // the budget or the node limit ended the search
  std::uint32_t iterations = 0;
  std::int64_t nodes = 0;
  // No whole point is below this (the smallest bound left open; the objective once proven).
  double lower_bound = 0;
};

SearchResult search(const Model& model, const Options& options);

// Every grid point, for small instances only (tests and the benchmark's reference).
// Gives up (returns nullopt) when the grid has more than `max_points` points.
std::optional<SearchResult> brute_force(const Model& model, const Options& options,
                                        std::int64_t max_points);

}  // namespace autobalance
