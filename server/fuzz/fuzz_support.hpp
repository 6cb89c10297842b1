#pragma once
// What the service's fuzz targets share: its routing table, the request as the listener builds
// it from a method and target (http::request_for), and a check that stops the run when an
// expectation fails.

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "server/api/routes.hpp"
#include "server/api/services.hpp"
#include "server/http/message.hpp"
#include "server/http/router.hpp"
#include "server/store/database.hpp"

namespace fuzz {

inline void require(bool condition) {
  if (!condition) std::abort();
}

// Every route the service serves; handlers are never called, so the database stays empty.
inline const http::Router& service_router() {
  static const auto router = [] {
    static auto db = store::open_database("sqlite::memory:");
    static api::Services services(api::Settings{}, *db, nullptr);
    auto r = std::make_unique<http::Router>();
    api::install_routes(*r, services);
    return r;
  }();
  return *router;
}

// Matches `request` against the service's routes and checks the answer is consistent.
inline void check_route(http::Request& request) {
  const auto match = service_router().match(request);
  if (match.route) {
    require(match.route->method == request.method);
    for (const auto& [name, value] : request.params) require(!name.empty() && !value.empty());
  } else if (match.path_known) {
    require(!match.allow.empty());
    require(match.allow.find(request.method) == std::string::npos || request.method.empty());
  }
}

}  // namespace fuzz
