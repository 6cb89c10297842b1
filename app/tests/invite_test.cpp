// Signing up from a waitlist invitation link: unpacking the link's code, the checks, what is
// sent, and every message.

#include <gtest/gtest.h>

#include "app/src/components/invite_signup_form.hpp"
#include "app/src/main/user.hpp"
#include "app/tests/fixture.hpp"
#include "records/records.hpp"

namespace app::testing {
namespace {

// Tests for the invitation sign-up route. unpack_invite_code splits a link code into a numeric id
// and a token, and the Invite fixture mounts the app on /invite/<code> through AppHarness, fills
// the form and scripts the fake service. A valid submit posts to /api/user with the id and token
// as query values, then posts to /api/auth/login, and only that second answer sets USER and moves
// to "/". Password checks run before anything is sent, and each service failure leaves the page in
// place with one message inside the form. `refused` is the transport error that fail_once injects
// and that the expected messages embed.
const std::string refused = "Failed to connect to 127.0.0.1 port 8787: Couldn't connect to server";
// The single message that replaces the form for any code that does not unpack.
const std::string invalid_link =
    "Invalid invitation link. Please check that you're using the complete link from your "
    "invitation email.";

// The id is digits with at most one leading plus, then a dash. Everything after the first dash is
// the token, including more dashes or nothing. A leading or inner space, a minus sign, a doubled
// sign, a missing dash, or an id one past the largest signed 64-bit value each yields nullopt.
TEST(InviteCode, Unpacking) {
  struct Case {
    const char* code;
    std::optional<InviteSignupFormProps> expected;
  };
  const Case cases[] = {
      {"42-abc-def", InviteSignupFormProps{42, "abc-def"}},
      {"42-", InviteSignupFormProps{42, ""}},
      {"+42-x", InviteSignupFormProps{42, "x"}},
      {"9223372036854775807-t", InviteSignupFormProps{9223372036854775807, "t"}},
      {"abc-42", std::nullopt},
      {"42", std::nullopt},
      {"-42", std::nullopt},
      {" 42-x", std::nullopt},
      {"4 2-x", std::nullopt},
      {"+-42-x", std::nullopt},
      {"9223372036854775808-t", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    // Tags any failure with its code, so the broken case can be found inside the loop.
    SCOPED_TRACE(c.code);
    EXPECT_EQ(unpack_invite_code(c.code), c.expected);
  }
}

// r is a reference into h, so it must stay declared after h: members are initialised in
// declaration order.
class Invite : public ::testing::Test {
 protected:
  AppHarness h;
  ui::testing::Renderer& r = h.r;
  // The exact path expected for code "42-tok-en": id 42, and the token keeps its inner dash.
  const std::string signup_path = "/api/user?alpha_interest_id=42&invitation_token=tok-en";

  // Sets only the email and the two password fields. The name fields stay empty unless a test
  // types into them.
  void fill(std::string password, std::string confirmation) {
    r.input("input#email", "new@example.com");
    r.input("input#password", password);
    r.input("input#password_confirm", confirmation);
  }
  // Keeps recorded requests by path prefix only, so the method is not checked. The "?" keeps paths
  // such as /api/user/7 out.
  std::vector<net::RecordedRequest> signups() {
    std::vector<net::RecordedRequest> out;
    for (auto& q : h.service.requests()) {
      if (q.path.starts_with("/api/user?")) out.push_back(q);
    }
    return out;
  }
};

TEST_F(Invite, PageAndFormMarkup) {
  h.mount_app("/invite/42-tok-en");
  EXPECT_NE(r.head_html().find("/assets/styling/invite.css"), std::string::npos);
  EXPECT_EQ(r.text("#invite .invite-container .invite-header h1"), "Welcome to Quorvel Alpha!");
  EXPECT_FALSE(r.exists("#invite div.error"));
  EXPECT_EQ(r.text(".invite-container .signup-form h2"), "Create Your Account");
  EXPECT_EQ(r.text(".signup-form p.welcome-message"),
            "Welcome! You've been invited to join the Quorvel alpha program. Please create your "
            "account below to get started.");
  struct Field {
    const char *id, *label, *type, *placeholder;
    bool required;
    const char* minlength;
  };
  const Field fields[] = {
      {"email", "Email:", "email", "Enter your email", true, nullptr},
      {"first_name", "First Name:", "text", "Enter your first name", false, nullptr},
      {"last_name", "Last Name:", "text", "Enter your last name", false, nullptr},
      {"password", "Password:", "password", "Choose a password (min 8 characters)", true, "8"},
      {"password_confirm", "Confirm Password:", "password", "Confirm your password", true, "8"},
  };
  for (const auto& f : fields) {
    SCOPED_TRACE(f.id);
    std::string input = std::string("input#") + f.id;
    EXPECT_EQ(r.text(std::string("label[for=") + f.id + "]"), f.label);
    EXPECT_EQ(r.attr(input, "type"), f.type);
    EXPECT_EQ(r.attr(input, "placeholder"), f.placeholder);
    // required is a boolean attribute: only its presence counts, so has_value is compared.
    EXPECT_EQ(r.attr(input, "required").has_value(), f.required);
    EXPECT_EQ(r.attr(input, "minlength"),
              f.minlength ? std::optional<std::string>(f.minlength) : std::nullopt);
  }
  // Exactly two groups sit in a row directly under the form, and first_name is one of them.
  EXPECT_EQ(r.count(".signup-form form > .form-row > .form-group"), 2u);
  EXPECT_TRUE(r.exists(".form-row input#first_name"));
  EXPECT_EQ(r.attr(".form-actions button.btn.btn-primary", "type"), "submit");
  EXPECT_EQ(r.text(".form-actions button"), "Create Account & Login");
  EXPECT_EQ(r.text(".form-footer p"), "Already have an account? Login here");
  EXPECT_EQ(r.attr(".form-footer a", "href"), "/");
  // The footer link must have no class attribute at all, not an empty one.
  EXPECT_EQ(r.attr(".form-footer a", "class"), std::nullopt);
}

TEST_F(Invite, AnInvalidCodeShowsTheExplanationOnly) {
  // A non-numeric id, a missing dash, and a leading space written as %20. The last one shows that
  // the path is decoded before unpacking.
  for (const char* path : {"/invite/abc-42", "/invite/42", "/invite/%2042-x"}) {
    SCOPED_TRACE(path);
    // A fresh harness per path, so no mounted state carries over between paths.
    AppHarness fresh;
    fresh.mount_app(path);
    EXPECT_EQ(fresh.r.text("#invite .invite-container > div.error"), invalid_link);
    EXPECT_EQ(fresh.r.text(".invite-header h1"), "Welcome to Quorvel Alpha!");
    EXPECT_FALSE(fresh.r.exists(".signup-form"));
  }
}

TEST_F(Invite, ChecksBeforeSending) {
  struct Case {
    const char *password, *confirmation;
    std::string message;
  };
  const Case cases[] = {
      // The match is tested before the length.
      {"long-enough-1", "long-enough-2", "Generic Error: Passwords do not match"},
      {"short", "other", "Generic Error: Passwords do not match"},
      {"short", "short", "Generic Error: Password must be at least 8 characters"},
      {"1234567", "1234567", "Generic Error: Password must be at least 8 characters"},
  };
  h.mount_app("/invite/42-tok-en");
  // One mounted form is reused: fill overwrites the fields each round, and an earlier error must
  // give way to the new one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.password);
    fill(c.password, c.confirmation);
    r.submit(".signup-form form");
    EXPECT_EQ(r.text(".signup-form form > div.error"), c.message);
    // A refused submit keeps the typed password in its field.
    EXPECT_EQ(r.value("input#password"), c.password);
  }
  // No case got past the checks, so no sign-up request was recorded.
  EXPECT_TRUE(signups().empty());
}

TEST_F(Invite, LengthCountsBytes) {
  // Four two-byte letters: eight bytes, four characters.
  h.mount_app("/invite/42-tok-en");
  fill("äöüß", "äöüß");
  // The 500 only gives the post an answer. The test asserts just that the post was sent, which a
  // character count of four would have blocked.
  h.service.on(Method::Post, signup_path, 500, "");
  r.submit(".signup-form form");
  EXPECT_EQ(signups().size(), 1u);
}

TEST_F(Invite, SignUpSignsInAndGoesToTheRecipes) {
  h.mount_app("/invite/42-tok-en");
  fill("long-enough", "long-enough");
  r.input("input#last_name", "  ");
  // The answer is held, so the in-flight state of the button can be seen before release.
  h.service.on(Method::Post, signup_path, 201, records::write(user(9, "new@example.com")), held);
  r.submit(".signup-form form");
  EXPECT_EQ(r.text(".form-actions button"), "Creating Account...");
  EXPECT_NE(r.html(".form-actions button").find("disabled"), std::string::npos);
  // Registered before the release because the released sign-up answer triggers the login post at
  // once. That post is held too.
  h.service.on(Method::Post, "/api/auth/login", 200, records::write(user(9, "new@example.com")),
               held);
  h.release();
  auto sent = signups();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].path, signup_path);
  // Empty optional fields go out as null, while the blank last name "  " is sent untrimmed.
  EXPECT_EQ(sent[0].body,
            R"({"email":"new@example.com","pwd_clear":"long-enough","phone":null,"street":null,)"
            R"("city":null,"state":null,"zip":null,"country":null,"first_name":null,)"
            R"("middle_name":null,"last_name":"  "})");
  // The account exists, but USER stays empty until the sign-in answers.
  EXPECT_FALSE(r.global(USER).peek().has_value());
  // Signing in loads the client list, so it is served before the held login answer is released.
  h.serve_clients({});
  h.release();
  auto login = h.service.requests_to(Method::Post, "/api/auth/login");
  ASSERT_EQ(login.size(), 1u);
  EXPECT_EQ(login[0].body, R"({"email":"new@example.com","pwd_clear":"long-enough"})");
  EXPECT_EQ(r.global(USER).peek(), user(9, "new@example.com"));
  EXPECT_EQ(r.path(), "/");
  EXPECT_FALSE(r.exists("#invite"));
  EXPECT_TRUE(r.exists("button.logout-btn"));
}

// Each path is decoded and the token encoded again as one query value. & and = stay escaped, a
// literal + becomes %2B so it cannot be read as a space, and "+7-" gives id 7 with an empty but
// present token.
TEST_F(Invite, TheTokenStaysOneQueryValue) {
  struct Case {
    const char* path;
    std::string request;
  };
  const Case cases[] = {
      {"/invite/42-a%26b%3Dc", "/api/user?alpha_interest_id=42&invitation_token=a%26b%3Dc"},
      {"/invite/42-a%20b+c%23d", "/api/user?alpha_interest_id=42&invitation_token=a%20b%2Bc%23d"},
      {"/invite/+7-", "/api/user?alpha_interest_id=7&invitation_token="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    AppHarness fresh;
    fresh.mount_app(c.path);
    fresh.r.input("input#email", "new@example.com");
    fresh.r.input("input#password", "long-enough");
    fresh.r.input("input#password_confirm", "long-enough");
    // 403 just ends the flow. Only the exact request path is under test.
    fresh.service.on(Method::Post, c.request, 403, "");
    fresh.r.submit(".signup-form form");
    EXPECT_EQ(fresh.service.requests_to(Method::Post, c.request).size(), 1u);
  }
}

TEST_F(Invite, Failures) {
  const std::string not_a_user = R"({"id":"nine"})";
  // The expected message below uses this decoder's own error text. The ASSERT makes sure the body
  // really fails to decode.
  auto decoded = records::read<records::User>(not_a_user);
  ASSERT_FALSE(decoded);
  struct Case {
    const char* name;
    std::function<void(net::FakeService&, const std::string&)> script;
    std::string message;
  };
  // A one-shot 201 with body "{}". The flow still goes on to sign in, so the sign-up answer need
  // not hold a user.
  auto ok = [](auto& s, const std::string& p) { s.on_once(Method::Post, p, 201, "{}"); };
  // Transport failures read "Network Error" or "LoginError ... (feedback: ...)", while status
  // answers read "Generic Error". Each has its own text for 409, 403 and 401.
  const Case cases[] = {
      {"sign-up not sent", [](auto& s, auto& p) { s.fail_once(Method::Post, p, refused); },
       "Network Error: Registration request failed (" + refused + ")"},
      {"sign-up 409", [](auto& s, auto& p) { s.on_once(Method::Post, p, 409, ""); },
       "Generic Error: An account with this email already exists. Please login instead."},
      {"sign-up 403", [](auto& s, auto& p) { s.on_once(Method::Post, p, 403, ""); },
       "Generic Error: Failed to create account. The invitation may have already been used."},
      {"sign-in not sent",
       [&](auto& s, auto& p) {
         ok(s, p);
         s.fail_once(Method::Post, "/api/auth/login", refused);
       },
       "LoginError: " + refused + " (feedback: Account created but login request failed)"},
      {"sign-in 401",
       [&](auto& s, auto& p) {
         ok(s, p);
         s.on_once(Method::Post, "/api/auth/login", 401, "");
       },
       "Generic Error: Account created but login failed. Please try logging in manually."},
      {"sign-in body not a user",
       [&](auto& s, auto& p) {
         ok(s, p);
         s.on_once(Method::Post, "/api/auth/login", 200, not_a_user);
       },
       "LoginError: " + decoded.error().message + " (feedback: Failed to process login response)"},
  };
  h.mount_app("/invite/42-tok-en");
  // Filled once. Each case's one-shot answers are used up by a single submit of the same form.
  fill("long-enough", "long-enough");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.script(h.service, signup_path);
    r.submit(".signup-form form");
    EXPECT_EQ(r.text(".signup-form form > div.error"), c.message);
    // Every failure keeps the invitation route, leaves USER empty, keeps the email, and restores
    // the button text.
    EXPECT_EQ(r.path(), "/invite/42-tok-en");
    EXPECT_FALSE(r.global(USER).peek().has_value());
    EXPECT_EQ(r.value("input#email"), "new@example.com");
    EXPECT_EQ(r.text(".form-actions button"), "Create Account & Login");
  }
  // The message stands inside the form, above the actions.
  auto html = r.html(".signup-form form");
  EXPECT_LT(html.find("class=\"error\""), html.find("form-actions"));
}

}  // namespace
}  // namespace app::testing
