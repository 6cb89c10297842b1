/*
 * Lays out every page. The bar holds the brand and, for a signed-in user, the client selector,
 * links and logout; below it stands the page itself, the sign-in page or a redirect notice.
 * Signed-in state comes from USER, and the client list and selection come from the app state.
 * Choosing a client writes the selection signal, which the selector then shows. An effect sends a
 * signed-in user away from an invitation link to the recipes page.
 */
#include "app/src/views/navbar.hpp"

#include <charconv>
#include <string>
#include <utility>

#include "app/src/components/service_status.hpp"
#include "app/src/components/version_check.hpp"
#include "app/src/main/assets.hpp"
#include "app/src/main/config.hpp"
#include "app/src/main/route.hpp"
#include "app/src/main/user.hpp"
#include "app/src/state/app_state.hpp"
#include "app/src/state/diagnostic.hpp"
#include "app/src/views/auth.hpp"
#include "records/records.hpp"
#include "ui/router.hpp"

namespace app {
namespace {

using ClientList = std::vector<records::Client>;
using Selection = ui::Signal<std::optional<records::Client>>;

// Returns a pointer into LIST, valid only while LIST lives, or nullptr when no client has that id.
const records::Client* find_in(const ClientList& list, std::int64_t id) {
  for (const auto& client : list) {
    if (client.id == id) return &client;
  }
  return nullptr;
}

// The whole text must be a decimal number: "12" gives 12, while "12a" and "" give nullopt.
std::optional<std::int64_t> parse_id(std::string_view text) {
  std::int64_t id = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return id;
}

ui::Node client_selector(const std::optional<ClientList>& list,
                         std::optional<std::int64_t> selected_id, Selection selected) {
  if (!list) return ui::el("div", ui::cls("loading-clients"), "Loading clients...");
  std::vector<ui::Node> options;
  // The value "0" stands for no selection, and the change handler turns it back into an empty
  // selection.
  options.push_back(ui::el("option", ui::key("none"), ui::attr("value", "0"), "Select Client"));
  for (const auto& client : *list) {
    options.push_back(ui::el("option", ui::key(client.id),
                             ui::attr("value", std::to_string(client.id)), client.title));
  }
  // The list as rendered: a choice is looked up where the user saw it.
  auto on_choose = [selected, rendered = *list](const ui::Event& e) {
    // Text that is not a number is ignored, and an id absent from the rendered list leaves the
    // selection unchanged.
    auto id = parse_id(e.value);
    if (!id) return;
    if (*id == 0) {
      selected.set(std::nullopt);
      return;
    }
    if (const auto* found = find_in(rendered, *id)) selected.set(*found);
  };
  // The selector is narrower than a long name: its tooltip and accessible name carry it whole.
  std::string chosen = "Select Client";
  if (selected_id) {
    if (const auto* found = find_in(*list, *selected_id)) chosen = found->title;
  }
  // The shown value is the selected id, or 0 when none is selected, which picks the first option.
  return ui::el("select", ui::cls("client-selector"), ui::attr("title", chosen),
                ui::attr("aria-label", "Client: " + chosen),
                ui::value(std::to_string(selected_id.value_or(0))), ui::on_change(on_choose),
                std::move(options));
}

ui::Node session_notice(const std::optional<std::string>& notice) {
  if (!notice) return ui::none();
  return ui::el("div", ui::cls("session-notice"), ui::attr("role", "status"), *notice);
}

}  // namespace

ui::Node NavbarView() {
  auto state = use_app_state();
  auto user = USER();
  auto authenticated = ui::use_memo([user] { return user.get().has_value(); });
  auto selected = state.selected_client;
  auto clients = state.clients;
  auto selected_id = ui::use_memo([selected]() -> std::optional<std::int64_t> {
    auto client = selected.get();
    if (!client) return std::nullopt;
    diagnostic("new client from selected_client client: " + records::to_string(*client));
    return client->id;
  });
  // Sends a user who is signed in on an invitation link to the recipes page.
  ui::use_effect([authenticated] {
    auto route = ui::use_route<Route>();
    if (authenticated.get() && route && route->kind() == Route::Kind::InviteView) {
      ui::navigate(Route::recipes_view());
    }
  });

  bool signed_in = authenticated.get();
  auto id = selected_id.get();
  auto route = ui::use_route<Route>();

  ui::Node center = ui::el("div", ui::cls("navbar-center"));
  ui::Node right = ui::none();
  if (signed_in) {
    center =
        ui::el("div", ui::cls("navbar-center"), client_selector(clients.get(), id, selected),
               ui::link(Route::client_view(), "Clients"),
               ui::link(Route::recipes_view(), "Recipes"), ui::link(Route::food_view(), "Foods"));
    // Logout is the app state's callback; the bar only calls it.
    right = ui::el("div", ui::cls("navbar-right"), ui::link(Route::account_view(), "Account"),
                   ui::el("a", ui::href(std::string(config::SUPPORT_URL)),
                          ui::attr("target", "_blank"), "Support"),
                   ui::el("button", ui::cls("logout-btn"),
                          ui::on_click([logout = state.logout] { logout(); }), "Logout"));
  }

  ui::Node below = ui::none();
  // Checked first: while a signed-in user is on an invitation link, the notice shows until the
  // effect has navigated away. Otherwise a signed-in user or a public route gets the page, and
  // anyone else gets the sign-in page.
  if (signed_in && route && route->kind() == Route::Kind::InviteView) {
    below = ui::el("div", "Redirecting...");
  } else if (signed_in || (route && is_public(*route))) {
    below = ui::outlet();
  } else {
    // The route stays as it is: once signed in, the page that was asked for appears.
    below = ui::component(&AuthView);
  }

  return ui::fragment(ui::stylesheet(std::string(NAVBAR_CSS)), ui::component(&ServiceStatusBanner),
                      ui::component(&VersionCheck),
                      ui::el("div", ui::id("navbar"), ui::attr("role", "navigation"),
                             ui::el("div", ui::cls("navbar-left"),
                                    ui::link(Route::recipes_view(), ui::cls("navbar-brand"),
                                             ui::el("span", ui::cls("brand-quor"), "Quor"),
                                             ui::el("span", ui::cls("brand-vel"), "vel"))),
                             std::move(center), std::move(right)),
                      session_notice(state.notice.get()), std::move(below));
}

}  // namespace app
