/*
 * Tests BrowserSessions, which keeps one shared state per browser name, and the free helpers that
 * make browser names and read or write their cookie. Every test builds its own store through
 * sessions() and passes explicit time points to admit, state and expire, so no test depends on the
 * real clock. admit returns the name to use and whether it was newly made, state hands out the
 * state for a name, and expire drops what has been idle too long.
 */
#include "ui/web/browser_sessions.hpp"

#include <gtest/gtest.h>

#include <set>

namespace {

using ui::web::BrowserSessions;
using namespace std::chrono_literals;

// Time points count minutes from the clock's epoch, so at(61min) lies 61 minutes after at(0min).
BrowserSessions::Clock::time_point at(std::chrono::minutes m) {
  return BrowserSessions::Clock::time_point(m);
}

// Each state is a new shared int, so two states differ exactly when their pointers differ; the
// idle time is 60 minutes and the limit defaults to 100 names.
BrowserSessions sessions(std::size_t max = 100) {
  return BrowserSessions([] { return std::make_shared<int>(0); }, 60min, max);
}

TEST(BrowserSessions, AKnownNameIsKeptAndItsTabsShareOneState) {
  auto s = sessions();
  auto first = s.admit("", at(0min));
  EXPECT_TRUE(first.fresh);
  EXPECT_EQ(first.id.size(), 64u);

  auto again = s.admit(first.id, at(1min));
  EXPECT_FALSE(again.fresh);
  EXPECT_EQ(again.id, first.id);

  auto tab1 = s.state(first.id, at(1min));
  auto tab2 = s.state(first.id, at(2min));
  ASSERT_TRUE(tab1);
  EXPECT_EQ(tab1, tab2);

  auto other = s.admit("", at(2min));
  EXPECT_NE(other.id, first.id);
  EXPECT_NE(s.state(other.id, at(2min)), tab1);
}

TEST(BrowserSessions, AnUnknownNameGetsANewOneAndAStateNobodyShares) {
  auto s = sessions();
  auto known = s.admit("", at(0min)).id;
  // The empty string is among the unknown names, so it must not reach a stored state either.
  for (std::string_view unknown : {"0123", "not-ours", ""}) {
    auto admission = s.admit(unknown, at(0min));
    EXPECT_TRUE(admission.fresh) << unknown;
    EXPECT_NE(admission.id, unknown);
    // An unknown name still gets a state, but a different one on each call, as a != b checks.
    auto a = s.state(unknown, at(0min));
    auto b = s.state(unknown, at(0min));
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b) << "a guessed name must not lead to a shared state: " << unknown;
    EXPECT_NE(a, s.state(known, at(0min)));
  }
}

TEST(BrowserSessions, IdleStatesExpireButNotWhileATabHoldsOne) {
  auto s = sessions();
  auto idle = s.admit("", at(0min)).id;
  auto open = s.admit("", at(0min)).id;
  auto held = s.state(open, at(0min));
  auto recent = s.admit("", at(30min)).id;

  // At 61 minutes idle was last used at 0, which is 61 minutes ago and past the 60-minute idle
  // time; recent is only 31 minutes old, and open is still held by a tab.
  s.expire(at(61min));
  EXPECT_TRUE(s.admit(idle, at(61min)).fresh) << "idle for longer than the idle time";
  EXPECT_FALSE(s.admit(recent, at(61min)).fresh);
  EXPECT_FALSE(s.admit(open, at(61min)).fresh);

  // The tab closes: its state counts as used when it was last seen held.
  held.reset();
  // open was seen held and admitted at 61 minutes, so at 100 it is 39 minutes idle and stays; at
  // 200 it is 100 minutes idle and goes.
  s.expire(at(100min));
  EXPECT_FALSE(s.admit(open, at(100min)).fresh);
  s.expire(at(200min));
  EXPECT_TRUE(s.admit(open, at(200min)).fresh);
}

TEST(BrowserSessions, PastTheLimitTheLongestUnusedWithoutATabIsForgotten) {
  // With a limit of 3, the fourth admit at 6 minutes forces one name out: oldest and held_id are
  // both from 0 minutes, but held_id has a tab, so oldest is forgotten.
  auto s = sessions(3);
  auto oldest = s.admit("", at(0min)).id;
  auto held_id = s.admit("", at(0min)).id;
  auto held = s.state(held_id, at(0min));
  auto newer = s.admit("", at(5min)).id;
  s.admit("", at(6min));
  EXPECT_EQ(s.size(), 3u);
  EXPECT_FALSE(s.admit(held_id, at(7min)).fresh);
  EXPECT_FALSE(s.admit(newer, at(7min)).fresh);
  EXPECT_TRUE(s.admit(oldest, at(7min)).fresh);
}

TEST(BrowserSessions, NamesAreRandomHexOf256Bits) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    // 64 hex digits carry 4 bits each, which is 256 bits.
    auto id = ui::web::new_browser_id();
    EXPECT_EQ(id.size(), 64u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 100u);
}

TEST(BrowserSessions, CookieIsHttpOnlyStrictAndSecureOnlyOverTls) {
  EXPECT_EQ(ui::web::browser_cookie("ab12", false),
            "ui_browser=ab12; Path=/; HttpOnly; SameSite=Strict");
  EXPECT_EQ(ui::web::browser_cookie("ab12", true),
            "ui_browser=ab12; Path=/; HttpOnly; SameSite=Strict; Secure");
}

TEST(BrowserSessions, FindsItsCookieAmongOthers) {
  struct Case {
    std::string_view header, value;
  };
  for (auto [header, value] :
       {Case{"ui_browser=abc", "abc"}, Case{"a=1; ui_browser=abc; b=2", "abc"},
        Case{"x_ui_browser=no;ui_browser=yes", "yes"}, Case{"ui_browser_x=no", ""}, Case{"", ""},
        Case{"ui_browser", ""}}) {
    EXPECT_EQ(ui::web::cookie_value(header, "ui_browser"), value) << header;
  }
}

}  // namespace
