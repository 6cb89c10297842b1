/*
 * Tracks one entry per browser, keyed by a random 64-character hex id that travels in a cookie,
 * with every operation guarded by one mutex. admit finds or creates the entry, and state hands out
 * its shared state, building it through the factory on first use. expire drops entries idle for at
 * least the idle span, and make_room evicts least-recently-used ones before an insert; both spare
 * entries whose state is still held outside the map. The free functions build the Set-Cookie value
 * and read a name back out of a Cookie header.
 */
#include "ui/web/browser_sessions.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace ui::web {

BrowserSessions::BrowserSessions(BrowserStateFactory make, Clock::duration idle,
                                 std::size_t max_entries)
    : make_(std::move(make)), idle_(idle), max_entries_(max_entries) {}

// An empty or unknown id gets a fresh id and returns true as the second member; a known id just
// has its last-use time refreshed.
BrowserSessions::Admission BrowserSessions::admit(std::string_view id, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (!id.empty()) {
    if (auto it = entries_.find(std::string(id)); it != entries_.end()) {
      it->second.used = now;
      return {it->first, false};
    }
  }
  make_room();
  auto fresh = new_browser_id();
  // The state starts empty and is built only when state() is first called for this id.
  entries_.emplace(fresh, Entry{nullptr, now});
  return {std::move(fresh), true};
}

BrowserState BrowserSessions::state(std::string_view id, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  auto it = id.empty() ? entries_.end() : entries_.find(std::string(id));
  // An unknown id gets a state that is not stored, so it is lost once the caller drops it.
  if (it == entries_.end()) return make_();
  it->second.used = now;
  if (!it->second.state) it->second.state = make_();
  return it->second.state;
}

void BrowserSessions::expire(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  for (auto it = entries_.begin(); it != entries_.end();) {
    Entry& e = it->second;
    // A use count above one means a holder outside the map, so the entry counts as used now and
    // can never expire while it is held.
    if (e.state.use_count() > 1) e.used = now;
    if (now - e.used >= idle_) {
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

std::size_t BrowserSessions::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

void BrowserSessions::make_room() {
  // Evicts until there is room for one more; for example, with a maximum of 2 and two entries, one
  // is removed before the insert.
  while (!entries_.empty() && entries_.size() >= max_entries_) {
    auto oldest = entries_.end();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->second.state.use_count() > 1) continue;
      if (oldest == entries_.end() || it->second.used < oldest->second.used) oldest = it;
    }
    if (oldest == entries_.end()) return;  // every one has a tab open: keep them all
    entries_.erase(oldest);
  }
}

std::string new_browser_id() {
  std::array<unsigned char, 32> bytes{};
  std::size_t got = 0;
  // Loops because getrandom may return fewer bytes than asked, and retries on EINTR.
  while (got < bytes.size()) {
    auto n = getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // A predictable name would hand one browser's session to another: better no host.
      std::perror("quorvel-web: getrandom");
      std::abort();
    }
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (auto b : bytes) {
    // The high nibble is written first, so each byte becomes two hex digits.
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

std::string browser_cookie(std::string_view id, bool secure) {
  std::string out(kBrowserCookie);
  out += '=';
  out += id;
  out += "; Path=/; HttpOnly; SameSite=Strict";
  // Secure is added only when the caller asks for it.
  if (secure) out += "; Secure";
  return out;
}

// Splits on ';', trims spaces and tabs, and returns the value of the first pair whose name matches
// exactly: "a=1; b=2" with "b" gives "2". A missing name gives an empty view, and the result
// points into the header.
std::string_view cookie_value(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    auto end = header.find(';');
    auto pair = header.substr(0, end);
    header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
    while (!pair.empty() && (pair.front() == ' ' || pair.front() == '\t')) pair.remove_prefix(1);
    while (!pair.empty() && (pair.back() == ' ' || pair.back() == '\t')) pair.remove_suffix(1);
    auto eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == name) return pair.substr(eq + 1);
  }
  return {};
}

}  // namespace ui::web
