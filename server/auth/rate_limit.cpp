#include "server/auth/rate_limit.hpp"

namespace auth {

void FailureLimiter::prune(std::deque<Clock::time_point>& times, Clock::time_point now) {
  while (!times.empty() && now - times.front() > window_) times.pop_front();
}

bool FailureLimiter::blocked(const std::string& key, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  auto it = failures_.find(key);
  if (it == failures_.end()) return false;
  prune(it->second, now);
  return int(it->second.size()) >= max_;
}

void FailureLimiter::record_failure(const std::string& key, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  auto& times = failures_[key];
  prune(times, now);
  times.push_back(now);
  // Keep memory bounded under a flood of distinct keys.
  if (++since_sweep_ >= 1024) {
    since_sweep_ = 0;
    for (auto it = failures_.begin(); it != failures_.end();) {
      prune(it->second, now);
      it = it->second.empty() ? failures_.erase(it) : std::next(it);
    }
  }
}

void FailureLimiter::reset(const std::string& key) {
  std::lock_guard lock(mutex_);
  failures_.erase(key);
}

}  // namespace auth
