#pragma once
// The optimiser's own view of an autobalance request: plain numbers, no wire format, so the
// search can be tested and benchmarked without the service around it.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace autobalance {

// Order of the per-gram values and of the targets everywhere in the optimiser.
enum Nutrient : int { kcal = 0, protein, carbs, fat, fiber, water };
inline constexpr int nutrient_count = 6;
using Nutrients = std::array<double, nutrient_count>;

struct Row {
  std::int64_t recipe_food_id = 0;
  std::int64_t food_id = 0;
  std::string title;  // named in failure messages
  double amount = 0;  // grams now
  bool locked = false;
  double step = 1;  // grams; only read for unlocked rows
  std::optional<double> min_grams;
  std::optional<double> max_grams;
  Nutrients per_gram{};  // kcal per gram, grams per gram
};

struct Problem {
  std::vector<Row> rows;
  Nutrients targets{};  // kcal, grams
  double target_ratio = 0;
};

struct Options {
  double ratio_tolerance = 0.1;                     // band [r, r + tolerance]
  Nutrients weights{1.0, 1.0, 1.0, 1.0, 0.1, 0.1};  // of the squared relative deviations
  double tie_break = 1e-6;                          // weight of the distance to the old amounts
  // The integer search stops at the budget once it holds an answer; without one it goes on
  // to the hard limit, so a hard instance still gets an answer when one is found in time.
  // Both count the searching thread's CPU time: on a loaded machine the search gets as far as
  // it would alone. The wall-clock limits only bound how long a starved thread keeps its
  // caller waiting (they are far above the CPU limits, so they end a search only under heavy
  // contention).
  std::chrono::microseconds time_budget{6000};
  std::chrono::microseconds hard_limit{50000};
  std::chrono::microseconds wall_limit{25000};
  std::chrono::microseconds hard_wall_limit{200000};
  std::int64_t node_limit = 2'000'000;
  bool local_search = true;  // off only to measure what branch and bound alone does
};

enum class Status {
  optimal,     // proven integer optimum
  unproven,    // best found when the budget ran out
  infeasible,  // no answer exists; `error` says why
  bad_input,   // the request itself is wrong; `error` says what
};

struct Solution {
  Status status = Status::bad_input;
  std::vector<double> grams;  // one per row, request order (locked rows unchanged)
  double objective = 0;
  double ratio = 0;  // as the macro panel computes it for `grams` (or the best reachable)
  std::uint32_t iterations = 0;
  std::string error;

  bool success() const { return status == Status::optimal || status == Status::unproven; }
};

Solution solve(const Problem& problem, const Options& options = {});

}  // namespace autobalance
