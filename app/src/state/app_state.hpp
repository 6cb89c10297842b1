#pragma once
// What lives for the whole run, above the router: the signed-in session, the user's clients and
// the selection, and the selected client's current diet. App makes it once and provides it;
// pages and components read it with use_app_state().

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/diet.hpp"
#include "records/identity.hpp"
#include "ui/callback.hpp"
#include "ui/runtime.hpp"
#include "ui/scope.hpp"

namespace app {

// Handles to the run's state; copying it copies the handles.
struct AppState {
  ui::Signal<std::optional<records::Client>> selected_client;
  ui::Resource<std::vector<records::Client>> clients;
  // The selected client's active diet joined with its meal division.
  ui::Resource<records::DietDivisionJoin> current_diet_division;
  // Loads the client list again.
  ui::Callback<void()> refresh_clients;
  // Selects the client with this id as soon as the loaded list holds it; none clears the
  // selection and any id still waiting for a reload.
  ui::Callback<void(std::optional<std::int64_t>)> select_client;
  // Ends the session (whatever the service answers) and forgets the selection. When the service
  // cannot be reached, the session ends here all the same and `notice` says so.
  ui::Callback<void()> logout;
  // A message about the session for the user (shown under the bar until the next sign-in).
  ui::Signal<std::optional<std::string>> notice;
  // The scope of the whole run: writes whose follow-up must land even when the page that asked
  // for them is gone run here (see ui::run_on).
  ui::Scope scope;
  friend bool operator==(const AppState&, const AppState&) = default;
};

// Makes the run's state and provides it below the calling component (App). Starts the session
// check.
void provide_app_state();

// The run's state; fails outside App.
AppState use_app_state();

}  // namespace app
