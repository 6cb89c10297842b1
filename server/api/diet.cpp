// A client's diets: the list (or only the current one), one diet joined with its meal
// division, creating a diet and choosing the active one. A client has at most one active diet;
// every switch happens inside one write transaction, so concurrent switches queue up and
// readers never see two active diets or none in between.

#include <cmath>

#include "server/api/routes.hpp"
#include "server/api/support.hpp"
#include "server/store/diets.hpp"
#include "server/store/divisions.hpp"

namespace api {

namespace {

// Daily targets are amounts (grams, kcal, ml): zero is a legitimate target, a negative one is
// a typing slip that would turn every recipe's grading upside down.
void check_targets(const records::DietForCreate& d) {
  if (!std::isfinite(d.target_ratio)) throw http::Error(400, "target_ratio is not a finite number");
  if (d.target_ratio <= 0)
    throw http::Error(400, "target_ratio must be above 0, got " + number_text(d.target_ratio));
  const std::pair<const char*, float> amounts[] = {{"water", d.water},     {"fiber", d.fiber},
                                                   {"protein", d.protein}, {"carbs", d.carbs},
                                                   {"kcal", d.kcal},       {"fat", d.fat}};
  for (const auto& [name, value] : amounts) {
    if (!std::isfinite(value))
      throw http::Error(400, std::string(name) + " is not a finite number");
    if (value < 0)
      throw http::Error(400, std::string(name) + " cannot be negative, got " + number_text(value));
  }
}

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

http::Response create(Call& call) {
  auto me = call.require_user();
  auto client = call.path_id("client_id");
  call.require_client(me, client);
  auto diet = call.body<records::DietForCreate>();
  check_targets(diet);
  auto& c = call.db();
  store::Transaction tx(c);
  // Another client's division would make this client's per-meal targets follow someone
  // else's meal plan.
  if (!store::find_division(c, client, diet.division_id))
    throw http::Error(400, "division " + std::to_string(diet.division_id) +
                               " is not one of this client's divisions");
  auto id = store::insert_diet(c, client, me, diet);
  tx.commit();
  return json(201, records::JSONID{id});
}

http::Response activate(Call& call) {
  auto me = call.require_user();
  auto client = call.path_id("client_id");
  call.require_client(me, client);
  auto diet_id = call.path_id("diet_id");
  auto& c = call.db();
  store::Transaction tx(c);
  if (!store::find_diet(c, client, diet_id)) throw http::Error(404, "diet not found");
  store::activate_diet(c, client, diet_id);
  auto diet = store::find_diet(c, client, diet_id);
  tx.commit();
  return json(200, *diet);
}

void install(http::Router& router, Services& services) {
  add(router, services, "GET", "/api/client/{client_id}/diet", list);
  add(router, services, "POST", "/api/client/{client_id}/diet", create);
  add(router, services, "GET", "/api/client/{client_id}/diet/{diet_id}", one);
  add(router, services, "PUT", "/api/client/{client_id}/diet/{diet_id}/active/true", activate);
}

const RegisterRoutes registered{install};

}  // namespace

}  // namespace api
