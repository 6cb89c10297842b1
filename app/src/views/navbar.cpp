#include "app/src/views/navbar.hpp"

#include <charconv>
#include <cstdio>
#include <string>
#include <utility>

#include "app/src/components/version_check.hpp"
#include "app/src/main/assets.hpp"
#include "app/src/main/config.hpp"
#include "app/src/main/hc.hpp"
#include "app/src/main/route.hpp"
#include "app/src/main/user.hpp"
#include "app/src/views/auth.hpp"
#include "records/records.hpp"
#include "ui/router.hpp"

namespace app {
namespace {

using ClientList = std::vector<records::Client>;
using Selection = ui::Signal<std::optional<records::Client>>;
using PendingId = ui::Signal<std::optional<std::int64_t>>;

// The diagnostic lines go to standard output, one per event, flushed so that a host's log shows
// them in order with its own.
void diagnostic(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string describe(const base::Result<ClientList, records::DecodeError>& list) {
  if (!list) return "(no list: " + list.error().message + ")";
  std::string out = "[";
  for (const auto& client : *list) {
    if (out.size() > 1) out += ", ";
    out += records::to_string(client);
  }
  return out + "]";
}

const records::Client* find_client(const ClientList& list, std::int64_t id) {
  for (const auto& client : list) {
    if (client.id == id) return &client;
  }
  return nullptr;
}

void set_user(const UserCell& user, std::optional<records::User> value) {
  // Restarting the client list for a user who did not change would only repeat the same load.
  if (user.peek() != value) user.set(std::move(value));
}

ui::Task<void> check_session(UserCell user) {
  // A sign-in that lands while the check is on its way is newer than the check's answer, which
  // was asked without the new session cookie: the answer then must not sign the user out.
  auto at_start = user.peek();
  auto apply = [user, at_start](std::optional<records::User> value) {
    if (user.peek() == at_start) set_user(user, std::move(value));
  };
  auto check = co_await get("/api/auth/check");
  if (!check) co_return;  // could not ask: nothing is known about the session
  auto id = records::read<records::JSONID>(check->body);
  if (!id) {
    apply(std::nullopt);
    co_return;
  }
  // Paths are built before the await: g++ 12 mishandles temporaries that live across one.
  auto user_path = "/api/user/" + std::to_string(id->id);
  auto fetched = co_await get(user_path);
  if (!fetched) {
    diagnostic("Error fetching user data: " + fetched.error().description);
    apply(std::nullopt);
    co_return;
  }
  auto decoded = records::read<records::User>(fetched->body);
  apply(decoded ? std::optional<records::User>(std::move(*decoded)) : std::nullopt);
}

ui::Task<std::optional<ClientList>> load_clients(std::optional<records::User> user) {
  diagnostic("in client list async closure");
  if (!user) co_return std::nullopt;
  auto outcome = co_await get("/api/client");
  if (!outcome) co_return std::nullopt;
  diagnostic("returned response from the api/client");
  auto list = records::read<ClientList>(outcome->body);
  diagnostic("clients " + describe(list));
  if (!list) co_return std::nullopt;
  co_return std::move(*list);
}

ui::Task<std::optional<records::DietDivisionJoin>> load_current_diet(
    std::optional<records::Client> client) {
  if (!client) co_return std::nullopt;
  auto base = "/api/client/" + std::to_string(client->id) + "/diet";
  auto current_path = base + "?current=true";
  auto diets = co_await load<std::vector<records::Diet>>(current_path);
  if (!diets || diets->empty()) co_return std::nullopt;
  auto join_path = base + "/" + std::to_string(diets->front().id);
  co_return co_await load<records::DietDivisionJoin>(join_path);
}

// Runs after each render in which the client list got a new value.
void select_automatically(const std::optional<ClientList>& list, Selection selected,
                          PendingId pending) {
  if (!list) return;
  if (auto waiting = pending.peek()) {
    if (const auto* found = find_client(*list, *waiting)) {
      diagnostic("Selecting pending client: " + records::to_string(*found));
      selected.set(*found);
      pending.set(std::nullopt);
    }
    return;  // not there yet: it stays pending for the next load
  }
  auto current = selected.peek();
  if (!current) {
    if (list->empty()) return;
    diagnostic("Auto-selecting first client: " + records::to_string(list->front()));
    selected.set(list->front());
    return;
  }
  if (const auto* fresh = find_client(*list, current->id)) {
    diagnostic("Updating selected client with fresh data: " + records::to_string(*fresh));
    selected.set(*fresh);
  }
}

ui::Task<void> logout(UserCell user, Selection selected, ui::Resource<ClientList> clients) {
  auto outcome = co_await post("/api/auth/logout");
  if (!outcome) co_return;  // whatever the status, the session is over for this application
  set_user(user, std::nullopt);
  selected.set(std::nullopt);
  clients.restart();
}

bool is_public(Route::Kind kind) {
  return kind == Route::Kind::AlphaView || kind == Route::Kind::ForgotPasswordView ||
         kind == Route::Kind::PasswordResetConfirmView || kind == Route::Kind::InviteView;
}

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
  options.push_back(ui::el("option", ui::key("none"), ui::attr("value", "0"), "Select Client"));
  for (const auto& client : *list) {
    options.push_back(ui::el("option", ui::key(client.id),
                             ui::attr("value", std::to_string(client.id)), client.title));
  }
  // The list as rendered: a choice is looked up where the user saw it.
  auto on_choose = [selected, rendered = *list](const ui::Event& e) {
    auto id = parse_id(e.value);
    if (!id) return;
    if (*id == 0) {
      selected.set(std::nullopt);
      return;
    }
    if (const auto* found = find_client(rendered, *id)) selected.set(*found);
  };
  return ui::el("select", ui::cls("client-selector"),
                ui::value(std::to_string(selected_id.value_or(0))), ui::on_change(on_choose),
                std::move(options));
}

}  // namespace

ui::Node NavbarView() {
  auto user = USER();
  auto authenticated = ui::use_memo([user] { return user.get().has_value(); });
  auto selected = ui::use_signal<std::optional<records::Client>>(std::nullopt);
  auto pending = ui::use_signal<std::optional<std::int64_t>>(std::nullopt);
  auto selected_id = ui::use_memo([selected]() -> std::optional<std::int64_t> {
    auto client = selected.get();
    if (!client) return std::nullopt;
    diagnostic("new client from selected_client client: " + records::to_string(*client));
    return client->id;
  });
  auto clients = ui::use_resource([user] {
    diagnostic("in client list closure");
    return load_clients(user.get());
  });
  auto diet = ui::use_resource([selected] { return load_current_diet(selected.get()); });
  ui::use_effect([user] { ui::spawn(check_session(user)); });
  ui::use_effect(
      [clients, selected, pending] { select_automatically(clients.get(), selected, pending); });
  ui::use_effect([authenticated] {
    auto route = ui::use_route<Route>();
    if (authenticated.get() && route && route->kind() == Route::Kind::InviteView) {
      ui::navigate(Route::recipes_view());
    }
  });

  const auto& state = ui::use_hook([&] {
    return AppState{
        .selected_client = selected,
        .clients = clients,
        .current_diet_division = diet,
        .refresh_clients = [clients] { clients.restart(); },
        .select_client =
            [selected, pending, clients](std::optional<std::int64_t> id) {
              if (!id) {
                selected.set(std::nullopt);
                pending.set(std::nullopt);
                return;
              }
              if (auto list = clients.peek()) {
                if (const auto* found = find_client(*list, *id)) {
                  selected.set(*found);
                  return;
                }
              }
              pending.set(id);
            },
    };
  });
  ui::provide_context(state);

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
    right = ui::el("div", ui::cls("navbar-right"), ui::link(Route::account_view(), "Account"),
                   ui::el("a", ui::href(std::string(config::SUPPORT_URL)),
                          ui::attr("target", "_blank"), "Support"),
                   ui::el("button", ui::cls("logout-btn"), ui::on_click([user, selected, clients] {
                            ui::spawn(logout(user, selected, clients));
                          }),
                          "Logout"));
  }

  ui::Node below = ui::none();
  if (signed_in && route && route->kind() == Route::Kind::InviteView) {
    below = ui::el("div", "Redirecting...");
  } else if (signed_in || (route && is_public(route->kind()))) {
    below = ui::outlet();
  } else {
    // The route stays as it is: once signed in, the page that was asked for appears.
    below = ui::component(&AuthView);
  }

  return ui::fragment(ui::stylesheet(std::string(NAVBAR_CSS)), ui::component(&VersionCheck),
                      ui::el("div", ui::id("navbar"),
                             ui::el("div", ui::cls("navbar-left"),
                                    ui::link(Route::recipes_view(), ui::cls("navbar-brand"),
                                             ui::el("span", ui::cls("brand-quor"), "Quor"),
                                             ui::el("span", ui::cls("brand-vel"), "vel"))),
                             std::move(center), std::move(right)),
                      std::move(below));
}

}  // namespace app
