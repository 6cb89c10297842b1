// The sign-in page: both forms, every message for its cause, what is sent, and the busy state.

#include <gtest/gtest.h>

#include "app/src/components/auth_forms.hpp"
#include "app/src/main/user.hpp"
#include "app/tests/fixture.hpp"
#include "records/records.hpp"

namespace app::testing {
namespace {

const std::string refused = "Failed to connect to 127.0.0.1 port 8787: Couldn't connect to server";

// Returns the decoder's own error for body, so expected messages follow its wording; "(decoded)"
// marks a body that unexpectedly decodes and makes the expectation fail visibly.
std::string decode_error_of_user(const std::string& body) {
  auto r = records::read<records::User>(body);
  return r ? std::string("(decoded)") : r.error().message;
}

class Auth : public ::testing::Test {
 protected:
  AppHarness h;
  ui::testing::Renderer& r = h.r;
  // peek reads the signed-in user global as it stands; empty means nobody is signed in.
  std::optional<records::User> current_user() { return r.global(USER).peek(); }
};

TEST_F(Auth, LoginFormMarkupAndLinks) {
  // Signed out, a page path shows the sign-in form instead of the page.
  h.mount_app("/client");
  EXPECT_NE(r.head_html().find("/assets/styling/auth.css"), std::string::npos);
  EXPECT_EQ(r.text("#auth .auth-form h1"), "Login");
  EXPECT_EQ(r.attr("input#email", "type"), "email");
  EXPECT_EQ(r.attr("input#email", "placeholder"), "Enter your email");
  EXPECT_TRUE(r.attr("input#email", "required").has_value());
  EXPECT_EQ(r.attr("input#password", "type"), "password");
  EXPECT_EQ(r.attr("input#password", "placeholder"), "Enter your password");
  EXPECT_EQ(r.attr("label[for=password]", "for"), "password");
  // The button is type button, not submit, so signing in goes through its click and the Enter
  // handling checked below.
  EXPECT_EQ(r.attr(".form-actions button", "type"), "button");
  EXPECT_EQ(r.attr(".forgot-password-link a.btn-link", "href"), "/auth/forgot-password");
  EXPECT_EQ(r.text(".forgot-password-link a"), "Forgot password?");
  EXPECT_EQ(r.text(".auth-toggle"), "Quorvel is currently in closed alpha. Request access");
  EXPECT_EQ(r.attr(".auth-toggle a.btn-link", "href"), "/alpha");
  EXPECT_FALSE(r.exists("div.error"));

  // Only links and the one button: nothing opens the registration form.
  EXPECT_EQ(r.count("#auth button"), 1u);
  // The alpha link leaves the sign-in page entirely.
  r.click(".auth-toggle a");
  EXPECT_EQ(r.path(), "/alpha");
  EXPECT_FALSE(r.exists("#auth"));
}

TEST_F(Auth, LoginFailuresShowTheirMessages) {
  const std::string not_a_user = R"({"id":"seven"})";
  struct Case {
    const char* name;
    std::function<void(net::FakeService&)> script;
    std::string message;
  };
  // Apart from 429, every non-200 status shows the invalid-credentials text, even when the body is
  // a valid user; network failures and undecodable 200 bodies use the LoginError form, which adds
  // the detail and the feedback text.
  const Case cases[] = {
      {"not sent", [](auto& s) { s.fail_once(Method::Post, "/api/auth/login", refused); },
       "LoginError: " + refused + " (feedback: Login request failed)"},
      {"wrong password",
       [](auto& s) { s.on_once(Method::Post, "/api/auth/login", 401, R"({"error":"x"})"); },
       "Generic Error: Invalid email or password"},
      // Locked out: the right password would be refused too, so "invalid" would be a lie. The
      // wait is Retry-After in whole minutes, rounded up, at least one.
      {"too many failures, 15 minutes",
       [](auto& s) {
         s.on_once(Method::Post, "/api/auth/login",
                   net::Response{429, R"({"error":"x"})", {{"retry-after", "900"}}});
       },
       "Generic Error: Too many failed sign-ins. Try again in 15 minutes."},
      {"too many failures, part of a minute rounds up",
       [](auto& s) {
         // 61 seconds is one minute and one second, so rounding up gives 2.
         s.on_once(Method::Post, "/api/auth/login",
                   net::Response{429, "", {{"retry-after", "61"}}});
       },
       "Generic Error: Too many failed sign-ins. Try again in 2 minutes."},
      {"too many failures, seconds",
       [](auto& s) {
         // 5 seconds still rounds up to one minute, and the unit is then singular.
         s.on_once(Method::Post, "/api/auth/login", net::Response{429, "", {{"retry-after", "5"}}});
       },
       "Generic Error: Too many failed sign-ins. Try again in 1 minute."},
      {"too many failures, no Retry-After",
       [](auto& s) { s.on_once(Method::Post, "/api/auth/login", 429, ""); },
       "Generic Error: Too many failed sign-ins. Try again later."},
      {"any other status, body unread",
       [](auto& s) { s.on_once(Method::Post, "/api/auth/login", 500, records::write(user())); },
       "Generic Error: Invalid email or password"},
      {"body not a user",
       [&](auto& s) { s.on_once(Method::Post, "/api/auth/login", 200, not_a_user); },
       "LoginError: " + decode_error_of_user(not_a_user) +
           " (feedback: Failed to process login response)"},
  };
  // The typed fields stay across cases; each click uses up one one-shot answer.
  h.mount_app("/client");
  r.input("input#email", "dana@example.com");
  r.input("input#password", "wrong");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.script(h.service);
    r.click(".form-actions button");
    EXPECT_EQ(r.text("div.error"), c.message);
    EXPECT_FALSE(current_user().has_value());
    // What was typed stays; the button is usable again.
    EXPECT_EQ(r.value("input#email"), "dana@example.com");
    EXPECT_EQ(r.text(".form-actions button"), "Login");
    // The disabled attribute is removed, not merely set to false.
    EXPECT_EQ(r.find(".form-actions button").attr("disabled"), std::nullopt);
  }
}

TEST_F(Auth, SignInSendsWhatWasTypedAndShowsTheRequestedPage) {
  // One client is served so the page shown after sign-in has something to edit.
  h.serve_clients({{1, "Ann"}});
  h.mount_app("/client");
  // Only the password is typed; its spaces are sent unchanged.
  r.input("input#password", "pw with  spaces ");
  h.service.on(Method::Post, "/api/auth/login", 200, records::write(user()), held);
  r.click(".form-actions button");
  EXPECT_EQ(r.text(".form-actions button"), "Logging in...");
  EXPECT_TRUE(r.html(".form-actions button").find("disabled") != std::string::npos);
  h.release();

  auto sent = h.service.requests_to(Method::Post, "/api/auth/login");
  ASSERT_EQ(sent.size(), 1u);
  // The email was left empty: nothing is validated before sending.
  EXPECT_EQ(sent[0].body, records::write(records::LoginPayload{"", "pw with  spaces "}));
  // The user in the answer becomes the signed-in user, the form goes away, and the requested path
  // stays.
  EXPECT_EQ(current_user(), user());
  EXPECT_FALSE(r.exists("#auth"));
  EXPECT_EQ(r.path(), "/client");
  // The client page opens on the served client.
  EXPECT_EQ(r.text("#client .client-header h1"), "Edit Client: Ann");
}

TEST_F(Auth, EnterInEitherFieldSignsInOnce) {
  h.serve_clients({{1, "Ann"}});
  h.mount_app("/client");
  r.input("input#email", "dana@example.com");
  r.input("input#password", "secret");
  // Other keys do nothing; Enter while a sign-in is in flight sends nothing more.
  r.press("input#email", "a");
  EXPECT_TRUE(h.service.requests_to(Method::Post, "/api/auth/login").empty());
  // The single 401 is held so the second Enter arrives while the first sign-in is still in flight.
  h.service.on_once(Method::Post, "/api/auth/login", 401, "", held);
  r.press("input#email", "Enter");
  EXPECT_EQ(r.text(".form-actions button"), "Logging in...");
  r.press("input#password", "Enter");
  h.release();
  EXPECT_EQ(h.service.requests_to(Method::Post, "/api/auth/login").size(), 1u);
  EXPECT_EQ(r.text("div.error"), "Generic Error: Invalid email or password");

  // After the failure Enter works again and sends the current typed values.
  h.service.on_once(Method::Post, "/api/auth/login", 200, records::write(user()));
  r.press("input#password", "Enter");
  auto sent = h.service.requests_to(Method::Post, "/api/auth/login");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].body, records::write(records::LoginPayload{"dana@example.com", "secret"}));
  EXPECT_EQ(current_user(), user());
  EXPECT_EQ(r.path(), "/client");
}

TEST_F(Auth, ANewAttemptClearsThePreviousError) {
  // At the root, signed out, the sign-in form is shown; nothing is typed and the empty fields are
  // still sent.
  h.mount_app("/");
  h.service.on_once(Method::Post, "/api/auth/login", 401, "");
  r.click(".form-actions button");
  ASSERT_TRUE(r.exists("div.error"));
  h.service.on_once(Method::Post, "/api/auth/login", 401, "", held);
  r.click(".form-actions button");
  // The old error is removed as soon as the new attempt starts, before its answer arrives.
  EXPECT_FALSE(r.exists("div.error"));
  h.release();
  EXPECT_TRUE(r.exists("div.error"));
}

// The registration form on its own: the sign-in page has no control that opens it.
struct RegisterBench {
  AppHarness h;
  ui::testing::Renderer& r = h.r;
  int registered = 0;
  int show_login = 0;
  void mount() {
    // The form is mounted alone with callbacks that only count their calls, so tests see exactly
    // when it reports success or asks for the sign-in form.
    r.mount(
        ui::component(&RegisterForm, RegisterFormProps{.on_registered = [this] { ++registered; },
                                                       .on_show_login = [this] { ++show_login; }}));
  }
  // Names vary per test; email and password are fixed and reused by the automatic sign-in.
  void fill(std::string first, std::string last) {
    r.input("input#first_name", first);
    r.input("input#last_name", last);
    r.input("input#email", "new@example.com");
    r.input("input#password", "secret1");
  }
  std::optional<records::User> current_user() { return r.global(USER).peek(); }
};

// Protected inheritance lets test bodies use the bench's members directly while the gtest base
// stays public.
class Register : public ::testing::Test, protected RegisterBench {};

TEST_F(Register, MarkupAndSignInButton) {
  mount();
  EXPECT_EQ(r.text(".auth-form h1"), "Create Account");
  EXPECT_EQ(r.count(".form-row .form-group"), 2u);
  EXPECT_EQ(r.attr("input#first_name", "placeholder"), "First name (optional)");
  EXPECT_EQ(r.attr("input#last_name", "placeholder"), "Last name (optional)");
  EXPECT_EQ(r.attr("input#password", "placeholder"), "Enter password (6-20 characters)");
  EXPECT_EQ(r.attr("input#password", "minlength"), "6");
  EXPECT_EQ(r.attr("input#password", "maxlength"), "20");
  EXPECT_EQ(r.text(".form-actions button"), "Create Account");
  EXPECT_EQ(r.text(".auth-toggle"), "Already have an account? Sign in");
  // The sign-in button only asks for the login form; it reports no registration.
  r.click(".auth-toggle button.btn-link");
  EXPECT_EQ(show_login, 1);
  EXPECT_EQ(registered, 0);
}

TEST_F(Register, FailuresShowTheirMessages) {
  const std::string not_a_user = "[]";
  struct Case {
    const char* name;
    std::function<void(net::FakeService&)> script;
    std::string message;
  };
  // A 201 with an id answers account creation once, so the sign-in step runs.
  auto created = [](auto& s) { s.on_once(Method::Post, "/api/user", 201, R"({"id":9})"); };
  // A 400 gets its own message while other failing statuses quote status and reason phrase; once
  // the account exists, sign-in failures say so, and an undecodable sign-in body quotes the
  // decoder.
  const Case cases[] = {
      {"registration not sent", [](auto& s) { s.fail_once(Method::Post, "/api/user", refused); },
       "Network Error: Registration request failed (" + refused + ")"},
      {"400", [](auto& s) { s.on_once(Method::Post, "/api/user", 400, "bad"); },
       "Generic Error: Email already exists or invalid data provided"},
      {"409", [](auto& s) { s.on_once(Method::Post, "/api/user", 409, ""); },
       "Generic Error: Registration failed: 409 Conflict"},
      {"500", [](auto& s) { s.on_once(Method::Post, "/api/user", 500, ""); },
       "Generic Error: Registration failed: 500 Internal Server Error"},
      {"sign-in not sent",
       [&](auto& s) {
         created(s);
         s.fail_once(Method::Post, "/api/auth/login", refused);
       },
       "Network Error: Account created but login request failed (" + refused + ")"},
      {"sign-in refused",
       [&](auto& s) {
         created(s);
         s.on_once(Method::Post, "/api/auth/login", 401, "");
       },
       "Generic Error: Account created but automatic login failed"},
      {"sign-in body not a user",
       [&](auto& s) {
         created(s);
         s.on_once(Method::Post, "/api/auth/login", 200, not_a_user);
       },
       "Generic Error: Account created but login failed: " + decode_error_of_user(not_a_user)},
  };
  mount();
  fill("", "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.script(h.service);
    r.click(".form-actions button");
    EXPECT_EQ(r.text("div.error"), c.message);
    EXPECT_FALSE(current_user().has_value());
    // on_registered fires only when creation and the automatic sign-in both succeed.
    EXPECT_EQ(registered, 0);
    EXPECT_EQ(r.text(".form-actions button"), "Create Account");
  }
}

TEST_F(Register, SendsNamesAsTypedThenSignsIn) {
  struct Case {
    std::string first, last;
    std::optional<std::string> sent_first, sent_last;
  };
  // An empty name is sent as absent, while a whitespace-only name is sent exactly as typed.
  const Case cases[] = {
      {"", "", std::nullopt, std::nullopt},
      {"  ", "Lee", "  ", "Lee"},
  };
  for (const auto& c : cases) {
    RegisterBench t;  // a fresh form and fake for each case
    t.mount();
    t.fill(c.first, c.last);
    t.h.service.on(Method::Post, "/api/user", 201, R"({"id":9})", held);
    // The sign-in answer returns user 9, matching the id the creation returned.
    t.h.service.on(Method::Post, "/api/auth/login", 200, records::write(user(9)));
    t.r.click(".form-actions button");
    // The creation is held, so the busy label shows.
    EXPECT_EQ(t.r.text(".form-actions button"), "Creating Account...");
    t.h.release();

    records::UserForCreate expected;
    expected.email = "new@example.com";
    expected.pwd_clear = "secret1";
    expected.first_name = c.sent_first;
    expected.last_name = c.sent_last;
    auto sent = t.h.service.requests_to(Method::Post, "/api/user");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body, records::write(expected));
    auto login = t.h.service.requests_to(Method::Post, "/api/auth/login");
    ASSERT_EQ(login.size(), 1u);
    // The automatic sign-in reuses the email and password just registered.
    EXPECT_EQ(login[0].body, records::write(records::LoginPayload{"new@example.com", "secret1"}));
    EXPECT_EQ(t.current_user(), user(9));
    EXPECT_EQ(t.registered, 1);
  }
}

}  // namespace
}  // namespace app::testing
