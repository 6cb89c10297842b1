/*
 * Shows the signed-in user's details in an editable form and saves them as a full update. Each
 * field is a text signal seeded once from USER when the page opens, and typing writes to that
 * signal. Save copies the signals into a UserForFullUpdate and PUTs it to the user's path. The
 * save task reports through three signals shared with the page: loading, which disables the
 * button, and error and success, which each show one message. A successful save replaces USER with
 * the user the service sends back.
 */
#include "app/src/views/account.hpp"

#include <optional>
#include <string>
#include <utility>

#include "app/src/components/trim.hpp"
#include "app/src/main/hc.hpp"
#include "app/src/main/user.hpp"
#include "records/records.hpp"
#include "ui/runtime.hpp"
#include "ui/task.hpp"

namespace app {
namespace {

using Text = ui::Signal<std::string>;
using Message = ui::Signal<std::optional<std::string>>;

// One text signal per form field. The save task gets a copy of this struct and reads the fields
// when it builds the body.
struct AccountCells {
  Text first_name, middle_name, last_name, email, phone, street, city, state, zip, country;
  friend bool operator==(const AccountCells&, const AccountCells&) = default;
};

// A blank or whitespace-only field becomes absent rather than an empty string: "  Ann " gives
// "Ann", while "   " gives nullopt.
std::optional<std::string> trimmed_or_absent(const Text& cell) {
  auto text = trim(cell.peek());
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

// Email is always sent, trimmed, even when it is empty. Every other field goes through
// trimmed_or_absent, so a cleared field is sent as absent.
records::UserForFullUpdate update_of(const AccountCells& c) {
  records::UserForFullUpdate u;
  u.email = std::string(trim(c.email.peek()));
  u.phone = trimmed_or_absent(c.phone);
  u.street = trimmed_or_absent(c.street);
  u.city = trimmed_or_absent(c.city);
  u.state = trimmed_or_absent(c.state);
  u.zip = trimmed_or_absent(c.zip);
  u.country = trimmed_or_absent(c.country);
  u.first_name = trimmed_or_absent(c.first_name);
  u.middle_name = trimmed_or_absent(c.middle_name);
  u.last_name = trimmed_or_absent(c.last_name);
  return u;
}

// Reports exactly one outcome, checked in this order: no answer, a refused status, a body that is
// not a user, or success. Loading is cleared after any of them, so the button comes back in every
// case.
ui::Task<void> save(std::int64_t user_id, AccountCells cells, ui::Signal<bool> loading,
                    Message error, Message success) {
  auto path = "/api/user/" + std::to_string(user_id);
  auto body = records::write(update_of(cells));
  auto outcome = co_await put(path, std::move(body));
  if (!outcome) {
    error.set("Network error: " + outcome.error().description);
  } else if (!outcome->ok()) {
    error.set("Failed to update account: " + net::status_text(outcome->status));
  } else if (auto user = records::read<records::User>(outcome->body); !user) {
    error.set("Failed to parse server response");
  } else {
    USER().set(std::move(*user));
    success.set("Account information updated successfully!");
  }
  loading.set(false);
}

// The input shows the cell's current text and writes each keystroke back to it. Only the email
// field passes required.
ui::Node field(const char* id, const char* label, const char* type, Text cell,
               bool required = false) {
  auto input = ui::el("input", ui::id(id), ui::type(type), ui::value(cell.get()),
                      ui::on_input([cell](std::string v) { cell.set(std::move(v)); }));
  if (required) input.attrs.push_back(ui::attr("required", ""));
  return ui::el("div", ui::cls("form-group"), ui::el("label", ui::attr("for", id), label),
                std::move(input));
}

}  // namespace

ui::Node AccountView() {
  auto user = USER();
  // Filled once from the user as the page opens; later changes of USER do not refill them.
  const auto& initial = ui::use_hook([user] { return user.peek().value_or(records::User{}); });
  auto cell = [](const std::optional<std::string>& value) {
    return ui::use_signal(value.value_or(std::string()));
  };
  // Email is seeded directly, while the other fields go through cell, which turns an absent value
  // into an empty string. The order here must follow the member order of AccountCells.
  AccountCells cells{cell(initial.first_name), cell(initial.middle_name),
                     cell(initial.last_name),  ui::use_signal(initial.email),
                     cell(initial.phone),      cell(initial.street),
                     cell(initial.city),       cell(initial.state),
                     cell(initial.zip),        cell(initial.country)};
  auto loading = ui::use_signal(false);
  auto error = ui::use_signal<std::optional<std::string>>(std::nullopt);
  auto success = ui::use_signal<std::optional<std::string>>(std::nullopt);

  auto current = user.get();
  // The layout shows the sign-in page while nobody is signed in; this covers the render in
  // which a logout reaches the page before the layout replaces it.
  if (!current) return ui::none();
  bool busy = loading.get();
  // Captures the user id of this render. The loading check makes a second submit do nothing while
  // a save is running. Earlier messages are cleared before the new save starts, so only its
  // outcome shows.
  auto on_save = [=, id = current->id] {
    if (loading.peek()) return;
    loading.set(true);
    error.set(std::nullopt);
    success.set(std::nullopt);
    ui::spawn(save(id, cells, loading, error, success));
  };

  // The error and success blocks are built only when their signal holds a message; otherwise they
  // render nothing.
  ui::Node error_part = ui::none();
  if (auto message = error.get()) {
    error_part =
        ui::el("div", ui::cls("error-messages"),
               ui::el("div", ui::cls("error-message"), ui::attr("role", "alert"), *message));
  }
  ui::Node success_part = ui::none();
  if (auto message = success.get()) {
    success_part = ui::el("div", ui::cls("success-message"), ui::attr("role", "status"), *message);
  }
  return ui::el(
      "div", ui::cls("view-container"), ui::attr("role", "main"),
      ui::el("h1", ui::attr("tabindex", "-1"), ui::attr("autofocus", ""), "Account Settings"),
      std::move(error_part), std::move(success_part),
      ui::el("form", ui::on_submit(on_save),
             ui::el("div", ui::cls("form-section"), ui::el("h2", "Personal Information"),
                    ui::el("div", ui::cls("form-row"),
                           field("first_name", "First Name", "text", cells.first_name),
                           field("middle_name", "Middle Name", "text", cells.middle_name),
                           field("last_name", "Last Name", "text", cells.last_name))),
             ui::el("div", ui::cls("form-section"), ui::el("h2", "Contact Information"),
                    field("email", "Email", "email", cells.email, /*required=*/true),
                    field("phone", "Phone", "tel", cells.phone)),
             ui::el("div", ui::cls("form-section"), ui::el("h2", "Address"),
                    field("street", "Street Address", "text", cells.street),
                    ui::el("div", ui::cls("form-row"), field("city", "City", "text", cells.city),
                           field("state", "State", "text", cells.state),
                           field("zip", "ZIP Code", "text", cells.zip)),
                    field("country", "Country", "text", cells.country)),
             ui::el("div", ui::cls("form-actions"),
                    ui::el("button", ui::cls("btn btn-primary"), ui::type("submit"),
                           ui::disabled(busy), busy ? "Saving..." : "Save Changes"))));
}

}  // namespace app
