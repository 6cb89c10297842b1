#include "app/src/state/clients.hpp"

#include <utility>

#include "app/src/main/hc.hpp"
#include "records/records.hpp"

namespace app {
namespace {

std::string client_path(std::int64_t id) {
  return "/api/client/" + std::to_string(id);
}

ui::Task<net::Outcome> create_then_select(AppState state, std::string title) {
  // Arguments are built before the await: g++ 12 mishandles temporaries that live across one.
  auto body = records::write(records::ClientForCreate{std::move(title)});
  auto outcome = co_await post("/api/client", std::move(body));
  if (outcome && outcome->ok()) {
    if (auto id = records::read<records::JSONID>(outcome->body)) {
      // Not in the loaded list yet: it waits as the pending id until the reload brings it.
      state.select_client(id->id);
      state.refresh_clients();
    }
  }
  co_return outcome;
}

ui::Task<net::Outcome> rename_then_reload(AppState state, std::int64_t id, std::string title) {
  auto path = client_path(id);
  auto body = records::write(records::ClientForFullUpdate{std::move(title)});
  auto outcome = co_await put(path, std::move(body));
  // The reload replaces the selection with its fresh copy, which carries the new name.
  if (outcome && outcome->ok()) state.refresh_clients();
  co_return outcome;
}

ui::Task<net::Outcome> delete_then_reload(AppState state, std::int64_t id) {
  auto path = client_path(id);
  auto outcome = co_await del(path);
  if (outcome && outcome->ok()) {
    state.select_client(std::nullopt);
    state.refresh_clients();
  }
  co_return outcome;
}

}  // namespace

ui::Task<net::Outcome> create_client(AppState state, std::string title) {
  auto scope = state.scope;
  auto work = create_then_select(std::move(state), std::move(title));
  co_return co_await ui::run_on(scope, std::move(work));
}

ui::Task<net::Outcome> rename_client(AppState state, std::int64_t id, std::string title) {
  auto scope = state.scope;
  auto work = rename_then_reload(std::move(state), id, std::move(title));
  co_return co_await ui::run_on(scope, std::move(work));
}

ui::Task<net::Outcome> delete_client(AppState state, std::int64_t id) {
  auto scope = state.scope;
  auto work = delete_then_reload(std::move(state), id);
  co_return co_await ui::run_on(scope, std::move(work));
}

}  // namespace app
