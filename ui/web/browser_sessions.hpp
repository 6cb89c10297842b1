#pragma once
// What the host keeps per browser rather than per tab: every tab of one browser finds the same
// state (the application keeps its service session there), so reloading a page or opening a
// second tab finds the user still signed in. The browser holds only a random name for it, in a
// cookie of the host's own; a state no tab has used for the idle time is dropped.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ui::web {

// Opaque to the host: made by the program, handed to each instance of that browser.
using BrowserState = std::shared_ptr<void>;
using BrowserStateFactory = std::function<BrowserState()>;

// The name of the host's cookie.
inline constexpr std::string_view kBrowserCookie = "ui_browser";

class BrowserSessions {
 public:
  using Clock = std::chrono::steady_clock;

  // At most `max_entries` browsers are remembered; past that, the one unused for longest (and
  // with no tab open) is forgotten first, so that requests without cookies cannot grow the
  // table without bound.
  BrowserSessions(BrowserStateFactory make, Clock::duration idle, std::size_t max_entries = 10000);

  struct Admission {
    std::string id;
    bool fresh = false;  // a new name: the response sets the cookie
  };
  // The name the browser is to keep: `id` when it names a remembered browser, else a new one.
  Admission admit(std::string_view id, Clock::time_point now);

  // The state of the browser named `id`, made on first use; a state nobody shares when `id` is
  // not remembered.
  BrowserState state(std::string_view id, Clock::time_point now);

  // Forgets every browser whose state no tab holds and that nobody asked for during the idle
  // time. A state still held by a tab counts as used now.
  void expire(Clock::time_point now);

  std::size_t size() const;

 private:
  struct Entry {
    BrowserState state;  // null until a tab asks for it
    Clock::time_point used;
  };
  void make_room();

  BrowserStateFactory make_;
  Clock::duration idle_;
  std::size_t max_entries_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

// 256 random bits from the system, as 64 hex digits.
std::string new_browser_id();

// The Set-Cookie value naming `id`: HttpOnly, SameSite=Strict, for the whole host; Secure when
// the page was reached over TLS. No expiry: the browser drops it when it closes.
std::string browser_cookie(std::string_view id, bool secure);

// The value of cookie `name` in a Cookie header; empty when it has none.
std::string_view cookie_value(std::string_view header, std::string_view name);

}  // namespace ui::web
