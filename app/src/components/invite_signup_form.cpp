/*
 * Signs up a user who arrived with a waitlist invitation link. unpack_invite_code turns the link's
 * code into the props, and InviteSignupForm keeps the five fields in signals. The form checks the
 * password locally and then runs sign_up, which creates the account, logs in with the same email
 * and password, stores the user and navigates to the recipe list. Each failing step stops there
 * with its own message, so a failure after creation tells the user that the account exists.
 */
#include "app/src/components/invite_signup_form.hpp"

#include <utility>
#include <vector>

#include "app/src/components/decimal_id.hpp"
#include "app/src/components/form_parts.hpp"
#include "app/src/error/error.hpp"
#include "app/src/main/hc.hpp"
#include "app/src/main/percent_encoding.hpp"
#include "app/src/main/route.hpp"
#include "app/src/main/user.hpp"
#include "records/records.hpp"
#include "ui/action.hpp"
#include "ui/router.hpp"

namespace app {
namespace {

using Text = ui::Signal<std::string>;

// Signal handles for the five fields. The task reads them with peek when it runs, so it sends what
// the fields hold at that time.
struct SignupCells {
  Text email, password, confirmation, first_name, last_name;
  friend bool operator==(const SignupCells&, const SignupCells&) = default;
};

// An empty name is sent as absent rather than as an empty string.
std::optional<std::string> absent_when_empty(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text;
}

// Builds one labelled input bound to a text signal. The extra attributes, such as required or
// minlength, are appended after the built-in ones.
ui::Node field(const char* id, const char* label, const char* type, const char* hint, Text cell,
               std::vector<ui::Attr> extra = {}) {
  auto input =
      ui::el("input", ui::id(id), ui::type(type), ui::placeholder(hint), ui::value(cell.get()),
             ui::on_input([cell](std::string v) { cell.set(std::move(v)); }));
  for (auto& a : extra) input.attrs.push_back(std::move(a));
  return ui::el("div", ui::cls("form-group"), ui::el("label", ui::attr("for", id), label),
                std::move(input));
}

ui::Task<std::optional<Error>> sign_up(InviteSignupFormProps invitation, SignupCells cells) {
  records::UserForCreate account;
  account.email = cells.email.peek();
  account.pwd_clear = cells.password.peek();
  account.first_name = absent_when_empty(cells.first_name.peek());
  account.last_name = absent_when_empty(cells.last_name.peek());
  // The token comes from a link anyone can edit: escaped, it stays one query value.
  auto path = "/api/user?alpha_interest_id=" + std::to_string(invitation.alpha_interest_id) +
              "&invitation_token=" + percent_encode(invitation.invitation_token);
  auto account_body = records::write(account);
  auto created = co_await post(path, std::move(account_body));
  if (!created) co_return Error::network(created.error(), "Registration request failed");
  // 409 is checked before the general failure, so an existing email gets its own message.
  if (created->status == 409) {
    co_return Error::generic("An account with this email already exists. Please login instead.");
  }
  if (!created->ok()) {
    co_return Error::generic(
        "Failed to create account. The invitation may have already been used.");
  }

  // Logs in with the same email and password cells. The account exists from here on, so the
  // messages below tell the user to log in rather than sign up again.
  auto login_body =
      records::write(records::LoginPayload{cells.email.peek(), cells.password.peek()});
  auto login = co_await post("/api/auth/login", std::move(login_body));
  if (!login) co_return Error::login(login.error(), "Account created but login request failed");
  if (!login->ok()) {
    co_return Error::generic("Account created but login failed. Please try logging in manually.");
  }
  auto user = records::read<records::User>(login->body);
  if (!user) co_return Error::login(user.error().message, "Failed to process login response");
  // The user is stored first, then the route changes; nothing after this point can fail.
  USER().set(std::move(*user));
  ui::navigate_path(Route::recipes_view().format());
  co_return std::nullopt;
}

}  // namespace

// Nothing is trimmed here, and only the first hyphen splits. Example: "42-ab-cd" gives {42,
// "ab-cd"}, and "42" gives none.
std::optional<InviteSignupFormProps> unpack_invite_code(std::string_view code) {
  auto hyphen = code.find('-');
  if (hyphen == std::string_view::npos) return std::nullopt;
  auto id = parse_decimal_id(code.substr(0, hyphen), Sign::plus_only);
  if (!id) return std::nullopt;
  return InviteSignupFormProps{*id, std::string(code.substr(hyphen + 1))};
}

ui::Node InviteSignupForm(const InviteSignupFormProps& props) {
  SignupCells cells{ui::use_signal(std::string()), ui::use_signal(std::string()),
                    ui::use_signal(std::string()), ui::use_signal(std::string()),
                    ui::use_signal(std::string())};
  auto signing_up = ui::use_action<Error>();

  bool busy = signing_up.busy.get();
  auto on_sign_up = [=, invitation = props] {
    // A second submit while the first request runs is ignored.
    if (signing_up.busy.peek()) return;
    // Checked before anything is sent; the match first.
    if (cells.password.peek() != cells.confirmation.peek()) {
      signing_up.fail(Error::generic("Passwords do not match"));
      return;
    }
    // Example: "abcdefg" (7 bytes) is refused, while five two-byte letters (10 bytes) pass.
    if (cells.password.peek().size() < 8) {  // bytes of the UTF-8 text
      signing_up.fail(Error::generic("Password must be at least 8 characters"));
      return;
    }
    // The props are captured by copy, so the task keeps this id and token even if the form later
    // renders with others.
    signing_up.run(sign_up(invitation, cells));
  };
  return ui::el(
      "div", ui::cls("signup-form"), ui::el("h2", "Create Your Account"),
      ui::el("p", ui::cls("welcome-message"),
             "Welcome! You've been invited to join the Quorvel alpha program. ",
             "Please create your account below to get started."),
      ui::el(
          "form", ui::on_submit(on_sign_up),
          field("email", "Email:", "email", "Enter your email", cells.email,
                {ui::attr("required", "")}),
          ui::el(
              "div", ui::cls("form-row"),
              field("first_name", "First Name:", "text", "Enter your first name", cells.first_name),
              field("last_name", "Last Name:", "text", "Enter your last name", cells.last_name)),
          field("password", "Password:", "password", "Choose a password (min 8 characters)",
                cells.password, {ui::attr("required", ""), ui::attr("minlength", "8")}),
          field("password_confirm", "Confirm Password:", "password", "Confirm your password",
                cells.confirmation, {ui::attr("required", ""), ui::attr("minlength", "8")}),
          error_line(signing_up.error.get()),
          ui::el(
              "div", ui::cls("form-actions"),
              ui::el("button", ui::cls("btn btn-primary"), ui::type("submit"), ui::disabled(busy),
                     busy ? "Creating Account..." : "Create Account & Login")),
          ui::el("div", ui::cls("form-footer"),
                 ui::el("p", "Already have an account? ",
                        ui::link(Route::recipes_view(), "Login here")))));
}

}  // namespace app
