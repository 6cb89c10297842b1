#pragma once
// Writes that change a client's current diet. Each runs on the run's scope and, once the service
// has answered (whatever the status), reloads AppState's current diet, so the bar and the recipe
// editor follow even when the section that asked is gone by then. The asking section gets the
// outcome to turn into its own message and reload.

#include <cstdint>

#include "app/src/state/app_state.hpp"
#include "net/http.hpp"
#include "records/diet.hpp"
#include "ui/task.hpp"

namespace app {

// POST /api/client/{client_id}/diet.
ui::Task<net::Outcome> create_diet(AppState state, std::int64_t client_id,
                                   records::DietForCreate diet);
// PUT /api/client/{client_id}/diet/{diet_id}/active/true.
ui::Task<net::Outcome> activate_diet(AppState state, std::int64_t client_id, std::int64_t diet_id);

}  // namespace app
