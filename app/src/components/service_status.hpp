#pragma once
// The banner across the top while the service cannot be reached, and the probe that clears it
// once the service answers again.

#include <chrono>

#include "ui/node.hpp"

namespace app {

// How often the service is asked again while it cannot be reached.
inline constexpr std::chrono::seconds SERVICE_RETRY_INTERVAL{5};

ui::Node ServiceStatusBanner();

}  // namespace app
