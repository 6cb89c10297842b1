#pragma once
// The browser host: serves the page and the embedded files over HTTP and runs one independent
// application instance per WebSocket connection. Beast and Asio stay inside server.cpp.

#include <chrono>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "ui/web/browser_sessions.hpp"

namespace ui {
class Runtime;
}

namespace ui::web {

struct Endpoint {
  std::string host = "127.0.0.1";
  std::uint16_t port = 8080;
};

// "HOST:PORT" (or "[v6]:PORT"); port 0 asks the system for a free port.
base::Result<Endpoint, std::string> parse_listen(std::string_view text);

// What the host knows of one connection when it mounts its instance.
struct Connection {
  // Shared by every tab of the browser the connection comes from (see ServerOptions::
  // browser_state); null when the program keeps nothing per browser.
  BrowserState browser;
  // The browser's network address as the host sees it (the WebSocket peer, "198.51.100.7";
  // an IPv4 peer of a dual-stack socket without its "::ffff:" prefix); empty when unknown.
  std::string peer_address;
};

// Mounts the application's root into a fresh runtime at the page's path. Called once per
// connection, on that connection's own thread. Takes a callable of (runtime, path, connection),
// or of (runtime, path) when the connection does not matter.
class MountFn {
 public:
  using Fn = std::function<void(ui::Runtime&, std::string_view, const Connection&)>;
  MountFn() = default;
  template <class F>
  requires std::invocable<F&, ui::Runtime&, std::string_view, const Connection&> MountFn(F f)
      : fn_(std::move(f)) {}
  template <class F>
  requires std::invocable<F&, ui::Runtime&, std::string_view> MountFn(F f)
      : fn_([f = std::move(f)](ui::Runtime& runtime, std::string_view path, const Connection&) {
          f(runtime, path);
        }) {}

  void operator()(ui::Runtime& runtime, std::string_view path, const Connection& c) const {
    fn_(runtime, path, c);
  }
  explicit operator bool() const { return static_cast<bool>(fn_); }

 private:
  Fn fn_;
};

struct ServerOptions {
  Endpoint listen;
  std::string title = "Quorvel";
  MountFn mount;
  // Live instances (tabs) at most; each has a thread. A tab beyond it is refused with a reason
  // the page shows.
  std::size_t max_tabs = 64;
  // Where people reach this host besides its listen address and localhost (a reverse proxy),
  // as origins: "https://quorvel.example.org". Requests naming any other Host are refused.
  std::vector<std::string> public_origins;
  // When set, the host names each browser with a cookie of its own and makes one state per
  // browser, which every tab of it receives in Connection::browser.
  BrowserStateFactory browser_state;
  // A browser state no tab has held for this long is dropped.
  std::chrono::seconds browser_idle = std::chrono::hours(12);
};

class Server {
 public:
  // Binds at once, so the address is known (and a bind failure reported) before run().
  static base::Result<std::unique_ptr<Server>, std::string> bind(ServerOptions options);
  virtual ~Server() = default;

  // The bound address as a URL, e.g. "http://127.0.0.1:41234/".
  virtual std::string url() const = 0;

  // Serves until stop() or SIGINT/SIGTERM, then closes every connection, waits for each
  // instance to end and returns.
  virtual void run() = 0;

  // Callable from any thread.
  virtual void stop() = 0;

  // Connections whose instance is still alive; callable from any thread.
  virtual std::size_t live_instances() const = 0;
};

}  // namespace ui::web
