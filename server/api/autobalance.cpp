// POST /api/recipe/{id}/autobalance: new amounts for a recipe's foods, computed from the rows
// and the diet share the application sends. Nothing is stored; the application applies the
// proposal through the recipe's delta endpoint.

#include "records/autobalance.hpp"
#include "server/api/routes.hpp"
#include "server/api/support.hpp"
#include "server/autobalance/records_adapter.hpp"
#include "server/store/clients.hpp"

namespace api {
namespace {

http::Response autobalance_recipe(Call& call) {
  const auto me = call.require_user();
  const auto recipe_id = call.path_id("id");
  const auto recipe =
      call.db().query_one("SELECT client_id FROM recipes WHERE id = ?", {recipe_id});
  // Another user's recipe answers exactly like a missing one, so ids cannot be probed.
  if (!recipe || !store::client_role(call.db(), me, recipe->integer(0)))
    throw http::Error(404, "recipe not found");
  const auto request = call.body<records::AutobalanceRequest>();
  const autobalance::Answer answer = autobalance::autobalance(request);
  // Input the search cannot work with (a diet share without calories, a row without a step)
  // is a 400 whose body is still an AutobalanceResponse, success false with the reason, so the
  // macro panel shows "Optimization failed: <reason>" instead of a decoding error. The body
  // carries `error` like every other error answer.
  if (answer.bad_input) return json(400, answer.response);
  // A recipe that cannot be balanced is still a proper answer: success false, with the reason.
  return json(200, answer.response);
}

void install(http::Router& router, Services& services) {
  // The search is CPU work of up to a few tens of milliseconds: keep it off the I/O threads.
  add(router, services, "POST", "/api/recipe/{id}/autobalance", autobalance_recipe,
      http::Execution::worker_pool);
}

const RegisterRoutes registered{install};

}  // namespace
}  // namespace api
