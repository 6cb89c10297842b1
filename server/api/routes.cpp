#include "server/api/routes.hpp"

#include <vector>

namespace api {

namespace {
// Function-local so registrars in other files can run in any static-initialisation order.
std::vector<RouteInstaller>& installers() {
  static std::vector<RouteInstaller> list;
  return list;
}
}  // namespace

RegisterRoutes::RegisterRoutes(RouteInstaller installer) {
  installers().push_back(installer);
}

void install_routes(http::Router& router, Services& services) {
  for (auto installer : installers()) installer(router, services);
}

}  // namespace api
