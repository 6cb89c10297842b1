/*
 * Records the thread's CPU clock and the steady clock at construction and compares the elapsed
 * time against soft and hard limits. A search that holds an answer stops at the soft limits; one
 * without an answer stops only at the hard limits.
 */
#include "server/autobalance/budget.hpp"

#include <algorithm>
#include <ctime>

namespace autobalance {

Budget::Budget(const Options& o)
    : cpu_start_(thread_cpu_time()),
      wall_start_(std::chrono::steady_clock::now()),
      cpu_soft_(o.time_budget),
      cpu_hard_(std::max(o.time_budget, o.hard_limit)),
      wall_soft_(o.wall_limit),
      wall_hard_(std::max(o.wall_limit, o.hard_wall_limit)) {}

bool Budget::spent(bool answered) const {
  const auto cpu = thread_cpu_time() - cpu_start_;
  const auto wall = std::chrono::steady_clock::now() - wall_start_;
  if (cpu > cpu_hard_ || wall > wall_hard_) return true;
  return answered && (cpu > cpu_soft_ || wall > wall_soft_);
}

std::chrono::nanoseconds Budget::thread_cpu_time() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

}  // namespace autobalance
