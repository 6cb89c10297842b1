#pragma once
// Every request goes to the one service origin fixed at build time.

#include <string>
#include <string_view>

namespace app {

// The service origin followed by `path`, which begins with "/" ("/api/clients").
std::string service_url(std::string_view path);

}  // namespace app
