#include "app/src/views/client.hpp"

#include <optional>
#include <string>

#include "app/src/components/client_forms.hpp"
#include "app/src/components/diet_division_management.hpp"
#include "app/src/components/diet_management.hpp"
#include "app/src/components/invitation_management.hpp"
#include "app/src/components/invitation_redeem.hpp"
#include "app/src/main/assets.hpp"
#include "app/src/state/app_state.hpp"
#include "records/identity.hpp"
#include "ui/runtime.hpp"

namespace app {

ui::Node ClientView() {
  auto state = use_app_state();
  auto selected = state.selected_client;
  auto client = ui::use_signal(selected.peek());
  ui::use_effect([selected, client] { client.set(selected.get()); });
  auto shown = ui::use_memo([client] { return client.get().value_or(records::Client{}); });
  // The diet and division sections reload on every change either of them makes.
  auto plan_revision = ui::use_signal<std::uint64_t>(0);

  auto current = client.get();
  ui::Node body = ui::none();
  if (current) {
    body = ui::el("div", ui::id("client"), ui::cls("with-resources"), ui::attr("role", "main"),
                  // Keyed by the client: another client gets a fresh form, so a delete armed
                  // for one client can never delete the next one shown.
                  ui::component(&ClientEditForm, ClientEditFormProps{shown}).with_key(current->id),
                  ui::el("div", ui::cls("client-resources-container"),
                         ui::component(&DietManagement, DietManagementProps{shown, plan_revision}),
                         ui::component(&DietDivisionManagement,
                                       DietDivisionManagementProps{*current, plan_revision}),
                         ui::component(&InvitationManagement, InvitationManagementProps{shown})));
  } else {
    body = ui::el("div", ui::cls("no-client-layout"), ui::attr("role", "main"),
                  ui::component(&ClientCreateForm), ui::component(&InvitationRedeem));
  }
  return ui::fragment(ui::stylesheet(std::string(CLIENT_CSS)), std::move(body));
}

}  // namespace app
