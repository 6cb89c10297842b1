/*
 * Registers GET /version at static initialisation, answering 200 with the app and API versions
 * from the settings.
 */
#include "server/api/routes.hpp"
#include "server/api/support.hpp"

namespace api {

namespace {

void install(http::Router& router, Services& services) {
  add(router, services, "GET", "/version", [](Call& call) {
    const auto& s = call.services.settings;
    return json(200, records::Version{s.app_version, s.api_version});
  });
}

const RegisterRoutes registered{install};

}  // namespace

}  // namespace api
