// Resetting a forgotten password: asking for the code, then setting a new password with it.

#include <gtest/gtest.h>

#include "app/src/main/user.hpp"
#include "app/tests/fixture.hpp"
#include "records/records.hpp"

namespace app::testing {
namespace {

// Error text the fake service reports for a request that never got a response; the Network Error
// cases expect it quoted in parentheses.
const std::string refused = "Failed to connect to 127.0.0.1 port 8787: Couldn't connect to server";
// The two endpoints of the flow: asking for a code, then confirming it with a new password.
const std::string request_path = "/api/auth/password-reset-request";
const std::string confirm_path = "/api/auth/password-reset-confirm";

// Builds the reader's own error message for a body, so expected texts follow the records reader's
// wording; as_user reads the body as a User, otherwise as a JSONID, and a body that does decode
// yields the marker (decoded).
std::string decode_error(const std::string& body, bool as_user) {
  if (as_user) {
    auto r = records::read<records::User>(body);
    return r ? "(decoded)" : r.error().message;
  }
  auto r = records::read<records::JSONID>(body);
  return r ? "(decoded)" : r.error().message;
}

// One harness per test; r must be declared after h so the reference binds to an already
// constructed harness.
class PasswordReset : public ::testing::Test {
 protected:
  AppHarness h;
  ui::testing::Renderer& r = h.r;
  // The global USER value as it stands now; nullopt means nobody is signed in.
  std::optional<records::User> current_user() { return r.global(USER).peek(); }

  // Only the code ID and the two passwords vary between cases; the email and reset code are always
  // the same.
  void fill_confirm(std::string id, std::string password, std::string confirmation) {
    r.input("input#reset-code-id", id);
    r.input("input#email", "dana@example.com");
    r.input("input#reset-code", "c0de");
    r.input("input#new-password", password);
    r.input("input#confirm-password", confirmation);
  }
};

// Static markup of the request page before any interaction, ending with no error shown.
TEST_F(PasswordReset, RequestPageMarkup) {
  h.mount_app("/auth/forgot-password");
  EXPECT_NE(r.head_html().find("/assets/styling/auth.css"), std::string::npos);
  EXPECT_EQ(r.text("#auth .auth-form h1"), "Reset Your Password");
  EXPECT_EQ(r.text(".auth-form form p"),
            "Enter your email address and we'll send you a code to reset your password.");
  EXPECT_EQ(r.text(".form-group label[for=email]"), "Email:");
  EXPECT_EQ(r.attr("input#email", "type"), "email");
  EXPECT_EQ(r.attr("input#email", "placeholder"), "Enter your email address");
  EXPECT_TRUE(r.attr("input#email", "required").has_value());
  // A button of type button does not submit the form on its own; sending goes through its click.
  EXPECT_EQ(r.attr(".form-actions button.btn.btn-primary", "type"), "button");
  EXPECT_EQ(r.text(".form-actions button"), "Send Reset Code");
  EXPECT_EQ(r.text(".auth-toggle"), "Remember your password? Back to Login");
  EXPECT_EQ(r.attr(".auth-toggle a.btn-link", "href"), "/");
  EXPECT_FALSE(r.exists("div.error"));
}

// A 200 and a 404 lead to the same Check Your Email view, so the page shows no difference between
// a known and an unknown address.
TEST_F(PasswordReset, RequestSentOrUnknownAddressShowsCheckYourEmail) {
  const std::pair<int, std::string> answers[] = {{200, R"({"id":41})"},
                                                 {404, R"({"error":"no such user"})"}};
  for (const auto& [status, body] : answers) {
    SCOPED_TRACE(status);
    // A fresh harness per answer, because the success view replaces the form and the page cannot
    // be reused for the next status.
    AppHarness fresh;
    fresh.mount_app("/auth/forgot-password");
    // The leading space is kept on purpose: the body check below shows the address is sent
    // untrimmed.
    fresh.r.input("input#email", " dana@example.com");
    // held keeps the answer pending until release(), so the in-flight label and the disabled
    // button can be checked.
    fresh.service.on(Method::Post, request_path, status, body, held);
    fresh.r.click(".form-actions button");
    EXPECT_EQ(fresh.r.text(".form-actions button"), "Sending Reset Code...");
    EXPECT_NE(fresh.r.html(".form-actions button").find("disabled"), std::string::npos);
    // Delivers the held answer; everything after this looks at the settled page.
    fresh.release();
    auto sent = fresh.service.requests_to(Method::Post, request_path);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body, R"({"email":" dana@example.com"})");
    // The form is removed, not just hidden behind the message.
    EXPECT_FALSE(fresh.r.exists("form"));
    EXPECT_EQ(fresh.r.text(".success-message h2"), "Check Your Email");
    auto paragraphs = fresh.r.find_all(".success-message > p");
    ASSERT_EQ(paragraphs.size(), 2u);
    EXPECT_EQ(paragraphs[0].text(),
              "If an account with that email exists, we've sent you a password reset code. Check "
              "your email and follow the instructions to reset your password.");
    EXPECT_EQ(paragraphs[1].text(), "The reset code will expire in 30 minutes.");
    EXPECT_EQ(fresh.r.text(".success-message .form-actions a.btn.btn-primary"),
              "I Have My Reset Code");
    // The link leads on to the confirm page, where the code from the email is typed.
    fresh.r.click(".success-message a");
    EXPECT_EQ(fresh.r.path(), "/auth/reset");
  }
}

// Each failure keeps the form, the typed address and the idle button label, so one mounted page is
// reused for every case.
TEST_F(PasswordReset, RequestFailures) {
  // The empty body whose decode error the 2xx case expects.
  const std::string empty_body;
  struct Case {
    const char* name;
    std::function<void(net::FakeService&)> script;
    std::string message;
  };
  // A 429 shows the generic message even though its body would decode as an id, so the status is
  // judged before the body; a 200 with an empty body fails at decoding and reports the reader's
  // message.
  const Case cases[] = {
      {"not sent", [](auto& s) { s.fail_once(Method::Post, request_path, refused); },
       "Network Error: Network error while sending reset request (" + refused + ")"},
      {"429", [](auto& s) { s.on_once(Method::Post, request_path, 429, R"({"id":1})"); },
       "Generic Error: Failed to send reset email. Please try again."},
      {"2xx with an empty body", [](auto& s) { s.on_once(Method::Post, request_path, 200, ""); },
       "Generic Error: Failed to process response: " + decode_error(empty_body, false)},
  };
  h.mount_app("/auth/forgot-password");
  r.input("input#email", "dana@example.com");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.script(h.service);
    r.click(".form-actions button");
    EXPECT_EQ(r.text("div.error"), c.message);
    EXPECT_TRUE(r.exists("form"));
    EXPECT_EQ(r.value("input#email"), "dana@example.com");
    EXPECT_EQ(r.text(".form-actions button"), "Send Reset Code");
  }
}

// The five form groups are checked in order against a table; a nullptr entry means that attribute
// or hint must be absent.
TEST_F(PasswordReset, ConfirmPageMarkup) {
  h.mount_app("/auth/reset");
  EXPECT_NE(r.head_html().find("/assets/styling/auth.css"), std::string::npos);
  EXPECT_EQ(r.text("#auth .auth-form h1"), "Reset Your Password");
  EXPECT_EQ(r.text(".auth-form form > p"),
            "Enter the reset code from your email and choose a new password.");
  struct Field {
    const char *id, *label, *type, *placeholder, *minlength, *maxlength, *hint;
  };
  const Field fields[] = {
      {"reset-code-id", "Reset Code ID:", "text", "Reset code ID from email", nullptr, nullptr,
       "This is the ID number from your password reset email"},
      {"email", "Email:", "email", "Your email address", nullptr, nullptr, nullptr},
      {"reset-code", "Reset Code:", "text", "Reset code from email", "32", nullptr,
       "This is the long reset code from your email"},
      {"new-password", "New Password:", "password", "Choose a new password", "6", "20", nullptr},
      {"confirm-password", "Confirm New Password:", "password", "Confirm your new password", "6",
       "20", nullptr},
  };
  // Only direct children of the form count, and there must be exactly five before the loop indexes
  // them.
  auto groups = r.find_all("form > .form-group");
  ASSERT_EQ(groups.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    const auto& f = fields[i];
    SCOPED_TRACE(f.id);
    const auto& g = groups[i];
    EXPECT_EQ(g.find("label").text(), f.label);
    EXPECT_EQ(g.find("label").attr("for"), f.id);
    auto input = g.find("input");
    EXPECT_EQ(input.attr("id"), f.id);
    EXPECT_EQ(input.attr("type"), f.type);
    EXPECT_EQ(input.attr("placeholder"), f.placeholder);
    EXPECT_TRUE(input.attr("required").has_value());
    // A null entry expects nullopt, meaning the attribute is missing rather than empty.
    EXPECT_EQ(input.attr("minlength"),
              f.minlength ? std::optional<std::string>(f.minlength) : std::nullopt);
    EXPECT_EQ(input.attr("maxlength"),
              f.maxlength ? std::optional<std::string>(f.maxlength) : std::nullopt);
    auto hints = g.find_all("small.form-hint");
    EXPECT_EQ(hints.size(), f.hint ? 1u : 0u);
    // The guard keeps a missing hint from indexing an empty list; the count check above already
    // reports it.
    if (f.hint && !hints.empty()) {
      EXPECT_EQ(hints[0].text(), f.hint);
    }
  }
  EXPECT_EQ(r.attr(".form-actions button.btn.btn-primary", "type"), "button");
  EXPECT_EQ(r.text(".form-actions button"), "Reset Password");
  EXPECT_EQ(r.text(".auth-toggle"), "Need a new reset code? Request new code or Back to Login");
  // Two links in order: request a new code, then back to login.
  auto links = r.find_all(".auth-toggle a.btn-link");
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].attr("href"), "/auth/forgot-password");
  EXPECT_EQ(links[1].attr("href"), "/");
}

// All local checks run before any request: the password match first, then the code ID, which must
// be a whole number fitting a signed 64-bit value. Surrounding spaces, empty text, a decimal and
// one past the largest signed 64-bit value are refused, and the typed ID stays in the field.
TEST_F(PasswordReset, ChecksBeforeSending) {
  const std::string bad_id =
      "Generic Error: Invalid reset code ID. Please check your email for the correct link.";
  struct Case {
    const char *id, *password, *confirmation;
    std::string message;
  };
  // A trailing space in the confirmation is a mismatch, so the passwords are compared exactly.
  const Case cases[] = {
      // The match is checked first.
      {"abc", "secret-one", "secret-two", "Generic Error: Passwords do not match"},
      {"12", "secret-one", "secret-one ", "Generic Error: Passwords do not match"},
      {" 12", "secret", "secret", bad_id},
      {"12 ", "secret", "secret", bad_id},
      {"", "secret", "secret", bad_id},
      {"1.5", "secret", "secret", bad_id},
      {"9223372036854775808", "secret", "secret", bad_id},
  };
  h.mount_app("/auth/reset");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    fill_confirm(c.id, c.password, c.confirmation);
    r.click(".form-actions button");
    EXPECT_EQ(r.text("div.error"), c.message);
    EXPECT_EQ(r.value("input#reset-code-id"), c.id);
    EXPECT_EQ(r.text(".form-actions button"), "Reset Password");
  }
  // Across all seven cases no confirm request went out.
  EXPECT_TRUE(h.service.requests_to(Method::Post, confirm_path).empty());
}

// Success stores the returned user as signed in but stays on /auth/reset with the fields as typed;
// the logout button shows the navigation bar sees the session.
TEST_F(PasswordReset, ConfirmSignsInAndStays) {
  // An explicit plus sign and a negative ID are accepted, and the ID is sent as a JSON number.
  const std::pair<const char*, std::int64_t> ids[] = {{"41", 41}, {"+41", 41}, {"-3", -3}};
  for (const auto& [typed, id] : ids) {
    SCOPED_TRACE(typed);
    AppHarness fresh;
    fresh.serve_clients({});  // signed in, the bar loads the list
    fresh.mount_app("/auth/reset");
    fresh.r.input("input#reset-code-id", typed);
    fresh.r.input("input#email", "dana@example.com");
    // Spaces around the reset code are kept and sent, unlike the code ID, where they are refused.
    fresh.r.input("input#reset-code", " c0de ");
    // Two empty passwords match; the service judges the length.
    fresh.service.on(Method::Post, confirm_path, 200, records::write(user()), held);
    fresh.r.click(".form-actions button");
    EXPECT_EQ(fresh.r.text(".form-actions button"), "Resetting Password...");
    fresh.release();
    auto sent = fresh.service.requests_to(Method::Post, confirm_path);
    ASSERT_EQ(sent.size(), 1u);
    // The body's key order is code ID, email, reset code, new password; the empty password is sent
    // as it is.
    EXPECT_EQ(sent[0].body, R"({"password_reset_code_id":)" + std::to_string(id) +
                                R"(,"email":"dana@example.com","reset_code_plain_text":" c0de ",)"
                                R"("new_password":""})");
    EXPECT_EQ(fresh.r.global(USER).peek(), user());
    EXPECT_EQ(fresh.r.path(), "/auth/reset");
    EXPECT_EQ(fresh.r.value("input#reset-code"), " c0de ");
    EXPECT_EQ(fresh.r.text(".form-actions button"), "Reset Password");
    EXPECT_TRUE(fresh.r.exists("button.logout-btn"));
  }
}

// Every failure leaves nobody signed in and keeps the typed password; a 2xx whose body does not
// decode as a User is still an error naming both the reset and the failed login.
TEST_F(PasswordReset, ConfirmFailures) {
  // The expected message embeds the reader's error for this body read as a User.
  const std::string not_a_user = R"({"id":7})";
  struct Case {
    const char* name;
    std::function<void(net::FakeService&)> script;
    std::string message;
  };
  // 401 and 404 each have their own message asking for a new reset, 400 gives a general retry
  // message, and the empty bodies play no part in these texts.
  const Case cases[] = {
      {"not sent", [](auto& s) { s.fail_once(Method::Post, confirm_path, refused); },
       "Network Error: Network error while resetting password (" + refused + ")"},
      {"401", [](auto& s) { s.on_once(Method::Post, confirm_path, 401, ""); },
       "Generic Error: Invalid or expired reset code. Please request a new password reset."},
      {"404", [](auto& s) { s.on_once(Method::Post, confirm_path, 404, ""); },
       "Generic Error: Reset code not found. Please request a new password reset."},
      {"400", [](auto& s) { s.on_once(Method::Post, confirm_path, 400, ""); },
       "Generic Error: Failed to reset password. Please try again."},
      {"2xx not a user", [&](auto& s) { s.on_once(Method::Post, confirm_path, 200, not_a_user); },
       "Generic Error: Password reset successful but login failed: " +
           decode_error(not_a_user, true)},
  };
  h.mount_app("/auth/reset");
  // Filled once; since failures leave the fields as typed, each case clicks again with the same
  // input.
  fill_confirm("41", "new-secret", "new-secret");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.script(h.service);
    r.click(".form-actions button");
    EXPECT_EQ(r.text("div.error"), c.message);
    EXPECT_FALSE(current_user().has_value());
    EXPECT_EQ(r.value("input#new-password"), "new-secret");
  }
}

TEST_F(PasswordReset, LoginFormLinksHere) {
  h.mount_app("/client");
  // The login form on /client links to the request page.
  r.click(".forgot-password-link a");
  EXPECT_EQ(r.path(), "/auth/forgot-password");
  EXPECT_EQ(r.text("#auth .auth-form h1"), "Reset Your Password");
}

}  // namespace
}  // namespace app::testing
