#pragma once
// What the browser host knows of the browser an instance serves.

#include <string>

#include "ui/runtime.hpp"

namespace ui::web {

// The browser's network address as the host sees it (the WebSocket peer, "198.51.100.7"), set
// in an instance's runtime before the application is mounted. Empty in other hosts' runtimes.
extern const ui::Global<std::string> PEER_ADDRESS;

}  // namespace ui::web
