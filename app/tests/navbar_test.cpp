// The layout: session check, client list, automatic selection, select_client, the selector,
// logout, and what stands below the bar.

#include <gtest/gtest.h>

#include "app/src/components/service_status.hpp"
#include "app/src/main/user.hpp"
#include "app/src/state/diagnostic.hpp"
#include "app/tests/fixture.hpp"
#include "records/records.hpp"

namespace app::testing {
namespace {

using records::Client;

// Tests the layout around the nav bar, driven through AppHarness. Mounting runs a session check
// (/api/auth/check, then /api/user/<id>) that decides USER, and being signed in loads /api/client
// and selects the first client automatically. The layout state's select_client takes an id at once
// when the loaded list holds it, else keeps it pending until a reload does; each reload also
// replaces the selection with the fresh copy of the same id. Diagnostic lines printed to stdout
// are captured with stdout_of and compared. Logout, the sign-out on a "not signed in" 401, the
// unreachable-service banner and the page below the bar per route are covered too.
const Client ann{1, "Ann"};
const Client bob{2, "Bob"};
const Client cy{3, "Cy"};

class Navbar : public ::testing::Test {
 protected:
  AppHarness h;
  ui::testing::Renderer& r = h.r;

  // Reads USER's current value.
  std::optional<records::User> current_user() { return r.global(USER).peek(); }
  // Option texts in order, the "Select Client" placeholder first.
  std::vector<std::string> option_texts() {
    std::vector<std::string> out;
    for (auto& o : r.find_all("select.client-selector option")) out.push_back(o.text());
    return out;
  }
};

TEST_F(Navbar, SessionCheckOutcomes) {
  struct Case {
    const char* name;
    std::function<void(net::FakeService&)> script;
    std::optional<records::User> before;
    std::optional<records::User> after;
    std::string printed;
  };
  const auto who = user(7);
  // `before` is preset into USER and `after` is expected. A check that cannot be sent leaves USER
  // as it was. A 401 with a non-JSON body, or a user fetch that cannot be sent, clears it, and the
  // fetch failure prints one line. An undecodable 404 record leaves it empty and prints nothing.
  const Case cases[] = {
      {"check cannot be sent: the user stays as it was",
       [](auto& s) { s.fail(Method::Get, "/api/auth/check", "Couldn't connect to server"); }, who,
       who, ""},
      {"no session: an error body is not a JSONID",
       [](auto& s) { s.on(Method::Get, "/api/auth/check", 401, "Unauthorized"); }, who,
       std::nullopt, ""},
      {"user fetch cannot be sent",
       [](auto& s) {
         s.on(Method::Get, "/api/auth/check", 200, R"({"id":7})");
         s.fail(Method::Get, "/api/user/7", "Recv failure: Connection reset by peer");
       },
       who, std::nullopt, "Error fetching user data: Recv failure: Connection reset by peer\n"},
      {"user record undecodable",
       [](auto& s) {
         s.on(Method::Get, "/api/auth/check", 200, R"({"id":7})");
         s.on(Method::Get, "/api/user/7", 404, R"({"error":"no such user"})");
       },
       std::nullopt, std::nullopt, ""},
      {"valid session",
       [&](auto& s) {
         s.on(Method::Get, "/api/auth/check", 200, R"({"id":7})");
         s.on(Method::Get, "/api/user/7", 200, records::write(who));
       },
       std::nullopt, who, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppHarness local;
    // An empty client list is served so that a successful check has a list to load.
    local.serve_clients({});
    c.script(local.service);
    local.r.global(USER).set(c.before);
    std::string out = local.stdout_of([&] { local.mount_app("/client"); });
    EXPECT_EQ(local.r.global(USER).peek(), c.after);
    // The sign-in page shows exactly when there is no user, and the logout button exactly when
    // there is one.
    EXPECT_EQ(local.r.exists("div#auth"), !c.after.has_value());
    EXPECT_EQ(local.r.exists("button.logout-btn"), c.after.has_value());
    std::string fetch_line;
    // Only the last "Error fetching" line is kept; other diagnostics are ignored.
    for (const auto& line : AppHarness::lines(out)) {
      if (line.starts_with("Error fetching")) fetch_line = line + "\n";
    }
    EXPECT_EQ(fetch_line, c.printed);
  }
}

TEST_F(Navbar, ALateNoSessionAnswerDoesNotUndoASignIn) {
  h.serve_clients({ann});
  // Held, so the sign-in below completes before this older check answers.
  h.service.on(Method::Get, "/api/auth/check", 401, "Unauthorized", held);
  h.mount_app("/client");
  h.service.on(Method::Post, "/api/auth/login", 200, records::write(user()));
  r.click("#auth .form-actions button");
  ASSERT_EQ(current_user(), user());
  h.release();  // the check, asked before the sign-in, answers now
  EXPECT_EQ(current_user(), user());
  // The stale 401 must be ignored: the user stays, and the client page for Ann is shown.
  EXPECT_EQ(r.text(".client-header h1"), "Edit Client: Ann");
}

TEST_F(Navbar, SignedInBarAndDiagnosticLines) {
  h.signed_in();
  h.serve_clients({ann, bob});
  std::string out = h.stdout_of([&] { h.mount_app("/client"); });

  EXPECT_EQ(r.attr("#navbar .navbar-left a.navbar-brand", "href"), "/");
  EXPECT_EQ(r.text("a.navbar-brand"), "Quorvel");
  std::vector<std::string> center;
  for (auto& a : r.find_all(".navbar-center a")) center.push_back(a.text() + " " + *a.attr("href"));
  EXPECT_EQ(center, (std::vector<std::string>{"Clients /client", "Recipes /", "Foods /food"}));
  EXPECT_EQ(r.attr(".navbar-right a[target=_blank]", "href"), "https://quorvel.app/support");
  EXPECT_EQ(r.text(".navbar-right a[target=_blank]"), "Support");
  EXPECT_EQ(r.attr(".navbar-right a", "href"), "/account");
  EXPECT_EQ(r.text("button.logout-btn"), "Logout");
  EXPECT_NE(r.head_html().find("/assets/styling/navbar.css"), std::string::npos);

  EXPECT_EQ(option_texts(), (std::vector<std::string>{"Select Client", "Ann", "Bob"}));
  // The placeholder's value is "0"; the automatic selection sets the selector to Ann's id, "1".
  EXPECT_EQ(r.attr("select option", "value"), "0");
  EXPECT_EQ(r.value("select.client-selector"), "1");

  // The signed-out start loads nothing; signing in (the session check) loads the list.
  const std::vector<std::string> expected = {
      "in client list closure",
      "in client list async closure",
      "in client list closure",
      "in client list async closure",
      "returned response from the api/client",
      R"(clients [Client { id: 1, title: "Ann" }, Client { id: 2, title: "Bob" }])",
      R"(Auto-selecting first client: Client { id: 1, title: "Ann" })",
      R"(new client from selected_client client: Client { id: 1, title: "Ann" })",
  };
  // An exact, ordered match: any added or reordered print fails this test.
  EXPECT_EQ(AppHarness::lines(out), expected);
}

// The browser host starts with diagnostics off: client names are patient names, and its log is
// shared by every user.
TEST_F(Navbar, NoDiagnosticLinesWhenTheyAreOff) {
  h.signed_in();
  h.serve_clients({ann, bob});
  // A global switch, turned back on right after the mount because other tests expect the lines.
  // The selection still happens, so only printing is turned off.
  set_diagnostics(false);
  std::string out = h.stdout_of([&] { h.mount_app("/client"); });
  set_diagnostics(true);
  EXPECT_EQ(r.value("select.client-selector"), "1");
  EXPECT_EQ(out, "");
}

TEST_F(Navbar, UndecodableClientListKeepsLoadingAndSaysSo) {
  h.signed_in();
  // A 500 with a non-list body: the list stays unloaded, and the last printed line gives the
  // reason after "clients (no list: ".
  h.service.on(Method::Get, "/api/client", 500, "Internal Server Error");
  std::string out = h.stdout_of([&] { h.mount_app("/client"); });
  EXPECT_EQ(r.text("div.loading-clients"), "Loading clients...");
  EXPECT_FALSE(r.exists("select.client-selector"));
  auto lines = AppHarness::lines(out);
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.back().starts_with("clients (no list: ")) << lines.back();
}

TEST_F(Navbar, NoClientsLeavesTheSelectionEmpty) {
  h.signed_in();
  h.serve_clients({});
  h.mount_app("/client");
  // With no clients, only the placeholder exists, its value "0" stays chosen, and the create form
  // is shown.
  EXPECT_EQ(option_texts(), (std::vector<std::string>{"Select Client"}));
  EXPECT_EQ(r.value("select.client-selector"), "0");
  EXPECT_TRUE(r.exists("div.no-client-layout div.client-create-form"));
}

TEST_F(Navbar, PendingIdIsSelectedOnceAReloadHoldsIt) {
  h.signed_in();
  h.serve_clients({ann, bob});
  h.mount_layout();
  // probe_text shows the selected client's title, or "none".
  EXPECT_EQ(h.probe_text(), "Ann");

  r.run([&] { h.state().select_client(3); });
  EXPECT_EQ(h.probe_text(), "Ann");  // not in the loaded list: it waits

  // A reload that still lacks it keeps it waiting (and keeps the old selection fresh).
  r.run([&] { h.state().refresh_clients(); });
  EXPECT_EQ(h.probe_text(), "Ann");

  h.serve_clients({ann, bob, cy});
  // Only the reload that finally holds id 3 is captured.
  std::string out = h.stdout_of([&] { r.run([&] { h.state().refresh_clients(); }); });
  EXPECT_EQ(h.probe_text(), "Cy");
  EXPECT_EQ(r.value("select.client-selector"), "3");
  EXPECT_NE(out.find(R"(Selecting pending client: Client { id: 3, title: "Cy" })"),
            std::string::npos)
      << out;

  // Cleared: the next reload keeps Cy (fresh copy), it does not jump back to a pending id.
  r.run([&] { h.state().refresh_clients(); });
  EXPECT_EQ(h.probe_text(), "Cy");
}

TEST_F(Navbar, SelectClientWithAnIdInTheListSelectsAtOnce) {
  h.signed_in();
  h.serve_clients({ann, bob});
  h.mount_layout();
  // Clears the mount's requests, so the check below counts only what select_client sends.
  h.service.clear_requests();
  r.run([&] { h.state().select_client(2); });
  EXPECT_EQ(h.probe_text(), "Bob");
  EXPECT_TRUE(h.service.requests_to(Method::Get, "/api/client").empty());
}

TEST_F(Navbar, ReloadReplacesTheSelectionWithTheFreshCopy) {
  h.signed_in();
  h.serve_clients({ann, bob});
  h.mount_layout();
  r.run([&] { h.state().select_client(2); });
  // Same id 2, new title: the selection must take the reloaded copy.
  h.serve_clients({ann, {2, "Bobby"}});
  std::string out = h.stdout_of([&] { r.run([&] { h.state().refresh_clients(); }); });
  EXPECT_EQ(h.probe_text(), "Bobby");
  EXPECT_EQ(option_texts(), (std::vector<std::string>{"Select Client", "Ann", "Bobby"}));
  EXPECT_NE(
      out.find(R"(Updating selected client with fresh data: Client { id: 2, title: "Bobby" })"),
      std::string::npos);
}

TEST_F(Navbar, StaleSelectionStaysUntilCleared) {
  h.signed_in();
  h.serve_clients({ann, bob});
  h.mount_layout();
  r.run([&] { h.state().select_client(2); });
  h.serve_clients({ann});
  r.run([&] { h.state().refresh_clients(); });
  // Bob left the list, yet the selection keeps the old copy. Only with nothing selected does a
  // reload pick the first client.
  EXPECT_EQ(h.probe_text(), "Bob");

  r.run([&] { h.state().select_client(std::nullopt); });
  EXPECT_EQ(h.probe_text(), "none");
  r.run([&] { h.state().refresh_clients(); });
  EXPECT_EQ(h.probe_text(), "Ann");
}

TEST_F(Navbar, ClearingAlsoDropsAPendingId) {
  h.signed_in();
  h.serve_clients({ann});
  h.mount_layout();
  r.run([&] { h.state().select_client(3); });
  // Clearing also cancels the pending id 3, so the reload that holds Cy picks Ann, the automatic
  // first.
  r.run([&] { h.state().select_client(std::nullopt); });
  h.serve_clients({ann, cy});
  r.run([&] { h.state().refresh_clients(); });
  EXPECT_EQ(h.probe_text(), "Ann");
}

TEST_F(Navbar, ChoosingInTheSelector) {
  h.signed_in();
  h.serve_clients({ann, bob});
  h.mount_layout();
  r.change("select.client-selector", "2");
  EXPECT_EQ(h.probe_text(), "Bob");
  EXPECT_EQ(r.value("select.client-selector"), "2");

  // "0" is the placeholder value and clears the selection.
  r.change("select.client-selector", "0");
  EXPECT_EQ(h.probe_text(), "none");
  EXPECT_EQ(r.value("select.client-selector"), "0");

  // The choice itself does not re-select; the next reload does.
  r.run([&] { h.state().refresh_clients(); });
  EXPECT_EQ(h.probe_text(), "Ann");
}

TEST_F(Navbar, CurrentDietJoinsTheFirstCurrentDiet) {
  h.signed_in();
  h.serve_clients({ann, bob});
  records::Diet diet;
  diet.id = 40;
  diet.client_id = 1;
  diet.active = true;
  records::DietDivisionJoin join;
  join.id = 40;
  join.client_id = 1;
  join.active = true;
  h.service.on(Method::Get, "/api/client/1/diet?current=true", 200,
               records::write(std::vector<records::Diet>{diet, diet}));
  h.service.on(Method::Get, "/api/client/1/diet/40", 200, records::write(join));
  h.mount_layout();
  auto loaded = h.state().current_diet_division.peek();
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(*loaded, join);

  // Another client without a current diet: nothing.
  r.change("select.client-selector", "2");
  EXPECT_FALSE(h.state().current_diet_division.peek().has_value());
}

TEST_F(Navbar, LogoutKeepsTheRouteAndShowsTheSignInPage) {
  h.signed_in();
  h.serve_clients({ann});
  h.mount_app("/client");
  ASSERT_TRUE(r.exists("#client.with-resources"));
  // Any answer signs out, even an error status.
  h.service.on_once(Method::Post, "/api/auth/logout", 500, "oops");
  // Cleared so that only requests made after the click are counted.
  h.service.clear_requests();
  r.click("button.logout-btn");
  // Signed out, the list restarts without asking the service.
  EXPECT_TRUE(h.service.requests_to(Method::Get, "/api/client").empty());
  EXPECT_TRUE(r.exists("div#auth"));
  EXPECT_EQ(r.path(), "/client");
  EXPECT_FALSE(r.exists(".navbar-center select"));
  EXPECT_FALSE(r.exists(".navbar-right"));
  // No session notice, because the service did answer the logout.
  EXPECT_FALSE(r.exists(".session-notice"));
}

// Signed out in another tab of the same browser (or the session expired): the service answers
// "not signed in", and the instance signs out on that request instead of failing page by page.
// Any other 401 (a refused password or code) leaves the session alone.
TEST_F(Navbar, ASessionEndedElsewhereSignsOutOnTheNextRequest) {
  struct Case {
    const char* body;
    bool signs_out;
  };
  for (const Case& c : {Case{R"({"error":"not signed in"})", true},
                        Case{R"({"error":"invalid email or password"})", false}}) {
    SCOPED_TRACE(c.body);
    AppHarness app;
    app.signed_in();
    app.serve_clients({});
    app.mount_app("/client");
    ASSERT_TRUE(app.r.exists(".client-create-form"));
    // The same 401 status for both bodies. Only the "not signed in" body signs out, and the route
    // stays /client either way.
    app.service.on(Method::Post, "/api/client", 401, c.body);
    app.r.input("input#title", "Dora");
    app.r.submit(".client-create-form form");
    EXPECT_EQ(app.r.exists("div#auth"), c.signs_out);
    EXPECT_EQ(app.r.exists("button.logout-btn"), !c.signs_out);
    EXPECT_EQ(app.r.path(), "/client");
  }
}

// The service is down: a banner says so until a request gets through (a probe every few
// seconds), and logout still signs out this computer, saying that the service was not told.
TEST_F(Navbar, WhileTheServiceCannotBeReached) {
  h.signed_in();
  h.serve_clients({ann});
  h.mount_app("/client");
  EXPECT_FALSE(r.exists(".service-banner"));

  // Both are one-shot: the logout cannot be sent, and the first /version request fails as well.
  h.service.fail_once(Method::Post, "/api/auth/logout", "Couldn't connect to server");
  h.service.fail_once(Method::Get, "/version", "Couldn't connect to server");
  r.click("button.logout-btn");
  EXPECT_TRUE(r.exists("div#auth"));
  EXPECT_EQ(r.text(".session-notice"),
            "Signed out on this computer. The Quorvel service could not be reached, so the "
            "session there ends when it expires.");
  EXPECT_EQ(r.text(".service-banner"),
            "Cannot reach the Quorvel service — changes are not being saved. Retrying…");
  EXPECT_EQ(r.attr(".service-banner", "role"), "alert");

  h.service.clear_requests();
  r.advance(SERVICE_RETRY_INTERVAL);  // the first probe fails too
  // Counted since the clear, so this is the first probe after the logout.
  EXPECT_EQ(h.service.requests_to(Method::Get, "/version").size(), 1u);
  EXPECT_TRUE(r.exists(".service-banner"));
  h.service.on(Method::Get, "/version", 200, R"({"app":"1.1.0","api":"1"})");
  r.advance(SERVICE_RETRY_INTERVAL);  // the service is back
  EXPECT_FALSE(r.exists(".service-banner"));
  r.advance(SERVICE_RETRY_INTERVAL * 3);
  // After the successful probe, three more intervals add no request: the total stays at two.
  EXPECT_EQ(h.service.requests_to(Method::Get, "/version").size(), 2u) << "probing stops";

  // Signing in again clears the notice.
  h.service.on(Method::Post, "/api/auth/login", 200, records::write(user()));
  r.input("input#email", "dana@example.com");
  r.input("input#password", "secret");
  r.click("#auth .form-actions button");
  // Signing in here runs while the banner is gone. The notice set by the unreached logout
  // disappears.
  EXPECT_FALSE(r.exists(".session-notice"));
}

TEST_F(Navbar, WhatStandsBelowTheBar) {
  // Public pages show while signed out; private ones give way to the sign-in page.
  const std::pair<const char*, bool> signed_out_paths[] = {
      {"/", true},
      {"/recipe/4", true},
      {"/client", true},
      {"/food", true},
      {"/account", true},
      {"/alpha", false},
      {"/auth/forgot-password", false},
      {"/auth/reset", false},
      {"/invite/abc", false},
  };
  // A fresh, signed-out harness per path. `auth` true means the login form with its
  // forgot-password link stands below the bar.
  for (const auto& [path, auth] : signed_out_paths) {
    SCOPED_TRACE(path);
    AppHarness local;
    local.mount_app(path);
    // The password-reset pages share the sign-in page's frame; only the login form tells them
    // apart.
    EXPECT_EQ(local.r.exists("div#auth .forgot-password-link"), auth);
    EXPECT_TRUE(local.r.exists("#navbar"));
    // The route is never rewritten, whichever page shows.
    EXPECT_EQ(local.r.path(), path);
  }
}

TEST_F(Navbar, SignedInInvitationRouteRedirectsToTheRecipeList) {
  h.signed_in();
  h.serve_clients({ann});
  h.mount_app("/invite/abc");
  // Signed in, the invitation route moves to "/" and pushes "/" onto the history, with no sign-in
  // page.
  EXPECT_EQ(r.path(), "/");
  EXPECT_FALSE(r.exists("div#auth"));
  ASSERT_FALSE(r.dom().history.empty());
  EXPECT_EQ(r.dom().history.back(), "/");
}

}  // namespace
}  // namespace app::testing
