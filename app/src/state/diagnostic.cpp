#include "app/src/state/diagnostic.hpp"

#include <cstdio>

namespace app {

void diagnostic(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace app
