#pragma once
// Writes to the user's clients. Each runs on the run's scope, so its follow-up (the list reload
// and the selection) happens even when the form that asked is gone by the time the answer comes;
// the asking form gets the outcome to turn into its own message.

#include <cstdint>
#include <string>

#include "app/src/state/app_state.hpp"
#include "net/http.hpp"
#include "ui/task.hpp"

namespace app {

// POST /api/client; on a 2xx answer that names the new id, selects it once the reload has it.
ui::Task<net::Outcome> create_client(AppState state, std::string title);
// PUT /api/client/{id}; on a 2xx answer reloads the list (the selection takes the new name).
ui::Task<net::Outcome> rename_client(AppState state, std::int64_t id, std::string title);
// DELETE /api/client/{id}; on a 2xx answer clears the selection and reloads the list.
ui::Task<net::Outcome> delete_client(AppState state, std::int64_t id);

}  // namespace app
