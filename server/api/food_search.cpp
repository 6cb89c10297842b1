// GET /api/food: with `q`, the recipe editor's food search; without it, the signed-in user's
// own foods for the food library. (Creating, changing and deleting foods: food.cpp.)

#include "server/store/food_search.hpp"
#include "server/api/routes.hpp"
#include "server/api/support.hpp"

namespace api {

namespace {

http::Response foods(Call& call) {
  auto me = call.require_user();
  auto& c = call.db();
  auto query = call.request.query_param("q");
  // One snapshot: the ranked ids and the rows read for them agree.
  store::Transaction tx(c, store::Transaction::Mode::read);
  auto found = query ? store::search_foods(c, me, *query) : store::list_user_foods(c, me);
  tx.commit();
  return json(200, found);
}

void install(http::Router& router, Services& services) {
  add(router, services, "GET", "/api/food", foods);
}

const RegisterRoutes registered{install};

}  // namespace

}  // namespace api
