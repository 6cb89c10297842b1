#include "app/src/views/food.hpp"

#include <optional>
#include <string>

#include "app/src/components/food_management.hpp"
#include "app/src/main/assets.hpp"
#include "app/src/state/app_state.hpp"
#include "records/identity.hpp"
#include "ui/runtime.hpp"

namespace app {

ui::Node FoodView() {
  auto selected = use_app_state().selected_client;
  auto client = ui::use_signal(selected.peek());
  ui::use_effect([selected, client] { client.set(selected.get()); });

  auto current = client.get();
  ui::Node body = ui::none();
  if (current) {
    // Not keyed by the client: another client changes the title and the forms' client, and
    // the list, which is the user's and not the client's, is not loaded again.
    body = ui::component(&FoodManagement, FoodManagementProps{*current});
  } else {
    body = ui::el("div", ui::cls("food-no-client"), ui::attr("role", "main"),
                  ui::el("h2", "No Client Selected"),
                  ui::el("p",
                         "Please select a client from the dropdown in the top right to manage "
                         "foods."));
  }
  return ui::fragment(ui::stylesheet(std::string(FOOD_CSS)), std::move(body));
}

}  // namespace app
