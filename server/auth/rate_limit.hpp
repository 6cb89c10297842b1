#pragma once
// Counts failed sign-ins per key (an account or an address) in a sliding window. In memory:
// a restart forgets the counts, which is acceptable for slowing down guessing.

#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace auth {

class FailureLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  FailureLimiter(int max_failures, std::chrono::seconds window)
      : max_(max_failures), window_(window) {}

  bool blocked(const std::string& key, Clock::time_point now = Clock::now());
  // How long until a blocked key is let through again (whole seconds, rounded up); zero when
  // it is not blocked.
  std::chrono::seconds retry_after(const std::string& key, Clock::time_point now = Clock::now());
  void record_failure(const std::string& key, Clock::time_point now = Clock::now());
  void reset(const std::string& key);

 private:
  void prune(std::deque<Clock::time_point>& times, Clock::time_point now);
  int max_;
  std::chrono::seconds window_;
  std::mutex mutex_;
  std::unordered_map<std::string, std::deque<Clock::time_point>> failures_;
  int since_sweep_ = 0;
};

}  // namespace auth
