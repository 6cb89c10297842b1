#pragma once
// How resource files join the routing table. Each server/api/<resource>.cpp registers its
// routes with a file-level registrar and is picked up by the build without further edits:
//
//   #include "server/api/routes.hpp"
//   #include "server/api/support.hpp"
//   namespace {
//   void install(http::Router& router, api::Services& services) {
//     api::add(router, services, "GET", "/api/thing/{id}", [](api::Call& call) {
//       auto user = call.require_user();
//       ...
//       return api::json(200, record);
//     });
//   }
//   const api::RegisterRoutes registered{install};
//   }  // namespace

#include "server/http/router.hpp"

namespace api {

struct Services;

using RouteInstaller = void (*)(http::Router&, Services&);

struct RegisterRoutes {
  explicit RegisterRoutes(RouteInstaller installer);
};

// Adds every registered resource's routes.
void install_routes(http::Router& router, Services& services);

}  // namespace api
