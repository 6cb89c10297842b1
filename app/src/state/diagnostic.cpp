/*
 * Prints diagnostic lines to standard output behind one process-wide switch, which starts on.
 */
#include "app/src/state/diagnostic.hpp"

#include <atomic>
#include <cstdio>

namespace app {
namespace {
std::atomic<bool> enabled{true};
}  // namespace

void set_diagnostics(bool on) {
  // Relaxed order is enough because the flag guards no other data.
  enabled.store(on, std::memory_order_relaxed);
}

void diagnostic(const std::string& line) {
  if (!enabled.load(std::memory_order_relaxed)) return;
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace app
