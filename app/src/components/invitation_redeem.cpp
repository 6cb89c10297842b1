/*
 * Redeems a client invitation code that the user types. parse_invitation_code checks the text
 * locally, and only a valid code reaches redeem. redeem runs the request in the app state's scope
 * through redeem_then_select, turns the answer's status into a message for the form, and clears
 * the field on success. Selecting and refreshing the shared client happen inside the scoped task,
 * not in the component.
 */
#include "app/src/components/invitation_redeem.hpp"

#include <optional>
#include <utility>

#include "app/src/components/decimal_id.hpp"
#include "app/src/components/form_parts.hpp"
#include "app/src/components/trim.hpp"
#include "app/src/error/error.hpp"
#include "app/src/main/hc.hpp"
#include "app/src/main/percent_encoding.hpp"
#include "app/src/state/app_state.hpp"
#include "ui/action.hpp"
#include "ui/scope.hpp"

namespace app {
namespace {

using Text = ui::Signal<std::string>;

// One path segment holding exactly the typed code. "." and ".." are escaped as well: a URL
// parser would otherwise resolve them as the current or the parent path.
std::string code_segment(std::string_view code) {
  // The whole code is percent-encoded into one segment. Example: "." becomes "%2E" and ".."
  // becomes "%2E%2E". A code reaches this branch only when percent_encode left its dots as they
  // are.
  auto segment = percent_encode(code);
  if (segment == "." || segment == "..") {
    std::string escaped;
    for (std::size_t i = 0; i < segment.size(); ++i) escaped += "%2E";
    return escaped;
  }
  return segment;
}

// Runs on the run's scope: once the service has shared the client, it is selected even when the
// page was left meanwhile.
ui::Task<net::Outcome> redeem_then_select(AppState state, InvitationCode code) {
  // The code is what a person typed: escaped, so that nothing in it can reach another endpoint.
  auto path = "/api/client/" + std::to_string(code.client_id) + "/invitation/redeem/" +
              code_segment(code.code);
  std::optional<std::string> no_body;
  auto outcome = co_await post(path, std::move(no_body));
  if (outcome && outcome->ok()) {
    // Only on success: the client is selected first, then the client list is reloaded.
    state.select_client(code.client_id);
    state.refresh_clients();
  }
  co_return outcome;
}

ui::Task<std::optional<Error>> redeem(AppState state, InvitationCode code, Text typed) {
  auto scope = state.scope;
  auto work = redeem_then_select(std::move(state), std::move(code));
  // Awaited through run_on, so the request and the selection belong to the app scope; this
  // coroutine only turns the outcome into a message for the form.
  auto outcome = co_await ui::run_on(scope, std::move(work));
  if (!outcome) co_return Error::network(outcome.error(), "Failed to connect to server");
  // These three statuses get their own messages. Any other refused status falls through to the
  // generic message with its status text.
  switch (outcome->status) {
    case 400:
      co_return Error::generic("Invalid invitation code");
    case 401:
      co_return Error::generic("Please log in to redeem invitations");
    case 404:
      co_return Error::generic("Invitation code not found or has expired");
    default:
      break;
  }
  if (!outcome->ok()) {
    co_return Error::generic("Failed to redeem invitation (" + net::status_text(outcome->status) +
                             ")");
  }
  // The typed code is cleared only after a successful redeem; every error leaves it in the field.
  typed.set("");
  co_return std::nullopt;
}

}  // namespace

// Example: "  123-ABCD1234 " gives {123, "ABCD1234"}. "1-2-3" and "123" fail the one-hyphen check,
// "abc-X" fails the id check, and "123-" succeeds with an empty code.
base::Result<InvitationCode, std::string> parse_invitation_code(std::string_view typed) {
  auto code = trim(typed);
  if (code.empty()) return base::unexpected(std::string("Please enter an invitation code"));
  auto hyphen = code.find('-');
  if (hyphen == std::string_view::npos || code.find('-', hyphen + 1) != std::string_view::npos) {
    return base::unexpected(
        std::string("Invalid invitation code format. Expected format: 123-ABCD1234"));
  }
  auto client_id = parse_decimal_id(code.substr(0, hyphen), Sign::plus_only);
  if (!client_id) {
    return base::unexpected(
        std::string("Invalid invitation code format. Client ID must be a number."));
  }
  return InvitationCode{*client_id, std::string(code.substr(hyphen + 1))};
}

ui::Node InvitationRedeem() {
  auto state = use_app_state();
  auto code = ui::use_signal(std::string());
  auto redeeming = ui::use_action<Error>();

  bool busy = redeeming.busy.get();
  auto on_redeem = [=] {
    // Parsed from the signal at submit time. A bad code is reported through the same action error
    // as a failed request, and nothing is sent.
    auto parsed = parse_invitation_code(code.peek());
    if (!parsed) {
      redeeming.fail(Error::generic(parsed.error()));
      return;
    }
    redeeming.run(redeem(state, std::move(*parsed), code));
  };
  return ui::el(
      "div", ui::cls("invitation-redeem"), ui::el("h2", "Redeem Invitation"),
      ui::el("p",
             "Enter the invitation code you received via email to join a client. The code format "
             "is: CLIENT_ID-CODE (e.g., 123-ABCD1234)."),
      ui::el("form", ui::on_submit(on_redeem),
             ui::el("div", ui::cls("form-group"),
                    ui::el("label", ui::attr("for", "invitation_code"), "Invitation Code:"),
                    ui::el("input", ui::id("invitation_code"), ui::type("text"),
                           ui::placeholder("Enter invitation code (e.g., 123-ABCD1234)"),
                           ui::attr("required", ""), ui::value(code.get()),
                           ui::on_input([code](std::string v) { code.set(std::move(v)); }),
                           ui::disabled(busy))),
             ui::el("button", ui::cls("btn btn-primary"), ui::type("submit"), ui::disabled(busy),
                    busy ? "Redeeming..." : "Redeem Invitation")),
      error_line(redeeming.error.get()));
}

}  // namespace app
