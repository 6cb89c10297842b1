/*
 * Builds the run-wide state. It creates signals for the selection, a pending id and a notice, a
 * client-list resource whose loader reads the user, and a diet resource whose loader reads the
 * selection. One effect spawns the session check. Another passes each list that has just become
 * ready to select_automatically, which resolves a pending id, picks the first client when nothing
 * is selected, or swaps in the fresh copy of the selected client. select_client selects at once
 * when the loaded list already holds the id; otherwise it parks the id as pending. The handles are
 * gathered into AppState and provided as context.
 */
#include "app/src/state/app_state.hpp"

#include <string>
#include <utility>

#include "app/src/main/hc.hpp"
#include "app/src/main/user.hpp"
#include "app/src/state/diagnostic.hpp"
#include "app/src/state/session.hpp"
#include "records/records.hpp"

namespace app {
namespace {

using ClientList = std::vector<records::Client>;
using Selection = ui::Signal<std::optional<records::Client>>;
using PendingId = ui::Signal<std::optional<std::int64_t>>;

std::string describe(const base::Result<ClientList, records::DecodeError>& list) {
  // On a decode failure the description is the error message instead of a list.
  if (!list) return "(no list: " + list.error().message + ")";
  std::string out = "[";
  for (const auto& client : *list) {
    // A size above 1 means a client has already been written after the '['.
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

ui::Task<std::optional<ClientList>> load_clients(std::optional<records::User> user) {
  diagnostic("in client list async closure");
  // Without a user no request is made, and the list is none.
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
  // Only the first diet returned for current=true is joined; an empty answer or a failed load
  // gives no diet.
  if (!diets || diets->empty()) co_return std::nullopt;
  auto join_path = base + "/" + std::to_string(diets->front().id);
  co_return co_await load<records::DietDivisionJoin>(join_path);
}

// Runs after each render in which the client list got a new value.
void select_automatically(const std::optional<ClientList>& list, Selection selected,
                          PendingId pending) {
  if (!list) return;
  // A pending id takes priority: while one waits, neither picking the first client nor refreshing
  // the current selection happens.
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
  // A selected client missing from the new list keeps its old copy; the selection is not cleared.
  if (const auto* fresh = find_client(*list, current->id)) {
    diagnostic("Updating selected client with fresh data: " + records::to_string(*fresh));
    selected.set(*fresh);
  }
}

ui::Task<void> logout(UserCell user, Selection selected, ui::Resource<ClientList> clients,
                      ui::Signal<std::optional<std::string>> notice) {
  auto outcome = co_await post("/api/auth/logout");
  // Whatever the status, the session is over for this application. A user who signs out of a
  // shared computer must be signed out even when the service cannot be told.
  if (!outcome) {
    notice.set(
        "Signed out on this computer. The Quorvel service could not be reached, so the session "
        "there ends when it expires.");
  }
  set_user(user, std::nullopt);
  selected.set(std::nullopt);
  // The restart comes after the user is cleared, so the loader sees no user and yields no list.
  clients.restart();
}

}  // namespace

void provide_app_state() {
  auto user = USER();
  auto scope = ui::use_scope();
  auto selected = ui::use_signal<std::optional<records::Client>>(std::nullopt);
  auto pending = ui::use_signal<std::optional<std::int64_t>>(std::nullopt);
  auto notice = ui::use_signal<std::optional<std::string>>(std::nullopt);
  // A new sign-in makes an old notice about the session obsolete.
  ui::use_effect([user, notice] {
    // This clears only while a user is present, so the notice that logout sets survives the user
    // becoming none.
    if (user.get() && notice.peek()) notice.set(std::nullopt);
  });
  auto clients = ui::use_resource([user] {
    diagnostic("in client list closure");
    return load_clients(user.get());
  });
  auto diet = ui::use_resource([selected] { return load_current_diet(selected.get()); });
  ui::use_effect([user] { ui::spawn(check_session(user)); });
  // Only a list that just arrived decides: while a reload runs, the old list is still readable
  // but the selection must wait for the new one.
  ui::use_effect([clients, selected, pending] {
    auto list = clients.state();
    if (list.status == ui::LoadStatus::ready) select_automatically(list.value, selected, pending);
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
              // With no list loaded yet, the id is parked as well, and select_automatically
              // resolves it once a list arrives.
              if (auto list = clients.peek()) {
                if (const auto* found = find_client(*list, *id)) {
                  selected.set(*found);
                  return;
                }
              }
              pending.set(id);
            },
        .logout = [scope, user, selected, clients,
                   notice] { scope.spawn(logout(user, selected, clients, notice)); },
        .notice = notice,
        .scope = scope,
    };
  });
  ui::provide_context(state);
}

AppState use_app_state() {
  return ui::use_context<AppState>();
}

}  // namespace app
