/*
 * Provides the forms that create, rename and delete a client. The writes go through create_client,
 * rename_client and delete_client on the app state. The three tasks here turn each outcome into an
 * optional message, and use_action values hold the busy flag and the last error for the render.
 * The edit form arms deletion on a first click, deletes on a second, and shows one error line for
 * both writes.
 */
#include "app/src/components/client_forms.hpp"

#include <optional>
#include <string>

#include "app/src/components/form_parts.hpp"
#include "app/src/error/error.hpp"
#include "app/src/state/app_state.hpp"
#include "app/src/state/clients.hpp"
#include "records/records.hpp"
#include "ui/action.hpp"

namespace app {
namespace {

using Text = ui::Signal<std::string>;
using Write = ui::Action<Error>;

// Shared by both forms: the client name input, bound to the title cell.
ui::Node title_field(Text title) {
  return ui::el("div", ui::cls("form-group"),
                ui::el("label", ui::attr("for", "title"), "Client Name:"),
                ui::el("input", ui::id("title"), ui::type("text"), ui::value(title.get()),
                       ui::on_input([title](std::string v) { title.set(v); }),
                       ui::placeholder("Enter client name"), ui::attr("required", "")));
}

// The writes run on the run's scope (app/src/state/clients.hpp); these turn their outcomes into
// the forms' messages.

ui::Task<std::optional<Error>> create(AppState state, Text title) {
  auto outcome = co_await create_client(state, title.peek());
  if (!outcome) co_return Error::network(outcome.error(), "Request failed");
  if (!outcome->ok()) {
    co_return Error::generic("Failed to create client: " + net::status_text(outcome->status));
  }
  // The answer must read as a JSON id; if it does not, the error shows and the typed name stays in
  // the field.
  if (auto id = records::read<records::JSONID>(outcome->body); !id) {
    co_return Error::generic("Failed to parse response: " + id.error().message);
  }
  // Emptied only after every check passed, so a failed create keeps the text for another try.
  title.set("");
  co_return std::nullopt;
}

// Leaves the title as typed on success, so the field keeps showing the new name.
ui::Task<std::optional<Error>> rename(AppState state, std::int64_t id, Text title) {
  auto outcome = co_await rename_client(state, id, title.peek());
  if (!outcome) co_return Error::network(outcome.error(), "Request failed");
  if (!outcome->ok()) {
    co_return Error::generic("Failed to save: " + net::status_text(outcome->status));
  }
  co_return std::nullopt;
}

ui::Task<std::optional<Error>> remove(AppState state, std::int64_t id,
                                      ui::Signal<bool> confirm_delete) {
  // Each failure disarms the confirmation, so the button goes back to Delete Client.
  auto outcome = co_await delete_client(state, id);
  if (!outcome) {
    confirm_delete.set(false);
    co_return Error::network(outcome.error(), "Delete request failed");
  }
  if (!outcome->ok()) {
    confirm_delete.set(false);
    co_return Error::generic("Failed to delete client: " + net::status_text(outcome->status));
  }
  co_return std::nullopt;
}

}  // namespace

ui::Node ClientCreateForm() {
  auto state = use_app_state();
  auto title = ui::use_signal(std::string());
  auto creating = ui::use_action<Error>();

  bool busy = creating.busy.get();
  return ui::el(
      "div", ui::cls("client-create-form"),
      ui::el("h1", ui::attr("tabindex", "-1"), ui::attr("autofocus", ""), "Create New Client"),
      ui::el("form", ui::on_submit([=] { creating.run(create(state, title)); }), title_field(title),
             ui::el("div", ui::cls("form-actions"),
                    ui::el("button", ui::cls("btn btn-primary"), ui::type("submit"),
                           ui::disabled(busy), busy ? "Creating..." : "Create Client"))),
      error_line(creating.error.get()));
}

ui::Node ClientEditForm(const ClientEditFormProps& props) {
  auto state = use_app_state();
  auto client = props.client;
  // Starts from the client's title at the first render.
  auto title = ui::use_signal(client.peek().title);
  auto saving = ui::use_action<Error>();
  auto deleting = ui::use_action<Error>();
  auto confirm_delete = ui::use_signal(false);
  // Reading client with get inside the effect ties it to that signal, so a new client value
  // overwrites the title field, typed edits included.
  ui::use_effect([client, title] { title.set(client.get().title); });

  auto saved = client.get();
  // Read with get, so the button's class, its label and the warning follow the armed state.
  bool armed = confirm_delete.get();
  bool removing = deleting.busy.get();
  bool busy = saving.busy.get();
  // The first click only arms the confirmation and shows the warning; a second click while armed
  // runs the delete.
  auto on_delete_click = [=] {
    if (!confirm_delete.peek()) {
      confirm_delete.set(true);
      return;
    }
    // The save error is cleared so the single error line shows this delete's outcome.
    saving.error.set(std::nullopt);
    deleting.run(remove(state, client.peek().id, confirm_delete));
  };
  auto on_save = [=] {
    // Likewise, the delete error is cleared before saving.
    deleting.error.set(std::nullopt);
    saving.run(rename(state, client.peek().id, title));
  };
  // One error line: the message of whichever write was tried last.
  auto error = deleting.error.get();
  // A delete error wins when both exist.
  if (!error) error = saving.error.get();
  return ui::el(
      "div", ui::id("client"),
      ui::el("div", ui::cls("client-header"),
             ui::el("h1", ui::attr("tabindex", "-1"), ui::attr("autofocus", ""),
                    "Edit Client: " + saved.title),
             ui::el("div", ui::cls("client-actions"),
                    ui::el("button", ui::cls(armed ? "btn btn-danger" : "btn btn-secondary"),
                           ui::disabled(removing), ui::on_click(on_delete_click),
                           removing ? "Deleting..." : (armed ? "Confirm Delete" : "Delete Client")),
                    armed ? ui::el("div", ui::cls("delete-warning"),
                                   "⚠️ This action is permanent and will delete all associated "
                                   "recipes, client-specific foods, etc.")
                          : ui::none())),
      ui::el("form", ui::on_submit(on_save), title_field(title),
             ui::el("div", ui::cls("form-actions"),
                    ui::el("button", ui::cls("btn btn-primary"), ui::type("submit"),
                           ui::disabled(busy), busy ? "Saving..." : "Save Changes"))),
      error_line(error));
}

}  // namespace app
