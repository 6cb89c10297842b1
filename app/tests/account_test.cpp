// Account settings: filled from the signed-in user, saved trimmed, and the sign-in page in its
// place while nobody is signed in.

#include <gtest/gtest.h>

#include "app/src/main/user.hpp"
#include "app/tests/fixture.hpp"
#include "records/records.hpp"

namespace app::testing {
namespace {

// What a connection that never reaches the service reports; the page shows it behind "Network
// error: ".
const std::string refused = "Failed to connect to 127.0.0.1 port 8787: Couldn't connect to server";
// The path a save is expected to go to by PUT; every save test reads its requests back from here.
const std::string save_path = "/api/user/7";

// The fixture's user with each optional field filled, so every input has a value to check; user()
// alone leaves these absent, as AbsentFieldsStartEmpty shows.
records::User full_user() {
  auto u = user();
  u.phone = "555-0100";
  u.street = "1 Main St";
  u.city = "Springfield";
  u.state = "IL";
  u.zip = "62701";
  u.country = "USA";
  u.middle_name = "Q";
  u.last_name = "Lee";
  return u;
}

// Each test gets its own harness; r is the harness's renderer, so finds, inputs and clicks act on
// the app it mounts.
class Account : public ::testing::Test {
 protected:
  AppHarness h;
  ui::testing::Renderer& r = h.r;

  // The user is signed in and an empty client list is served before the app mounts at /account, so
  // the page renders signed in from the start.
  void open(const records::User& who = full_user()) {
    h.signed_in(who);
    h.serve_clients({});
    h.mount_app("/account");
  }
  // Submits the settings form itself, as the Save Changes button does.
  void save() { r.submit(".view-container form"); }
};

// Mounted with nobody signed in: the sign-in page renders on the /account route rather than
// redirecting, and signing in or out swaps the two in place.
TEST_F(Account, WithoutAUserTheSignInPageStandsInstead) {
  h.mount_app("/account");
  EXPECT_EQ(r.text("#auth .auth-form h1"), "Login");
  EXPECT_FALSE(r.exists(".view-container"));
  EXPECT_EQ(r.path(), "/account");

  // Signed in there, the page appears filled from the user.
  h.signed_in(full_user());
  h.serve_clients({});
  // The login answer carries the full user, so the settings page that replaces the form is filled
  // from it.
  h.service.on(Method::Post, "/api/auth/login", 200, records::write(full_user()));
  r.input("input#email", "dana@example.com");
  r.input("input#password", "secret");
  r.click(".form-actions button");
  EXPECT_EQ(r.text(".view-container h1"), "Account Settings");
  EXPECT_EQ(r.value("input#city"), "Springfield");

  // Logging out there shows the sign-in page again, on the same route.
  h.service.on(Method::Post, "/api/auth/logout", 204, "");
  r.click("button.logout-btn");
  EXPECT_TRUE(r.exists("#auth"));
  EXPECT_FALSE(r.exists(".view-container"));
  EXPECT_EQ(r.path(), "/account");
}

TEST_F(Account, MarkupFilledFromTheUser) {
  open();
  EXPECT_EQ(r.text(".view-container > h1"), "Account Settings");
  EXPECT_FALSE(r.exists(".error-messages"));
  EXPECT_FALSE(r.exists(".success-message"));
  auto sections = r.find_all(".view-container form > .form-section");
  ASSERT_EQ(sections.size(), 3u);
  EXPECT_EQ(sections[0].find("h2").text(), "Personal Information");
  EXPECT_EQ(sections[1].find("h2").text(), "Contact Information");
  EXPECT_EQ(sections[2].find("h2").text(), "Address");
  EXPECT_EQ(sections[0].find_all(".form-row > .form-group").size(), 3u);
  EXPECT_EQ(sections[2].find_all(".form-row > .form-group").size(), 3u);
  // One row per input: the id that also ties its label, the input type, and the value expected
  // from full_user().
  struct Field {
    const char *id, *label, *type, *value;
  };
  const Field fields[] = {
      {"first_name", "First Name", "text", "Dana"},
      {"middle_name", "Middle Name", "text", "Q"},
      {"last_name", "Last Name", "text", "Lee"},
      {"email", "Email", "email", "dana@example.com"},
      {"phone", "Phone", "tel", "555-0100"},
      {"street", "Street Address", "text", "1 Main St"},
      {"city", "City", "text", "Springfield"},
      {"state", "State", "text", "IL"},
      {"zip", "ZIP Code", "text", "62701"},
      {"country", "Country", "text", "USA"},
  };
  for (const auto& f : fields) {
    SCOPED_TRACE(f.id);
    std::string input = std::string("input#") + f.id;
    EXPECT_EQ(r.text(std::string("label[for=") + f.id + "]"), f.label);
    EXPECT_EQ(r.attr(input, "type"), f.type);
    EXPECT_EQ(r.value(input), f.value);
    EXPECT_EQ(r.attr(input, "placeholder"), std::nullopt);
    // Only the email field is required; every other field may be left empty.
    EXPECT_EQ(r.attr(input, "required").has_value(), std::string(f.id) == "email");
  }
  EXPECT_EQ(r.attr(".form-actions button.btn.btn-primary", "type"), "submit");
  EXPECT_EQ(r.text(".form-actions button"), "Save Changes");
  // The page has no stylesheet of its own.
  EXPECT_EQ(r.head_html().find("account"), std::string::npos);
}

TEST_F(Account, AbsentFieldsStartEmpty) {
  open(user());
  EXPECT_EQ(r.value("input#first_name"), "Dana");
  EXPECT_EQ(r.value("input#phone"), "");
  EXPECT_EQ(r.value("input#country"), "");
}

// Blank or emptied fields go out as null and the rest trimmed; the answer, not what was typed,
// becomes the stored user.
TEST_F(Account, SaveSendsTrimmedValuesAndStoresTheAnswer) {
  open();
  r.input("input#email", "  dana@example.org ");
  r.input("input#phone", "");
  r.input("input#street", "   ");
  r.input("input#city", " Shelbyville ");
  auto stored = full_user();
  stored.email = "dana@example.org";
  stored.phone.reset();
  stored.street.reset();
  stored.city = "Shelbyville";
  // held keeps the answer back until h.release(), so the in-flight button text and disabled state
  // can be checked.
  h.service.on(Method::Put, save_path, 200, records::write(stored), held);
  save();
  EXPECT_EQ(r.text(".form-actions button"), "Saving...");
  EXPECT_NE(r.html(".form-actions button").find("disabled"), std::string::npos);
  h.release();
  auto sent = h.service.requests_to(Method::Put, save_path);
  ASSERT_EQ(sent.size(), 1u);
  // The body lists email and contact fields first and the names last; phone and street, left
  // blank, are sent as null.
  EXPECT_EQ(sent[0].body,
            R"({"email":"dana@example.org","phone":null,"street":null,"city":"Shelbyville",)"
            R"("state":"IL","zip":"62701","country":"USA","first_name":"Dana","middle_name":"Q",)"
            R"("last_name":"Lee"})");
  // The global user now equals the server's answer, which differs from full_user() in the saved
  // fields.
  EXPECT_EQ(r.global(USER).peek(), stored);
  EXPECT_EQ(r.text(".view-container > .success-message"),
            "Account information updated successfully!");
  // The fields keep what was typed.
  EXPECT_EQ(r.value("input#city"), " Shelbyville ");
  EXPECT_EQ(r.text(".form-actions button"), "Save Changes");

  // The next save clears the message at once.
  h.service.on(Method::Put, save_path, 200, records::write(stored), held);
  // While this save is held the earlier success message is already gone; it comes back only once
  // the answer arrives.
  save();
  EXPECT_FALSE(r.exists(".success-message"));
  h.release();
  EXPECT_TRUE(r.exists(".success-message"));
}

// Unlike the optional fields, a blank email is trimmed to an empty string rather than null; the
// 400 answer only ends the request.
TEST_F(Account, AnEmailOfBlanksIsSentEmpty) {
  open(user());
  r.input("input#email", "   ");
  h.service.on(Method::Put, save_path, 400, "");
  save();
  auto sent = h.service.requests_to(Method::Put, save_path);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body,
            R"({"email":"","phone":null,"street":null,"city":null,"state":null,"zip":null,)"
            R"("country":null,"first_name":"Dana","middle_name":null,"last_name":null})");
}

// The cases run one after another on the same page; each scripts a once-only answer, so it applies
// to its own save alone.
TEST_F(Account, Failures) {
  const std::string not_a_user = R"({"id":7})";
  struct Case {
    const char* name;
    std::function<void(net::FakeService&)> script;
    std::string message;
  };
  // A failure before any answer, a non-2xx status, and a 2xx body that does not decode as a user,
  // each with its own message.
  const Case cases[] = {
      {"not sent", [](auto& s) { s.fail_once(Method::Put, save_path, refused); },
       "Network error: " + refused},
      {"409", [](auto& s) { s.on_once(Method::Put, save_path, 409, ""); },
       "Failed to update account: 409 Conflict"},
      {"2xx not a user", [&](auto& s) { s.on_once(Method::Put, save_path, 200, not_a_user); },
       "Failed to parse server response"},
  };
  // One page for all cases: each failure must leave the stored user and the typed city as they
  // were.
  open();
  r.input("input#city", "Shelbyville");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.script(h.service);
    save();
    EXPECT_EQ(r.text(".view-container > .error-messages > .error-message"), c.message);
    EXPECT_FALSE(r.exists(".success-message"));
    EXPECT_EQ(r.global(USER).peek(), full_user());
    EXPECT_EQ(r.value("input#city"), "Shelbyville");
  }
}

}  // namespace
}  // namespace app::testing
