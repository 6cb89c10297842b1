#pragma once
// How long a search may go on. The budget is counted in the calling thread's CPU time, so an
// answer's quality does not depend on how many other threads share the cores; a wall-clock
// cap still ends a thread that is starved of CPU, so a caller always gets an answer in time.

#include <chrono>

#include "server/autobalance/problem.hpp"

namespace autobalance {

class Budget {
 public:
  explicit Budget(const Options& options);

  // `answered`: the search already holds an answer, so the soft limits apply.
  bool spent(bool answered) const;

  // The calling thread's CPU time since some fixed point.
  static std::chrono::nanoseconds thread_cpu_time();

 private:
  std::chrono::nanoseconds cpu_start_;
  std::chrono::steady_clock::time_point wall_start_;
  std::chrono::nanoseconds cpu_soft_, cpu_hard_;
  std::chrono::nanoseconds wall_soft_, wall_hard_;
};

}  // namespace autobalance
