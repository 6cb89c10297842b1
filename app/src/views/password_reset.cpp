/*
 * Serves the two pages of a password reset. The first posts an email to ask for a reset code; once
 * the request counts as sent, it swaps its form for a notice that links to the second page. The
 * second collects the code id, email, code and new password, checks them locally, and posts them.
 * A successful confirm signs the user in by setting USER from the answer. Each page runs its
 * request through a use_action, whose busy flag disables the button and whose error shows under
 * the form.
 */
#include "app/src/views/password_reset.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/src/components/decimal_id.hpp"
#include "app/src/components/form_parts.hpp"
#include "app/src/error/error.hpp"
#include "app/src/main/assets.hpp"
#include "app/src/main/hc.hpp"
#include "app/src/main/route.hpp"
#include "app/src/main/user.hpp"
#include "records/records.hpp"
#include "ui/action.hpp"
#include "ui/router.hpp"

namespace app {
namespace {

using Text = ui::Signal<std::string>;

// Every field made here is required. EXTRA attributes, such as length limits, are appended to the
// input.
ui::Node field(const char* id, const char* label, const char* type, const char* hint, Text cell,
               std::vector<ui::Attr> extra = {}) {
  auto input = ui::el("input", ui::id(id), ui::type(type), ui::placeholder(hint),
                      ui::attr("required", ""), ui::value(cell.get()),
                      ui::on_input([cell](std::string v) { cell.set(std::move(v)); }));
  for (auto& a : extra) input.attrs.push_back(std::move(a));
  return ui::fragment(ui::el("label", ui::attr("for", id), label), std::move(input));
}

ui::Node hint(const char* text) {
  return ui::el("small", ui::cls("form-hint"), text);
}

ui::Node page(ui::Node form) {
  return ui::fragment(ui::stylesheet(std::string(AUTH_CSS)),
                      ui::el("div", ui::id("auth"), ui::attr("role", "main"), std::move(form)));
}

// Returns nullopt when the request counts as sent and also sets SENT, which replaces the form with
// the notice. Otherwise it returns the error to show and leaves SENT as it is.
ui::Task<std::optional<Error>> request_code(Text email, ui::Signal<bool> sent) {
  auto body = records::write(records::PasswordResetRequest{email.peek()});
  auto outcome = co_await post("/api/auth/password-reset-request", std::move(body));
  if (!outcome) {
    co_return Error::network(outcome.error(), "Network error while sending reset request");
  }
  // An unknown address is answered as if it were known: nobody learns who has an account.
  if (outcome->status == 404) {
    sent.set(true);
    co_return std::nullopt;
  }
  if (!outcome->ok()) co_return Error::generic("Failed to send reset email. Please try again.");
  // A success counts only when its body reads as an id; otherwise the error says why reading
  // failed.
  auto id = records::read<records::JSONID>(outcome->body);
  if (!id) co_return Error::generic("Failed to process response: " + id.error().message);
  sent.set(true);
  co_return std::nullopt;
}

// One signal per input of the confirm form. The confirmation is compared locally and never sent.
struct ResetCells {
  Text code_id, email, code, password, confirmation;
  friend bool operator==(const ResetCells&, const ResetCells&) = default;
};

// CODE_ID arrives already parsed, and the other values are read from the cells when the body is
// built.
ui::Task<std::optional<Error>> confirm_reset(std::int64_t code_id, ResetCells cells) {
  records::PasswordResetConfirm confirm;
  confirm.password_reset_code_id = code_id;
  confirm.email = cells.email.peek();
  confirm.reset_code_plain_text = cells.code.peek();
  confirm.new_password = cells.password.peek();
  auto body = records::write(confirm);
  auto outcome = co_await post("/api/auth/password-reset-confirm", std::move(body));
  if (!outcome) co_return Error::network(outcome.error(), "Network error while resetting password");
  // 401 and 404 get their own messages, both asking for a new reset. Any other non-success status
  // gets a generic one.
  if (outcome->status == 401) {
    co_return Error::generic("Invalid or expired reset code. Please request a new password reset.");
  }
  if (outcome->status == 404) {
    co_return Error::generic("Reset code not found. Please request a new password reset.");
  }
  if (!outcome->ok()) co_return Error::generic("Failed to reset password. Please try again.");
  // A success answers with the user, and setting USER signs them in. If that body does not read as
  // a user, the reset has gone through but nobody is signed in, which the message says.
  auto user = records::read<records::User>(outcome->body);
  if (!user) {
    co_return Error::generic("Password reset successful but login failed: " + user.error().message);
  }
  USER().set(std::move(*user));
  co_return std::nullopt;
}

}  // namespace

ui::Node ForgotPasswordView() {
  auto email = ui::use_signal(std::string());
  auto sent = ui::use_signal(false);
  auto requesting = ui::use_action<Error>();

  bool busy = requesting.busy.get();
  ui::Node body = ui::none();
  // Nothing on this page clears SENT, so the notice stays until the page is left.
  if (sent.get()) {
    body = ui::el(
        "div", ui::cls("success-message"), ui::attr("role", "status"),
        // The form (and its button, which had the focus) is gone: the news takes the focus.
        ui::el("h2", ui::attr("tabindex", "-1"), ui::attr("autofocus", ""), "Check Your Email"),
        ui::el("p", "If an account with that email exists, we've sent you a password reset code. ",
               "Check your email and follow the instructions to reset your password."),
        ui::el("p", "The reset code will expire in 30 minutes."),
        ui::el("div", ui::cls("form-actions"),
               ui::link(Route::password_reset_confirm_view(), ui::cls("btn btn-primary"),
                        "I Have My Reset Code")));
  } else {
    body = ui::fragment(
        ui::el("form",
               ui::el("p",
                      "Enter your email address and we'll send you a code to reset your password."),
               ui::el("div", ui::cls("form-group"),
                      field("email", "Email:", "email", "Enter your email address", email)),
               ui::el("div", ui::cls("form-actions"),
                      ui::el("button", ui::cls("btn btn-primary"), ui::type("button"),
                             ui::disabled(busy),
                             ui::on_click([=] { requesting.run(request_code(email, sent)); }),
                             busy ? "Sending Reset Code..." : "Send Reset Code"))),
        error_line(requesting.error.get()));
  }
  return page(
      ui::el("div", ui::cls("auth-form"), ui::el("h1", "Reset Your Password"), std::move(body),
             ui::el("div", ui::cls("auth-toggle"), "Remember your password? ",
                    ui::link(Route::recipes_view(), ui::cls("btn-link"), "Back to Login"))));
}

ui::Node PasswordResetConfirmView() {
  ResetCells cells{ui::use_signal(std::string()), ui::use_signal(std::string()),
                   ui::use_signal(std::string()), ui::use_signal(std::string()),
                   ui::use_signal(std::string())};
  auto resetting = ui::use_action<Error>();

  bool busy = resetting.busy.get();
  // Does nothing while a reset is running. A failed local check goes through resetting.fail, so it
  // shows where a failed request would.
  auto on_reset = [=] {
    if (resetting.busy.peek()) return;
    // Both checks run before anything is sent; the passwords are compared first.
    if (cells.password.peek() != cells.confirmation.peek()) {
      resetting.fail(Error::generic("Passwords do not match"));
      return;
    }
    // An id text that parse_decimal_id rejects stops here with a message about the link, and no
    // request is made.
    auto code_id = parse_decimal_id(cells.code_id.peek(), Sign::plus_or_minus);
    if (!code_id) {
      resetting.fail(
          Error::generic("Invalid reset code ID. Please check your email for the correct link."));
      return;
    }
    resetting.run(confirm_reset(*code_id, cells));
  };
  return page(ui::el(
      "div", ui::cls("auth-form"), ui::el("h1", "Reset Your Password"),
      ui::el(
          "form", ui::el("p", "Enter the reset code from your email and choose a new password."),
          ui::el("div", ui::cls("form-group"),
                 field("reset-code-id", "Reset Code ID:", "text", "Reset code ID from email",
                       cells.code_id),
                 hint("This is the ID number from your password reset email")),
          ui::el("div", ui::cls("form-group"),
                 field("email", "Email:", "email", "Your email address", cells.email)),
          ui::el("div", ui::cls("form-group"),
                 field("reset-code", "Reset Code:", "text", "Reset code from email", cells.code,
                       {ui::attr("minlength", "32")}),
                 hint("This is the long reset code from your email")),
          ui::el("div", ui::cls("form-group"),
                 field("new-password", "New Password:", "password", "Choose a new password",
                       cells.password, {ui::attr("minlength", "6"), ui::attr("maxlength", "20")})),
          ui::el("div", ui::cls("form-group"),
                 field("confirm-password", "Confirm New Password:", "password",
                       "Confirm your new password", cells.confirmation,
                       {ui::attr("minlength", "6"), ui::attr("maxlength", "20")})),
          ui::el(
              "div", ui::cls("form-actions"),
              ui::el("button", ui::cls("btn btn-primary"), ui::type("button"), ui::disabled(busy),
                     ui::on_click(on_reset), busy ? "Resetting Password..." : "Reset Password"))),
      error_line(resetting.error.get()),
      ui::el("div", ui::cls("auth-toggle"), "Need a new reset code? ",
             ui::link(Route::forgot_password_view(), ui::cls("btn-link"), "Request new code"),
             " or ", ui::link(Route::recipes_view(), ui::cls("btn-link"), "Back to Login"))));
}

}  // namespace app
