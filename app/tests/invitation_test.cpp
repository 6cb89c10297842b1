// Sharing a client: the invitations section of the client page (list, send, revoke) and joining
// a shared client with the mailed code.

#include <gtest/gtest.h>

#include "app/src/components/invitation_management.hpp"
#include "app/tests/fixture.hpp"
#include "records/records.hpp"

namespace app::testing {
namespace {

using records::Client;
using records::Invitation;
using records::InvitationStatus;

// Transport failure text; expected messages repeat it inside parentheses.
const std::string refused = "Failed to connect to 127.0.0.1 port 8787: Couldn't connect to server";

// Parses an RFC 3339 literal and dereferences the result, so callers pass only well-formed
// timestamps.
records::DateTime at(const char* rfc3339) {
  return *records::parse_rfc3339(rfc3339);
}

// Builds an invitation for client 1 with fixed sent and expiry times; only id, email and status
// vary, and later tests set the accepted fields or a different sent time where needed.
Invitation invitation(std::int64_t id, std::string email, InvitationStatus status) {
  Invitation i;
  i.id = id;
  i.client_id = 1;
  i.user_id = 7;
  i.email = std::move(email);
  // The code is derived from the id, so every invitation has one and the rendered page can be
  // checked for any trace of it.
  i.code = "SECRETCODE" + std::to_string(id);
  i.status = status;
  i.created_at = at("2025-03-07T14:05:00Z");
  i.expires_at = at("2025-03-14T00:30:00Z");
  return i;
}

// Serializes a list the way the fake service returns it.
std::string list_of(const std::vector<Invitation>& list) {
  return records::write(list);
}

// The section on its own, for a client the test can switch.
std::optional<ui::Signal<Client>> shown_client;

// A new value for the section's client, set the way the page sets it: on the UI thread.
void show(ui::testing::Renderer& r, Client client) {
  // The client is captured by value; InvitationsHost must already be mounted, since it is what
  // fills shown_client.
  r.run([client] { shown_client->set(client); });
}

// Creates a client signal starting at id 1, publishes it for show, and passes a memo of it as the
// section's client, so each set, even of the same id with a new title, gives the section a new
// value and a reload.
ui::Node InvitationsHost() {
  auto client = ui::use_signal(Client{1, "Ann"});
  shown_client = client;
  auto shown = ui::use_memo([client] { return client.get(); });
  return ui::component(&InvitationManagement, InvitationManagementProps{shown});
}

// Mounts the section on its own at /client, so no sign-in or client list is needed; only the
// invitations list for client 1 is served.
class Invitations : public ::testing::Test {
 protected:
  AppHarness h;
  ui::testing::Renderer& r = h.r;
  const std::string list_path = "/api/client/1/invitations";

  // The list response is registered before mounting because mounting starts the load.
  void open(const std::vector<Invitation>& list) {
    h.service.on(Method::Get, list_path, 200, list_of(list));
    r.mount(ui::component(&InvitationsHost), "/client");
  }
  std::size_t loads() { return h.service.requests_to(Method::Get, list_path).size(); }
  std::string content() { return r.text(".client-resource-section .resource-content"); }
};

// Only a pending invitation has a Revoke action; every status shows when it was sent, a pending
// one also its expiry and an accepted one its acceptance time.
TEST_F(Invitations, EachStatusShowsItsActionsAndDates) {
  auto pending = invitation(1, "pat@example.com", InvitationStatus::Pending);
  auto accepted = invitation(2, "acc@example.com", InvitationStatus::Accepted);
  accepted.accepted_at = at("2025-03-08T12:00:00Z");
  accepted.accepted_by_user_id = 9;
  auto expired = invitation(3, "exp@example.com", InvitationStatus::Expired);
  auto revoked = invitation(4, "rev@example.com", InvitationStatus::Revoked);
  // Moves the revoked invitation's sent time, proving "Sent" reads created_at rather than a shared
  // fixed value.
  revoked.created_at = at("2025-03-09T00:30:00Z");
  open({pending, accepted, expired, revoked});

  EXPECT_EQ(r.text(".client-resource-section h2.resource-title"), "Invitations");
  EXPECT_EQ(r.text(".resource-header button"), "Send Invitation");
  auto items = r.find_all(".resource-list > .resource-item");
  ASSERT_EQ(items.size(), 4u);
  struct Expect {
    std::string title, content, meta;
    bool revoke;
  };
  // Times use a 12-hour clock, so 14:05 reads "02:05 PM" and 00:30 reads "12:30 AM".
  const Expect expected[] = {
      {"pat@example.com", "Status: Pending",
       "Sent: March 07, 2025 at 02:05 PM|Expires: March 14, 2025 at 12:30 AM|", true},
      {"acc@example.com", "Status: Accepted",
       "Sent: March 07, 2025 at 02:05 PM|Accepted: March 08, 2025 at 12:00 PM|", false},
      {"exp@example.com", "Status: Expired", "Sent: March 07, 2025 at 02:05 PM|", false},
      {"rev@example.com", "Status: Revoked", "Sent: March 09, 2025 at 12:30 AM|", false},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(expected[i].title);
    const auto& item = items[i];
    EXPECT_EQ(item.find(".resource-item-header .resource-item-title").text(), expected[i].title);
    EXPECT_EQ(item.find(".resource-item-content").text(), expected[i].content);
    std::string meta;
    // Each meta entry is followed by "|", so a missing or extra entry changes the joined string.
    for (auto& m : item.find_all(".resource-item-meta > .resource-meta-item")) {
      meta += m.text() + "|";
    }
    EXPECT_EQ(meta, expected[i].meta);
    auto buttons = item.find_all(".resource-item-actions button.btn.btn-sm.btn-danger");
    EXPECT_EQ(buttons.size(), expected[i].revoke ? 1u : 0u);
    if (expected[i].revoke) {
      EXPECT_EQ(buttons[0].text(), "Revoke");
    }
  }
  // The code reaches the recipient by mail only.
  EXPECT_EQ(r.html().find("SECRETCODE"), std::string::npos);
}

// Overwrites the first 20-character RFC 3339 timestamp with a non-RFC 3339 form, to check that one
// bad field rejects the whole list.
TEST_F(Invitations, LoadingEmptyAndFailedLists) {
  auto bad_date = list_of({invitation(1, "a@example.com", InvitationStatus::Pending)});
  bad_date.replace(bad_date.find("2025-03-07T14:05:00Z"), 20, "2025-03-07 14:05");
  struct Case {
    const char* name;
    std::function<void(net::FakeService&, const std::string&)> script;
    std::string content;
  };
  // A 403 fails even with a valid list body, so the status is checked before the body is read.
  const Case cases[] = {
      {"empty", [](auto& s, auto& p) { s.on(Method::Get, p, 200, "[]"); },
       "No invitations sent yet. Send an invitation to share this client."},
      {"not sent", [](auto& s, auto& p) { s.fail(Method::Get, p, refused); },
       "Error: Failed to load invitations"},
      {"403 with a list body", [](auto& s, auto& p) { s.on(Method::Get, p, 403, "[]"); },
       "Error: Failed to load invitations"},
      {"one malformed date fails the whole list",
       [&](auto& s, auto& p) { s.on(Method::Get, p, 200, bad_date); },
       "Error: Failed to load invitations"},
  };
  // Each case starts from a fresh harness whose first load is held, so the loading markup can be
  // checked exactly before the case's response is installed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppHarness fresh;
    fresh.service.on(Method::Get, list_path, 200, "[]", held);
    fresh.r.mount(ui::component(&InvitationsHost), "/client");
    EXPECT_EQ(
        fresh.r.html(".resource-content"),
        R"(<div class="resource-content"><div class="resource-loading">Loading...</div></div>)");
    c.script(fresh.service, list_path);
    show(fresh.r, Client{1, "Ann B."});  // a new value of the same client: loads again
    EXPECT_EQ(fresh.r.text(".resource-content"), c.content);
  }
}

// The email field has autofocus, is of type email and is required, so the browser refuses an empty
// or malformed address before submit.
TEST_F(Invitations, SendingClosesTheFormAndReloads) {
  open({});
  r.click(".resource-header button");
  EXPECT_EQ(r.text(".resource-header button"), "Cancel");
  EXPECT_EQ(r.text(".resource-create-form .invitation-form h3"), "Send Invitation");
  EXPECT_EQ(r.text(".invitation-form label[for=invitation-email]"), "Email Address:");
  EXPECT_EQ(r.attr("input#invitation-email", "autofocus"), "");  // the form starts there
  EXPECT_EQ(r.attr("input#invitation-email", "type"), "email");
  EXPECT_EQ(r.attr("input#invitation-email", "placeholder"), "Enter email address");
  EXPECT_TRUE(r.attr("input#invitation-email", "required").has_value());

  r.input("input#invitation-email", "pat@example.com");
  // The POST is held, so the disabled "Sending..." state can be seen.
  h.service.on(Method::Post, "/api/client/1/invitation", 201,
               records::write(invitation(5, "pat@example.com", InvitationStatus::Pending)), held);
  r.submit(".invitation-form form");
  EXPECT_EQ(r.text(".invitation-form button[type=submit]"), "Sending...");
  EXPECT_NE(r.html(".invitation-form button").find("disabled"), std::string::npos);
  // The reload is held too: meanwhile the empty outcome stays on screen.
  h.service.on(Method::Get, list_path, 200,
               list_of({invitation(5, "pat@example.com", InvitationStatus::Pending)}), held);
  // This release answers the POST only: the form closes while the held reload keeps the earlier
  // empty outcome on screen until the second release.
  h.release();
  auto sent = h.service.requests_to(Method::Post, "/api/client/1/invitation");
  ASSERT_EQ(sent.size(), 1u);
  // The body carries just the email; the client is taken from the path.
  EXPECT_EQ(sent[0].body, R"({"email":"pat@example.com"})");
  EXPECT_FALSE(r.exists(".invitation-form"));
  EXPECT_EQ(r.text(".resource-header button"), "Send Invitation");
  EXPECT_TRUE(r.exists(".resource-empty"));
  h.release();
  EXPECT_EQ(loads(), 2u);
  EXPECT_EQ(r.text(".resource-item-title"), "pat@example.com");

  // Opened again: a fresh, empty form.
  r.click(".resource-header button");
  EXPECT_EQ(r.value("input#invitation-email"), "");
}

// A failed send keeps the form open with the typed address, restores the button label and does not
// reload.
TEST_F(Invitations, SendFailuresKeepTheFormAndAddress) {
  struct Case {
    const char* name;
    std::function<void(net::FakeService&)> script;
    std::string message;
  };
  const std::string path = "/api/client/1/invitation";
  // A transport failure and an error status use different prefixes, and the status message gives
  // the code and reason without "HTTP".
  const Case cases[] = {
      {"not sent", [&](auto& s) { s.fail_once(Method::Post, path, refused); },
       "Network Error: Request failed (" + refused + ")"},
      {"422", [&](auto& s) { s.on_once(Method::Post, path, 422, R"({"error":"x"})"); },
       "Generic Error: Failed to send invitation: 422 Unprocessable Entity"},
  };
  open({});
  r.click(".resource-header button");
  r.input("input#invitation-email", "pat@example.com");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.script(h.service);
    r.submit(".invitation-form form");
    EXPECT_EQ(r.text(".invitation-form div.error"), c.message);
    EXPECT_EQ(r.value("input#invitation-email"), "pat@example.com");
    EXPECT_EQ(r.text(".invitation-form button"), "Send Invitation");
  }
  EXPECT_EQ(loads(), 1u);
}

// Revoke is a bodiless POST to the invitation's own path; the reload then shows the new status,
// and the Revoke button disappears with it.
TEST_F(Invitations, RevokeReloadsTheList) {
  open({invitation(5, "pat@example.com", InvitationStatus::Pending)});
  h.service.on(Method::Post, "/api/invitation/5/revoke", 200, "{}");
  h.service.on(Method::Get, list_path, 200,
               list_of({invitation(5, "pat@example.com", InvitationStatus::Revoked)}));
  r.click(".resource-item-actions button");
  auto sent = h.service.requests_to(Method::Post, "/api/invitation/5/revoke");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, std::nullopt);
  EXPECT_EQ(r.text(".resource-item-content"), "Status: Revoked");
  EXPECT_FALSE(r.exists(".resource-item-actions button"));
}

// Each failure is shown on the clicked second item only, replacing the previous message, and
// nothing is reloaded.
TEST_F(Invitations, AFailedRevokeSaysSoOnItsItem) {
  struct Case {
    const char* name;
    std::function<void(net::FakeService&)> script;
    std::string message;
  };
  const std::string path = "/api/invitation/6/revoke";
  const Case cases[] = {
      {"not sent", [&](auto& s) { s.fail_once(Method::Post, path, refused); },
       "Network Error: Revoke request failed (" + refused + ")"},
      {"409: no longer pending", [&](auto& s) { s.on_once(Method::Post, path, 409, "{}"); },
       "Generic Error: Failed to revoke invitation: 409 Conflict"},
      {"403", [&](auto& s) { s.on_once(Method::Post, path, 403, "{}"); },
       "Generic Error: Failed to revoke invitation: 403 Forbidden"},
  };
  open({invitation(5, "first@example.com", InvitationStatus::Pending),
        invitation(6, "second@example.com", InvitationStatus::Pending)});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.script(h.service);
    r.find_all(".resource-item-actions button")[1].click();
    auto items = r.find_all(".resource-item");
    EXPECT_EQ(items[1].find("div.error").text(), c.message);
    EXPECT_TRUE(items[0].find_all("div.error").empty());
    EXPECT_EQ(loads(), 1u);  // nothing changed on the service: no reload
  }
  // A later successful revoke clears the message.
  h.service.on(Method::Post, "/api/invitation/5/revoke", 200, "{}");
  r.find_all(".resource-item-actions button")[0].click();
  EXPECT_FALSE(r.exists("div.error"));
}

// Changing the client fetches that client's list, and a later send posts to that client's path.
TEST_F(Invitations, AnotherClientLoadsItsOwnList) {
  open({invitation(5, "pat@example.com", InvitationStatus::Pending)});
  h.service.on(Method::Get, "/api/client/2/invitations", 200,
               list_of({invitation(8, "lee@example.com", InvitationStatus::Accepted)}));
  show(r, Client{2, "Bob"});
  EXPECT_EQ(r.text(".resource-item-title"), "lee@example.com");
  r.click(".resource-header button");
  h.service.on(Method::Post, "/api/client/2/invitation", 201, "{}");
  r.input("input#invitation-email", "x@example.com");
  r.submit(".invitation-form form");
  EXPECT_EQ(h.service.requests_to(Method::Post, "/api/client/2/invitation").size(), 1u);
}

// A failed list stays on screen while a reload is pending and is replaced only when the held
// reload answers.
TEST_F(Invitations, AReloadAfterAFailureKeepsTheErrorUntilItsAnswer) {
  h.service.on(Method::Get, list_path, 500, "");
  r.mount(ui::component(&InvitationsHost), "/client");
  EXPECT_EQ(content(), "Error: Failed to load invitations");
  h.service.on(Method::Get, list_path, 200, "[]", held);
  show(r, Client{1, "Ann B."});
  EXPECT_EQ(content(), "Error: Failed to load invitations");
  h.release();
  EXPECT_EQ(content(), "No invitations sent yet. Send an invitation to share this client.");
}

// ---- joining a shared client ----

class Redeem : public ::testing::Test {
 protected:
  AppHarness h;
  ui::testing::Renderer& r = h.r;

  // Signed in with no clients, the client page shows the no-client layout holding the redeem form.
  void open() {
    h.signed_in();
    h.serve_clients({});
    h.mount_app("/client");
  }
  void redeem(std::string_view code) {
    r.input("input#invitation_code", code);
    r.submit(".invitation-redeem form");
  }
  // Filters every recorded request, whatever its method, by the redeem path segment, so a request
  // sent to a wrong method still counts.
  std::vector<net::RecordedRequest> redeems() {
    std::vector<net::RecordedRequest> out;
    for (auto& q : h.service.requests()) {
      if (q.path.find("/invitation/redeem/") != std::string::npos) out.push_back(q);
    }
    return out;
  }
};

TEST_F(Redeem, StandsBesideTheCreateFormWithoutAClient) {
  open();
  auto parts = r.find_all(".no-client-layout > div");
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].attr("class"), "client-create-form");
  EXPECT_EQ(parts[1].attr("class"), "invitation-redeem");
  EXPECT_EQ(r.text(".invitation-redeem h2"), "Redeem Invitation");
  EXPECT_EQ(r.text(".invitation-redeem p"),
            "Enter the invitation code you received via email to join a client. The code format "
            "is: CLIENT_ID-CODE (e.g., 123-ABCD1234).");
  EXPECT_EQ(r.text(".invitation-redeem label[for=invitation_code]"), "Invitation Code:");
  EXPECT_EQ(r.attr("input#invitation_code", "type"), "text");
  EXPECT_EQ(r.attr("input#invitation_code", "placeholder"),
            "Enter invitation code (e.g., 123-ABCD1234)");
  EXPECT_TRUE(r.attr("input#invitation_code", "required").has_value());
  EXPECT_EQ(r.attr(".invitation-redeem button.btn.btn-primary", "type"), "submit");
  EXPECT_EQ(r.text(".invitation-redeem button"), "Redeem Invitation");
}

// Codes are checked before any request: whitespace only means empty, a missing dash or a second
// dash breaks the format, and a client part that is empty, non-numeric or out of int64 range fails
// the number check.
TEST_F(Redeem, CodesRefusedBeforeSending) {
  const std::string format =
      "Generic Error: Invalid invitation code format. Expected format: "
      "123-ABCD1234";
  const std::string number =
      "Generic Error: Invalid invitation code format. Client ID must be a number.";
  const std::pair<const char*, std::string> cases[] = {
      {"   ", "Generic Error: Please enter an invitation code"},
      {"123ABCD", format},
      {"123-AB-CD", format},
      {"-ABCD", number},
      {"12 3-ABCD", number},
      {"abc-ABCD", number},
      {"9223372036854775808-ABCD", number},
      {"+-5-X", format},
  };
  open();
  for (const auto& [code, message] : cases) {
    SCOPED_TRACE(code);
    redeem(code);
    EXPECT_EQ(r.text(".invitation-redeem div.error"), message);
    // The rejected text stays in the field for correction.
    EXPECT_EQ(r.value("input#invitation_code"), code);
  }
  EXPECT_TRUE(redeems().empty());
}

// Blanks around the code are trimmed, a leading "+" on the id is accepted, and an empty code part
// still sends a request ending in a slash.
TEST_F(Redeem, WhatIsSentForACode) {
  const std::pair<const char*, std::string> cases[] = {
      {"  123-ABCD1234  ", "/api/client/123/invitation/redeem/ABCD1234"},
      {"+123-ABCD", "/api/client/123/invitation/redeem/ABCD"},
      {"123-", "/api/client/123/invitation/redeem/"},
      // Typed text stays one path segment: nothing in it can reach another endpoint.
      {"5-a/b?c d#e%", "/api/client/5/invitation/redeem/a%2Fb%3Fc%20d%23e%25"},
      {"5-..", "/api/client/5/invitation/redeem/%2E%2E"},
      {"5-.", "/api/client/5/invitation/redeem/%2E"},
      {"5-..x", "/api/client/5/invitation/redeem/..x"},
  };
  open();
  for (const auto& [code, path] : cases) {
    SCOPED_TRACE(code);
    // A 404 is registered for each case so the request completes, and the log is cleared so only
    // this case's request is inspected.
    h.service.on_once(Method::Post, path, 404, R"({"error":"x"})");
    h.service.clear_requests();
    redeem(code);
    auto sent = redeems();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].path, path);
    EXPECT_EQ(sent[0].method, Method::Post);
    EXPECT_EQ(sent[0].body, std::nullopt);
  }
}

// 400, 401 and 404 get fixed messages; any other status falls back to a generic message with its
// code and reason, and the no-client layout stays.
TEST_F(Redeem, Failures) {
  const std::string path = "/api/client/12/invitation/redeem/ABCD";
  struct Case {
    const char* name;
    std::function<void(net::FakeService&)> script;
    std::string message;
  };
  const Case cases[] = {
      {"not sent", [&](auto& s) { s.fail_once(Method::Post, path, refused); },
       "Network Error: Failed to connect to server (" + refused + ")"},
      {"400", [&](auto& s) { s.on_once(Method::Post, path, 400, ""); },
       "Generic Error: Invalid invitation code"},
      {"401", [&](auto& s) { s.on_once(Method::Post, path, 401, ""); },
       "Generic Error: Please log in to redeem invitations"},
      {"404", [&](auto& s) { s.on_once(Method::Post, path, 404, ""); },
       "Generic Error: Invitation code not found or has expired"},
      {"409: already shared", [&](auto& s) { s.on_once(Method::Post, path, 409, ""); },
       "Generic Error: Failed to redeem invitation (409 Conflict)"},
      {"429", [&](auto& s) { s.on_once(Method::Post, path, 429, ""); },
       "Generic Error: Failed to redeem invitation (429 Too Many Requests)"},
  };
  open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.script(h.service);
    redeem("12-ABCD");
    EXPECT_EQ(r.text(".invitation-redeem div.error"), c.message);
    EXPECT_EQ(r.value("input#invitation_code"), "12-ABCD");
    EXPECT_EQ(r.text(".invitation-redeem button"), "Redeem Invitation");
    EXPECT_TRUE(r.exists(".no-client-layout"));
  }
}

// While the held redeem is pending, both input and button are disabled and the button reads
// "Redeeming...".
TEST_F(Redeem, SuccessSelectsTheSharedClientOnceTheListHasIt) {
  open();
  h.service.on(Method::Post, "/api/client/12/invitation/redeem/ABCD", 200,
               R"({"id":12,"title":"Shared"})", held);
  redeem("12-ABCD");
  EXPECT_EQ(r.text(".invitation-redeem button"), "Redeeming...");
  EXPECT_NE(r.html("input#invitation_code").find("disabled"), std::string::npos);
  EXPECT_NE(r.html(".invitation-redeem button").find("disabled"), std::string::npos);

  // Client 12 and its invitations list are served before release, so after the answer the page can
  // select the shared client and render its sections, with Invitations last.
  h.serve_clients({{12, "Shared"}});
  h.service.on(Method::Get, "/api/client/12/invitations", 200, "[]");
  h.release();
  EXPECT_EQ(r.text(".client-header h1"), "Edit Client: Shared");
  EXPECT_EQ(r.value("select.client-selector"), "12");
  EXPECT_TRUE(r.exists(".client-resources-container .client-resource-section"));
  EXPECT_EQ(r.find_all(".client-resources-container .resource-title").back().text(), "Invitations");
}

}  // namespace
}  // namespace app::testing
