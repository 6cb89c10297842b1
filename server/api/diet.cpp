// A client's diets as the navigation bar reads them: the current one, and one diet joined
// with its meal division.

#include "server/api/routes.hpp"
#include "server/api/support.hpp"
#include "server/store/diets.hpp"

namespace api {

namespace {

http::Response list(Call& call) {
  auto me = call.require_user();
  auto client = call.path_id("client_id");
  call.require_client(me, client);
  auto current = call.request.query_param("current");
  bool active_only = current && *current == "true";
  return json(200, store::list_diets(call.db(), client, active_only));
}

http::Response one(Call& call) {
  auto me = call.require_user();
  auto client = call.path_id("client_id");
  call.require_client(me, client);
  auto diet = store::find_diet_with_division(call.db(), client, call.path_id("diet_id"));
  if (!diet) throw http::Error(404, "diet not found");
  return json(200, *diet);
}

void install(http::Router& router, Services& services) {
  add(router, services, "GET", "/api/client/{client_id}/diet", list);
  add(router, services, "GET", "/api/client/{client_id}/diet/{diet_id}", one);
}

const RegisterRoutes registered{install};

}  // namespace

}  // namespace api
