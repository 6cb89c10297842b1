#include "app/src/components/client_forms.hpp"

#include <optional>
#include <string>

#include "app/src/error/error.hpp"
#include "app/src/main/hc.hpp"
#include "app/src/views/navbar.hpp"
#include "records/records.hpp"

namespace app {
namespace {

using Text = ui::Signal<std::string>;
using ErrorCell = ui::Signal<std::optional<Error>>;
using Flag = ui::Signal<bool>;

ui::Node title_field(Text title) {
  return ui::el("div", ui::cls("form-group"),
                ui::el("label", ui::attr("for", "title"), "Client Name:"),
                ui::el("input", ui::id("title"), ui::type("text"), ui::value(title.get()),
                       ui::on_input([title](std::string v) { title.set(v); }),
                       ui::placeholder("Enter client name"), ui::attr("required", "")));
}

ui::Node error_line(const ErrorCell& error) {
  auto e = error.get();
  if (!e) return ui::none();
  return ui::el("div", ui::cls("error"), e->display());
}

std::string client_path(std::int64_t id) {
  return "/api/client/" + std::to_string(id);
}

ui::Task<void> create(Text title, Flag creating, ErrorCell error, AppState state) {
  creating.set(true);
  error.set(std::nullopt);
  // Arguments are built before the await: g++ 12 mishandles temporaries that live across one.
  auto body = records::write(records::ClientForCreate{title.peek()});
  auto outcome = co_await post("/api/client", std::move(body));
  if (!outcome) {
    error.set(Error::network(outcome.error(), "Request failed"));
  } else if (!outcome->ok()) {
    error.set(Error::generic("Failed to create client: " + net::status_text(outcome->status)));
  } else if (auto id = records::read<records::JSONID>(outcome->body); !id) {
    error.set(Error::generic("Failed to parse response: " + id.error().message));
  } else {
    // Not in the loaded list yet: it waits as the pending id until the reload brings it.
    state.select_client(id->id);
    state.refresh_clients();
    title.set("");
  }
  creating.set(false);
}

ui::Task<void> rename(std::int64_t id, Text title, Flag saving, ErrorCell error, AppState state) {
  saving.set(true);
  error.set(std::nullopt);
  auto path = client_path(id);
  auto body = records::write(records::ClientForFullUpdate{title.peek()});
  auto outcome = co_await put(path, std::move(body));
  if (!outcome) {
    error.set(Error::network(outcome.error(), "Request failed"));
  } else if (!outcome->ok()) {
    error.set(Error::generic("Failed to save: " + net::status_text(outcome->status)));
  } else {
    // The reload replaces the selection with its fresh copy, which carries the new name.
    state.refresh_clients();
  }
  saving.set(false);
}

ui::Task<void> remove(std::int64_t id, Flag deleting, Flag confirm_delete, ErrorCell error,
                      AppState state) {
  deleting.set(true);
  error.set(std::nullopt);
  auto path = client_path(id);
  auto outcome = co_await del(path);
  if (!outcome) {
    error.set(Error::network(outcome.error(), "Delete request failed"));
    confirm_delete.set(false);
  } else if (!outcome->ok()) {
    error.set(Error::generic("Failed to delete client: " + net::status_text(outcome->status)));
    confirm_delete.set(false);
  } else {
    state.select_client(std::nullopt);
    state.refresh_clients();
  }
  deleting.set(false);
}

}  // namespace

ui::Node ClientCreateForm() {
  auto state = ui::use_context<AppState>();
  auto title = ui::use_signal(std::string());
  auto creating = ui::use_signal(false);
  auto error = ui::use_signal<std::optional<Error>>(std::nullopt);

  bool busy = creating.get();
  return ui::el(
      "div", ui::cls("client-create-form"), ui::el("h1", "Create New Client"),
      ui::el("form", ui::on_submit([=] { ui::spawn(create(title, creating, error, state)); }),
             title_field(title),
             ui::el("div", ui::cls("form-actions"),
                    ui::el("button", ui::cls("btn btn-primary"), ui::type("submit"),
                           ui::disabled(busy), busy ? "Creating..." : "Create Client"))),
      error_line(error));
}

ui::Node ClientEditForm(const ClientEditFormProps& props) {
  auto state = ui::use_context<AppState>();
  auto client = props.client;
  auto title = ui::use_signal(client.peek().title);
  auto error = ui::use_signal<std::optional<Error>>(std::nullopt);
  auto saving = ui::use_signal(false);
  auto confirm_delete = ui::use_signal(false);
  auto deleting = ui::use_signal(false);
  ui::use_effect([client, title] { title.set(client.get().title); });

  auto saved = client.get();
  bool armed = confirm_delete.get();
  bool removing = deleting.get();
  bool busy = saving.get();
  auto on_delete_click = [=] {
    if (!confirm_delete.peek()) {
      confirm_delete.set(true);
      return;
    }
    ui::spawn(remove(client.peek().id, deleting, confirm_delete, error, state));
  };
  return ui::el(
      "div", ui::id("client"),
      ui::el("div", ui::cls("client-header"), ui::el("h1", "Edit Client: " + saved.title),
             ui::el("div", ui::cls("client-actions"),
                    ui::el("button", ui::cls(armed ? "btn btn-danger" : "btn btn-secondary"),
                           ui::disabled(removing), ui::on_click(on_delete_click),
                           removing ? "Deleting..." : (armed ? "Confirm Delete" : "Delete Client")),
                    armed ? ui::el("div", ui::cls("delete-warning"),
                                   "⚠️ This action is permanent and will delete all associated "
                                   "recipes, client-specific foods, etc.")
                          : ui::none())),
      ui::el("form", ui::on_submit([=] {
               ui::spawn(rename(client.peek().id, title, saving, error, state));
             }),
             title_field(title),
             ui::el("div", ui::cls("form-actions"),
                    ui::el("button", ui::cls("btn btn-primary"), ui::type("submit"),
                           ui::disabled(busy), busy ? "Saving..." : "Save Changes"))),
      error_line(error));
}

}  // namespace app
