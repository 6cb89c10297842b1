/*
 * Sends diet writes for a client and then restarts the shared current-diet resource. Each public
 * function copies the scope out of the state, moves the state into its work task, and runs that
 * task on the scope. The reload therefore follows the service's answer even when the caller is
 * gone.
 */
#include "app/src/state/diets.hpp"

#include <string>
#include <utility>

#include "app/src/main/hc.hpp"
#include "records/records.hpp"

namespace app {
namespace {

std::string diets_path(std::int64_t client_id) {
  return "/api/client/" + std::to_string(client_id) + "/diet";
}

ui::Task<net::Outcome> create_then_reload(AppState state, std::int64_t client_id,
                                          records::DietForCreate diet) {
  auto path = diets_path(client_id);
  auto body = records::write(diet);
  auto outcome = co_await post(path, std::move(body));
  // A refusal changes nothing, but reading again costs little and never leaves a stale diet.
  if (outcome) state.current_diet_division.restart();
  co_return outcome;
}

ui::Task<net::Outcome> activate_then_reload(AppState state, std::int64_t client_id,
                                            std::int64_t diet_id) {
  // Client 7 with diet 3 gives "/api/client/7/diet/3/active/true".
  auto path = diets_path(client_id) + "/" + std::to_string(diet_id) + "/active/true";
  auto outcome = co_await put(path);
  // Any answer, a refusal included, restarts the diet; only a request with no outcome leaves it as
  // it is.
  if (outcome) state.current_diet_division.restart();
  co_return outcome;
}

}  // namespace

ui::Task<net::Outcome> create_diet(AppState state, std::int64_t client_id,
                                   records::DietForCreate diet) {
  // The scope is copied out first because the state is moved into the task on the next line.
  auto scope = state.scope;
  auto work = create_then_reload(std::move(state), client_id, std::move(diet));
  co_return co_await ui::run_on(scope, std::move(work));
}

ui::Task<net::Outcome> activate_diet(AppState state, std::int64_t client_id, std::int64_t diet_id) {
  auto scope = state.scope;
  auto work = activate_then_reload(std::move(state), client_id, diet_id);
  co_return co_await ui::run_on(scope, std::move(work));
}

}  // namespace app
