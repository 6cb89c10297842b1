/*
 * Shows one client's invitations and lets the user send and revoke them. InvitationManagement owns
 * the state: a resource that loads the list, a flag for the create form, an action that runs
 * revokes, and the id of the last revoke. It hands each row to InvitationItem and the open form to
 * InvitationForm. A successful send or revoke restarts the list resource, so the rows come from a
 * fresh load rather than from local edits. The load state becomes the section's spinner, error,
 * list or empty message.
 */
#include "app/src/components/invitation_management.hpp"

#include <string>
#include <utility>
#include <vector>

#include "app/src/components/client_resource_section.hpp"
#include "app/src/components/form_parts.hpp"
#include "app/src/main/hc.hpp"
#include "records/records.hpp"
#include "ui/action.hpp"

namespace app {
namespace {

using Invitations = ui::Resource<std::vector<records::Invitation>>;
using Text = ui::Signal<std::string>;

// Fetches the client's invitations. The resource created in InvitationManagement restarts this
// task whenever the list must be reloaded.
ui::Task<ui::Loaded<std::vector<records::Invitation>>> load_invitations(std::int64_t client_id) {
  auto path = "/api/client/" + std::to_string(client_id) + "/invitations";
  co_return co_await fetch<std::vector<records::Invitation>>(std::move(path));
}

// Takes the email as a signal handle, so a success can clear the very field the form shows, while
// any failure keeps the text for another try. A failed connection and a refused status give
// different errors, and on_sent runs only after success.
ui::Task<std::optional<Error>> send_invitation(std::int64_t client_id, Text email,
                                               ui::Callback<void()> on_sent) {
  auto path = "/api/client/" + std::to_string(client_id) + "/invitation";
  auto body = records::write(records::InvitationForCreate{email.peek()});
  auto outcome = co_await post(path, std::move(body));
  if (!outcome) co_return Error::network(outcome.error(), "Request failed");
  if (!outcome->ok()) {
    co_return Error::generic("Failed to send invitation: " + net::status_text(outcome->status));
  }
  email.set("");
  if (on_sent) on_sent();
  co_return std::nullopt;
}

// A refused revoke is reported on its item: the list is left as it is, so the person knows the
// invitation is still usable.
ui::Task<std::optional<Error>> revoke(std::int64_t invitation_id, Invitations invitations) {
  auto path = "/api/invitation/" + std::to_string(invitation_id) + "/revoke";
  std::optional<std::string> no_body;
  auto outcome = co_await post(path, std::move(no_body));
  if (!outcome) co_return Error::network(outcome.error(), "Revoke request failed");
  if (!outcome->ok()) {
    co_return Error::generic("Failed to revoke invitation: " + net::status_text(outcome->status));
  }
  // Reloaded only on success, so the item then shows the status the service reports.
  invitations.restart();
  co_return std::nullopt;
}

bool is_pending(const records::Invitation& invitation) {
  return invitation.status == records::InvitationStatus::Pending;
}

ui::Node meta(std::string text) {
  return ui::el("div", ui::cls("resource-meta-item"), std::move(text));
}

}  // namespace

std::string_view invitation_status_label(records::InvitationStatus status) {
  switch (status) {
    case records::InvitationStatus::Pending:
      return "Pending";
    case records::InvitationStatus::Accepted:
      return "Accepted";
    case records::InvitationStatus::Expired:
      return "Expired";
    case records::InvitationStatus::Revoked:
      return "Revoked";
  }
  // Reached only for a value outside the four listed statuses; the item then shows an empty label.
  return "";
}

ui::Node InvitationManagement(const InvitationManagementProps& props) {
  auto client = props.client;
  auto show_form = ui::use_signal(false);
  // Whether the last finished load failed: a reload keeps showing that outcome until its own
  // answer lands, as it keeps showing the last list.
  auto last_failed = ui::use_signal(false);
  // The loader reads the client's id when the load runs, so a restart fetches for the client shown
  // at that moment.
  auto invitations = ui::use_resource([client] { return load_invitations(client.get().id); });
  auto revoking = ui::use_action<Error>();
  auto revoked_id = ui::use_signal<std::optional<std::int64_t>>(std::nullopt);
  // Records the outcome of each finished load, while a running load leaves the flag as it was.
  // Example: a load fails (flag true), then a reload starts, and the flag stays true until that
  // reload answers.
  ui::use_effect([invitations, last_failed] {
    auto status = invitations.status();
    if (status != ui::LoadStatus::loading) last_failed.set(status == ui::LoadStatus::failed);
  });

  struct Handlers {
    ui::Callback<void()> toggle_form;
    ui::Callback<void()> sent;
    ui::Callback<void(std::int64_t)> revoke;
  };
  // The handlers capture only signal and resource handles and read them with peek when they run.
  // They therefore act on the current state, not on values seen during one render.
  const auto& h = ui::use_hook([=] {
    return Handlers{[show_form] { show_form.set(!show_form.peek()); },
                    [show_form, invitations] {
                      show_form.set(false);
                      invitations.restart();
                    },
                    [revoking, revoked_id, invitations](std::int64_t id) {
                      if (revoking.busy.peek()) return;  // one revoke at a time
                      // The id is stored before the run starts. An error that comes back then
                      // lands on the row that was revoked, and a later revoke of another row moves
                      // it there.
                      revoked_id.set(id);
                      revoking.run(revoke(id, invitations));
                    }};
  });

  auto loaded = invitations.state();
  // A failure counts while the resource reports failed. It also counts during a reload that has no
  // value yet when the last finished load failed, which keeps the error up instead of the
  // first-load spinner. Example: loading, no value and last_failed true give settled_failure true
  // and first_load false.
  bool settled_failure =
      loaded.status == ui::LoadStatus::failed ||
      (loaded.status == ui::LoadStatus::loading && !loaded.value && last_failed.get());
  bool first_load = loaded.status == ui::LoadStatus::loading && !loaded.value && !settled_failure;
  const auto revoke_error = revoking.error.get();
  const auto failed_id = revoked_id.get();

  ClientResourceSectionProps section;
  section.title = "Invitations";
  section.loading = first_load;
  if (settled_failure) section.error = "Failed to load invitations";
  section.show_create_form = show_form.get();
  section.create_button_text = "Send Invitation";
  section.on_create_click = h.toggle_form;
  if (section.show_create_form) {
    section.create_form = ui::component(
        &InvitationForm,
        InvitationFormProps{.client_id = client.get().id, .on_invitation_sent = h.sent});
  }
  // Rows are built only for a non-empty loaded list and never beside the load error. They are
  // keyed by invitation id, and only the row whose id was revoked last gets the revoke error.
  if (loaded.value && !loaded.value->empty() && !settled_failure) {
    std::vector<ui::Node> items;
    for (const auto& invitation : *loaded.value) {
      std::optional<Error> error;
      if (revoke_error && failed_id == invitation.id) error = revoke_error;
      items.push_back(ui::component(&InvitationItem,
                                    InvitationItemProps{invitation, h.revoke, std::move(error)})
                          .with_key(invitation.id));
    }
    section.list_content = ui::fragment(std::move(items));
  }
  section.empty_message = "No invitations sent yet. Send an invitation to share this client.";
  // Shown only for a loaded, empty list; never during a failure or the first load.
  section.is_empty = !settled_failure && loaded.value && loaded.value->empty();
  return ui::component(&ClientResourceSection, std::move(section));
}

// Submitting runs send_invitation through the sending action. While it runs, the button is
// disabled and relabelled, and the action's last error is shown under the form.
ui::Node InvitationForm(const InvitationFormProps& props) {
  auto email = ui::use_signal(std::string());
  auto sending = ui::use_action<Error>();

  bool busy = sending.busy.get();
  auto client_id = props.client_id;
  auto on_sent = props.on_invitation_sent;
  return ui::el(
      "div", ui::cls("invitation-form"), ui::el("h3", "Send Invitation"),
      ui::el("form",
             ui::on_submit([=] { sending.run(send_invitation(client_id, email, on_sent)); }),
             takes_focus(
                 ui::el("div", ui::cls("form-group"),
                        ui::el("label", ui::attr("for", "invitation-email"), "Email Address:"),
                        ui::el("input", ui::id("invitation-email"), ui::type("email"),
                               ui::placeholder("Enter email address"), ui::attr("required", ""),
                               ui::value(email.get()),
                               ui::on_input([email](std::string v) { email.set(std::move(v)); })))),
             ui::el("div", ui::cls("form-actions"),
                    ui::el("button", ui::cls("btn btn-primary"), ui::type("submit"),
                           ui::disabled(busy), busy ? "Sending..." : "Send Invitation"))),
      error_line(sending.error.get()));
}

// The actions container is always rendered but holds Revoke only for a pending invitation. Expires
// is shown only while pending, and Accepted only when a date is present.
ui::Node InvitationItem(const InvitationItemProps& props) {
  const auto& invitation = props.invitation;
  bool pending = is_pending(invitation);
  ui::Node actions = ui::el("div", ui::cls("resource-item-actions"));
  if (pending) {
    actions = ui::el("div", ui::cls("resource-item-actions"),
                     ui::el("button", ui::cls("btn btn-sm btn-danger"),
                            ui::on_click([on_revoke = props.on_revoke, id = invitation.id] {
                              // on_revoke may be empty; the click then does nothing.
                              if (on_revoke) on_revoke(id);
                            }),
                            "Revoke"));
  }
  return ui::el(
      "div", ui::cls("resource-item"),
      ui::el("div", ui::cls("resource-item-header"),
             ui::el("div", ui::cls("resource-item-title"), invitation.email), std::move(actions)),
      ui::el("div", ui::cls("resource-item-content"),
             "Status: " + std::string(invitation_status_label(invitation.status))),
      ui::el("div", ui::cls("resource-item-meta"),
             meta("Sent: " + records::format_date(invitation.created_at)),
             pending ? meta("Expires: " + records::format_date(invitation.expires_at)) : ui::none(),
             invitation.accepted_at
                 ? meta("Accepted: " + records::format_date(*invitation.accepted_at))
                 : ui::none()),
      error_line(props.revoke_error));
}

}  // namespace app
