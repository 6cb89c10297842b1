#pragma once
// The layout around every route: the session, the client list and selection (shared with the
// pages as AppState), the navigation bar, and what stands below it.

#include <cstdint>
#include <optional>
#include <vector>

#include "records/diet.hpp"
#include "records/identity.hpp"
#include "ui/callback.hpp"
#include "ui/node.hpp"
#include "ui/runtime.hpp"

namespace app {

// Handles to the layout's state; copying it copies the handles. Provided by NavbarView, so only
// what renders inside the layout can read it.
struct AppState {
  ui::Signal<std::optional<records::Client>> selected_client;
  ui::Resource<std::vector<records::Client>> clients;
  ui::Resource<records::DietDivisionJoin> current_diet_division;
  // Loads the client list again.
  ui::Callback<void()> refresh_clients;
  // Selects the client with this id as soon as the loaded list holds it; none clears the
  // selection and any id still waiting for a reload.
  ui::Callback<void(std::optional<std::int64_t>)> select_client;
};

ui::Node NavbarView();

}  // namespace app
