// The root: what it links, and the layout and page it routes to.

#include <gtest/gtest.h>

#include "app/tests/fixture.hpp"

namespace app::testing {
namespace {

TEST(App, LinksIconAndMainStylesheetAndRendersTheLayout) {
  AppHarness h;
  // Signed out, the root shows the layout with the sign-in area in div#auth.
  h.mount_app("/");
  auto head = h.r.head_html();
  EXPECT_NE(head.find(R"(<link rel="icon" href="/assets/favicon.ico">)"), std::string::npos)
      << head;
  EXPECT_NE(head.find(R"(<link rel="stylesheet" href="/assets/styling/main.css">)"),
            std::string::npos)
      << head;
  EXPECT_TRUE(h.r.exists("#navbar .navbar-left a.navbar-brand span.brand-quor"));
  EXPECT_TRUE(h.r.exists("div#auth"));
}

TEST(App, PathsWithoutARouteKeepTheLayout) {
  AppHarness h;
  h.signed_in();
  h.serve_clients({});
  // An unknown path still renders the signed-in layout, so the navbar can lead back to a real
  // page.
  h.mount_app("/no/such/page");
  EXPECT_TRUE(h.r.exists("#navbar button.logout-btn"));
  h.r.click_text(".navbar-center a", "Clients");
  EXPECT_EQ(h.r.path(), "/client");
  // The navbar link routes to the client page, which here shows its create form.
  EXPECT_TRUE(h.r.exists(".client-create-form"));
}

}  // namespace
}  // namespace app::testing
