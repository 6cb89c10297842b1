/*
 * Builds the login and registration forms and the requests behind them. Each field is a label and
 * an input bound to a text signal. The buttons hand a task to a use_action value, which exposes
 * busy and error to the render. sign_in posts the typed credentials, turns a 429 into a lock-out
 * message with a wait time and any other non-2xx into one invalid-credentials message, then parses
 * the user and stores it in USER. Registration posts the new account and, if it is accepted, signs
 * in with the same cells in the same way.
 */
#include "app/src/components/auth_forms.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>

#include "app/src/components/form_parts.hpp"
#include "app/src/error/error.hpp"
#include "app/src/main/hc.hpp"
#include "app/src/main/route.hpp"
#include "app/src/main/user.hpp"
#include "records/records.hpp"
#include "ui/action.hpp"
#include "ui/router.hpp"
#include "ui/runtime.hpp"

namespace app {
namespace {

using Text = ui::Signal<std::string>;

// Returns a fragment so label and input sit side by side in the caller's form-group; extra
// attributes and listeners go after the built-in ones.
ui::Node field(const char* id, const char* label, const char* type, const char* hint, Text cell,
               std::vector<ui::Attr> extra = {}, std::vector<ui::Listener> listeners = {}) {
  auto input = ui::el("input", ui::id(id), ui::type(type), ui::placeholder(hint),
                      ui::value(cell.get()), ui::on_input([cell](std::string v) { cell.set(v); }));
  for (auto& a : extra) input.attrs.push_back(std::move(a));
  for (auto& l : listeners) input.listeners.push_back(std::move(l));
  return ui::fragment(ui::el("label", ui::attr("for", id), label), std::move(input));
}

// "Too many failed sign-ins. Try again in N minutes." with N the service's Retry-After (whole
// seconds) in minutes, rounded up so that trying after N minutes works.
std::string too_many_sign_ins(const net::Response& answer) {
  std::int64_t seconds = 0;
  // A missing header reads as empty text and gets the message without a number.
  auto text = answer.header("retry-after").value_or("");
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // Rejects text with anything after the digits, and negative counts; a Retry-After given as an
  // HTTP-date also fails the parse and gets "later".
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || seconds < 0)
    return "Too many failed sign-ins. Try again later.";
  // For example, 90 seconds gives (90+59)/60 = 2 minutes and 60 gives 1, while 0 is raised to 1,
  // so the message never says "0 minutes".
  auto minutes = std::max<std::int64_t>(1, (seconds + 59) / 60);
  return "Too many failed sign-ins. Try again in " + std::to_string(minutes) +
         (minutes == 1 ? " minute." : " minutes.");
}

ui::Task<std::optional<Error>> sign_in(Text email, Text password) {
  auto payload = records::LoginPayload{email.peek(), password.peek()};
  // Built before the await: g++ 12 mishandles temporaries that live across one.
  auto body = records::write(payload);
  auto outcome = co_await post("/api/auth/login", std::move(body));
  // Only a request that got no answer at all lands here.
  if (!outcome) co_return Error::login(outcome.error(), "Login request failed");
  // A lock-out is not a wrong password: saying so would tell someone with the right one that it
  // is wrong.
  if (outcome->status == 429) co_return Error::generic(too_many_sign_ins(*outcome));
  // Any other non-2xx, whatever its cause, shows the same message.
  if (!outcome->ok()) co_return Error::generic("Invalid email or password");
  auto user = records::read<records::User>(outcome->body);
  // A 2xx body that does not read as a user is reported, and USER is left unchanged.
  if (!user) co_return Error::login(user.error().message, "Failed to process login response");
  USER().set(std::move(*user));
  co_return std::nullopt;
}

// Only the exact empty string becomes no value; a name made of spaces is kept as typed.
std::optional<std::string> absent_when_empty(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text;
}

// Returns the error to show, or none once the account exists and the user is signed in.
ui::Task<std::optional<Error>> register_and_sign_in(Text email, Text password, Text first_name,
                                                    Text last_name) {
  // The names go through absent_when_empty; email and password are sent as typed.
  records::UserForCreate account;
  account.email = email.peek();
  account.pwd_clear = password.peek();
  account.first_name = absent_when_empty(first_name.peek());
  account.last_name = absent_when_empty(last_name.peek());
  auto account_body = records::write(account);
  auto created = co_await post("/api/user", std::move(account_body));
  if (!created) co_return Error::network(created.error(), "Registration request failed");
  // A 400 is checked before the general non-2xx case, so it gets its own message covering both a
  // taken address and bad fields.
  if (created->status == 400) {
    co_return Error::generic("Email already exists or invalid data provided");
  }
  if (!created->ok()) {
    co_return Error::generic("Registration failed: " + net::status_text(created->status));
  }

  // Read again: the cells are the only copy of what was typed.
  auto payload = records::LoginPayload{email.peek(), password.peek()};
  auto login_body = records::write(payload);
  auto login = co_await post("/api/auth/login", std::move(login_body));
  // From here on the account exists, so every message says so and the user knows to sign in rather
  // than register again.
  if (!login) co_return Error::network(login.error(), "Account created but login request failed");
  if (!login->ok()) co_return Error::generic("Account created but automatic login failed");
  auto user = records::read<records::User>(login->body);
  if (!user) co_return Error::generic("Account created but login failed: " + user.error().message);
  USER().set(std::move(*user));
  co_return std::nullopt;
}

ui::Task<std::optional<Error>> register_account(Text email, Text password, Text first_name,
                                                Text last_name,
                                                ui::Callback<void()> on_registered) {
  auto failure = co_await register_and_sign_in(email, password, first_name, last_name);
  // on_registered runs only after both steps succeeded, and only when the owner set one.
  if (!failure && on_registered) on_registered();
  co_return failure;
}

}  // namespace

ui::Node LoginForm(const LoginFormProps&) {
  auto email = ui::use_signal(std::string());
  auto password = ui::use_signal(std::string());
  // Holds the sign-in's busy flag and its last error; the render reads both.
  auto signing_in = ui::use_action<Error>();

  // Read with get, so the button's disabled state and label follow the flag.
  bool busy = signing_in.busy.get();
  // Enter in either field signs in, like the button. The form has two fields and no submit
  // button, so the browser submits nothing by itself; a sign-in in flight ignores the key.
  auto enter_signs_in = [=] {
    return ui::on("keydown", [=](const ui::Event& e) {
      if (e.key == "Enter") signing_in.run(sign_in(email, password));
    });
  };
  return ui::el(
      "div", ui::cls("auth-form"), ui::el("h1", "Login"),
      ui::el(
          "form",
          ui::el("div", ui::cls("form-group"),
                 // The first thing a visitor does here is type the address.
                 field("email", "Email:", "email", "Enter your email", email,
                       {ui::attr("required", ""), ui::attr("autofocus", "")}, {enter_signs_in()})),
          ui::el("div", ui::cls("form-group"),
                 field("password", "Password:", "password", "Enter your password", password,
                       {ui::attr("required", "")}, {enter_signs_in()})),
          ui::el(
              "div", ui::cls("form-actions"),
              ui::el("button", ui::cls("btn btn-primary"), ui::type("button"), ui::disabled(busy),
                     ui::on_click([=] { signing_in.run(sign_in(email, password)); }),
                     busy ? "Logging in..." : "Login")),
          ui::el("div", ui::cls("forgot-password-link"),
                 ui::link(Route::forgot_password_view(), ui::cls("btn-link"), "Forgot password?"))),
      error_line(signing_in.error.get()),
      ui::el("div", ui::cls("auth-toggle"), "Quorvel is currently in closed alpha. ",
             ui::link(Route::alpha_view(), ui::cls("btn-link"), "Request access")));
}

// Same pattern as LoginForm, with two optional name fields and the password length limits given to
// the browser as attributes.
ui::Node RegisterForm(const RegisterFormProps& props) {
  auto email = ui::use_signal(std::string());
  auto password = ui::use_signal(std::string());
  auto first_name = ui::use_signal(std::string());
  auto last_name = ui::use_signal(std::string());
  auto registering = ui::use_action<Error>();

  bool busy = registering.busy.get();
  // Copied out so the click lambdas capture the callbacks by value.
  auto on_registered = props.on_registered;
  auto on_show_login = props.on_show_login;
  return ui::el(
      "div", ui::cls("auth-form"), ui::el("h1", "Create Account"),
      ui::el("form",
             ui::el("div", ui::cls("form-row"),
                    ui::el("div", ui::cls("form-group"),
                           field("first_name", "First Name:", "text", "First name (optional)",
                                 first_name)),
                    ui::el("div", ui::cls("form-group"),
                           field("last_name", "Last Name:", "text", "Last name (optional)",
                                 last_name))),
             ui::el("div", ui::cls("form-group"),
                    field("email", "Email:", "email", "Enter your email", email,
                          {ui::attr("required", "")})),
             ui::el("div", ui::cls("form-group"),
                    field("password", "Password:", "password", "Enter password (6-20 characters)",
                          password,
                          {ui::attr("required", ""), ui::attr("minlength", "6"),
                           ui::attr("maxlength", "20")})),
             ui::el("div", ui::cls("form-actions"),
                    ui::el("button", ui::cls("btn btn-primary"), ui::type("button"),
                           ui::disabled(busy), ui::on_click([=] {
                             // Each click builds a fresh task from the current cells.
                             registering.run(register_account(email, password, first_name,
                                                              last_name, on_registered));
                           }),
                           busy ? "Creating Account..." : "Create Account"))),
      error_line(registering.error.get()),
      ui::el("div", ui::cls("auth-toggle"), "Already have an account? ",
             ui::el("button", ui::cls("btn-link"), ui::on_click([on_show_login] {
                      // The owner may leave on_show_login unset; the button then does nothing.
                      if (on_show_login) on_show_login();
                    }),
                    "Sign in")));
}

}  // namespace app
