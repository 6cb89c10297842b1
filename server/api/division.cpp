// A client's meal divisions: the list, a new division, and choosing the active one. A client's
// first division becomes its active one, so a diet can be created right after it; later ones
// wait until activated. At most one is active per client, switched inside one transaction.

#include <cmath>

#include "server/api/routes.hpp"
#include "server/api/support.hpp"
#include "server/store/divisions.hpp"

namespace api {

namespace {

// The same rule the division form applies before it lets a split be saved: the meal
// percentages then the snack percentages, summed in list order in 32-bit floating point from
// zero, must come within (strictly) 0.1 of 100. Checking it the same way here means a split the
// form accepts is never refused, and one it refuses is never stored by another caller.
void check_split(const records::DivisionConfig& config) {
  float total = 0.0f;
  auto check_items = [&](const std::vector<records::MealDivisionItem>& items, const char* kind) {
    for (std::size_t i = 0; i < items.size(); ++i) {
      const auto& item = items[i];
      auto which = std::string(kind) + " " + std::to_string(i + 1);
      if (item.name.find_first_not_of(" \t\r\n") == std::string::npos)
        throw http::Error(400, which + " has an empty name");
      if (item.name.size() > 100)
        throw http::Error(400, which + " has a name longer than 100 characters");
      if (!std::isfinite(item.percentage))
        throw http::Error(400, which + " (" + item.name +
                                   ") has a percentage that is not a "
                                   "finite number");
      if (item.percentage < 0)
        throw http::Error(400, which + " (" + item.name + ") has a negative percentage, " +
                                   number_text(item.percentage));
      total += item.percentage;
    }
  };
  check_items(config.meals, "meal");
  check_items(config.snacks, "snack");
  if (!(std::fabs(total - 100.0f) < 0.1f))
    throw http::Error(400, "the percentages add up to " + number_text(total) +
                               "; they must total 100 (within 0.1)");
}

http::Response list(Call& call) {
  auto me = call.require_user();
  auto client = call.path_id("client_id");
  call.require_client(me, client);
  return json(200, store::list_divisions(call.db(), client));
}

http::Response create(Call& call) {
  auto me = call.require_user();
  auto client = call.path_id("client_id");
  call.require_client(me, client);
  auto payload = call.body<records::DivisionForCreate>();
  check_split(payload.divisions);
  auto& c = call.db();
  store::Transaction tx(c);
  bool first = !store::has_active_division(c, client);
  auto id = store::insert_division(c, client, me, payload.divisions, first);
  tx.commit();
  return json(201, records::JSONID{id});
}

http::Response activate(Call& call) {
  auto me = call.require_user();
  auto client = call.path_id("client_id");
  call.require_client(me, client);
  auto division_id = call.path_id("division_id");
  auto& c = call.db();
  store::Transaction tx(c);
  if (!store::find_division(c, client, division_id)) throw http::Error(404, "division not found");
  store::activate_division(c, client, division_id);
  auto division = store::find_division(c, client, division_id);
  tx.commit();
  return json(200, *division);
}

void install(http::Router& router, Services& services) {
  add(router, services, "GET", "/api/client/{client_id}/division", list);
  add(router, services, "POST", "/api/client/{client_id}/division", create);
  add(router, services, "PUT", "/api/client/{client_id}/division/{division_id}/active/true",
      activate);
}

const RegisterRoutes registered{install};

}  // namespace

}  // namespace api
