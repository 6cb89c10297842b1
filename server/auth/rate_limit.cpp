/*
 * Keeps, for each key, a deque of failure times in arrival order, guarded by one mutex that every
 * public method locks. Each lookup first prunes times older than the window from the front. A
 * deque therefore holds only failures still inside the window, and a key is blocked while at least
 * max of them remain.
 */
#include "server/auth/rate_limit.hpp"

#include <algorithm>

namespace auth {

// Times are appended in order, so the oldest is at the front and pruning stops at the first one
// still inside the window. A failure exactly one window old is kept.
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

std::chrono::seconds FailureLimiter::retry_after(const std::string& key, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  auto it = failures_.find(key);
  if (it == failures_.end()) return std::chrono::seconds(0);
  auto& times = it->second;
  prune(times, now);
  if (int(times.size()) < max_) return std::chrono::seconds(0);
  // Let through once the failures in the window drop below the limit: when this one ages out.
  auto frees = times[times.size() - std::size_t(max_)] + window_;
  // Example: max 3, window 60 s, failures at 0, 10 and 20 s, asked at 30 s. times[0] frees at 60
  // s, so the wait is 30 s. The one-second floor covers a time that frees at this very instant.
  auto wait = std::chrono::ceil<std::chrono::seconds>(frees - now);
  return std::max(wait, std::chrono::seconds(1));
}

void FailureLimiter::record_failure(const std::string& key, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  // A key's entry is created on its first recorded failure.
  auto& times = failures_[key];
  prune(times, now);
  times.push_back(now);
  // Keep memory bounded under a flood of distinct keys.
  if (++since_sweep_ >= 1024) {
    // Every 1024th recorded failure sweeps all keys, pruning each one and erasing those with
    // nothing left in the window.
    since_sweep_ = 0;
    for (auto it = failures_.begin(); it != failures_.end();) {
      prune(it->second, now);
      it = it->second.empty() ? failures_.erase(it) : std::next(it);
    }
  }
}

void FailureLimiter::reset(const std::string& key) {
  std::lock_guard lock(mutex_);
  // Drops all recorded failures for the key at once.
  failures_.erase(key);
}

}  // namespace auth
