// The update notice and the version comparison behind it.

#include <gtest/gtest.h>

#include "app/src/components/version_check.hpp"
#include "app/tests/fixture.hpp"

namespace app::testing {
namespace {

// Per these cases, each side is split on dots, pieces that are not non-negative decimals fitting
// 32 bits are dropped (a leading "+" is accepted), and only the first three remaining numbers are
// compared; a side with fewer than three gives false.
TEST(IsNewerVersion, ComparesTheFirstThreeNumbers) {
  struct Case {
    const char* latest;
    const char* current;
    bool newer;
  };
  // Worked case: "1.4294967296.0.0" loses its second piece, leaving 1, 0, 0, which is below 1, 1,
  // 0; "1.4294967295.0" keeps the 32-bit maximum and so is newer.
  const Case cases[] = {
      {"1.2.0", "1.1.0", true},
      {"1.1.0", "1.1.0", false},
      {"1.0.9", "1.1.0", false},
      {"2.0.0", "1.1.0", true},
      {"1.1.1", "1.1.0", true},
      {"0.9.9", "1.1.0", false},
      {"1.1.0.5", "1.1.0", false},  // only three numbers count
      {"1.2", "1.1.0", false},      // two numbers
      {"1.2.0", "1.1", false},      // the current side needs three as well
      {"1.2.0-beta", "1.1.0", false},
      {"1.x.2.0", "1.1.0", true},  // x is dropped: 1, 2, 0
      {"+1.+2.0", "1.1.0", true},
      {"1.-2.0.0", "1.1.0", false},  // -2 dropped: 1, 0, 0
      {"1..2.0", "1.1.0", true},     // the empty piece is dropped
      {"1.4294967295.0", "1.1.0", true},
      {"1.4294967296.0.0", "1.1.0", false},  // too large for 32 bits: 1, 0, 0
      {"1.10.0", "1.9.0", true},             // numbers, not text
      {"", "1.1.0", false},
      {" 1.2.0", "1.1.0", false},  // " 1" is not a decimal number: 2, 0 remain
  };
  for (const auto& c : cases) {
    // There is no SCOPED_TRACE in this loop, so the inputs are streamed on failure instead.
    EXPECT_EQ(is_newer_version(c.latest, c.current), c.newer)
        << c.latest << " against " << c.current;
  }
}

// The reply names 1.2.0, while the expected text says the running version is 1.1.0, so the notice
// is shown.
TEST(VersionCheck, ShowsTheNoticeForANewerVersionUntilLater) {
  AppHarness h;
  h.service.on(Method::Get, "/version", 200, R"({"app":"1.2.0","api":"1.0.0"})");
  h.mount_app("/alpha");
  auto& r = h.r;
  EXPECT_EQ(r.text(".update-notification h4"), "🚀 Update Available");
  EXPECT_EQ(r.text(".update-notification p"), "Version 1.2.0 is available (you have 1.1.0)");
  EXPECT_EQ(r.attr(".update-notification a.btn.btn-sm.btn-primary", "href"), "https://quorvel.app");
  EXPECT_EQ(r.attr(".update-notification a", "target"), "_blank");
  EXPECT_EQ(r.text(".update-notification a"), "Download");
  // Compared as one exact string, so any change of order, spacing or value fails.
  EXPECT_EQ(r.attr(".update-notification", "style"),
            "position: fixed; top: 10px; right: 10px; background: var(--yellow); color: "
            "var(--darkest); padding: 1rem; border-radius: 4px; box-shadow: 0 2px 10px "
            "rgba(0,0,0,0.1); z-index: 1000; max-width: 300px;");
  EXPECT_EQ(h.service.requests_to(Method::Get, "/version").size(), 1u);

  // Dismissing keeps the component mounted as a div styled "display: none;" rather than removing
  // it.
  r.click(".update-notification button.btn.btn-sm.btn-secondary");
  EXPECT_FALSE(r.exists(".update-notification"));
  EXPECT_TRUE(r.exists("div[style=\"display: none;\"]"));
  // Checked once per run: moving between pages does not ask again.
  r.click("a.navbar-brand");
  EXPECT_EQ(h.service.requests_to(Method::Get, "/version").size(), 1u);
}

// Equal versions, a non-JSON 404 body, a send that fails and a reply passed `held` all end the
// same way: no notice, only the hidden div.
TEST(VersionCheck, StaysHidden) {
  struct Case {
    const char* name;
    std::function<void(net::FakeService&)> script;
  };
  const Case cases[] = {
      {"same version",
       [](auto& s) { s.on(Method::Get, "/version", 200, R"({"app":"1.1.0","api":"1"})"); }},
      {"404 with a page",
       [](auto& s) { s.on(Method::Get, "/version", 404, "<h1>Not Found</h1>"); }},
      {"cannot be sent", [](auto& s) { s.fail(Method::Get, "/version", "Couldn't connect"); }},
      {"still checking",
       [](auto& s) { s.on(Method::Get, "/version", 200, R"({"app":"9.0.0","api":"1"})", held); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh harness per case keeps scripted replies and request counts from carrying over.
    AppHarness h;
    c.script(h.service);
    h.mount_app("/alpha");
    EXPECT_FALSE(h.r.exists(".update-notification"));
    EXPECT_TRUE(h.r.exists("div[style=\"display: none;\"]"));
  }
}

}  // namespace
}  // namespace app::testing
