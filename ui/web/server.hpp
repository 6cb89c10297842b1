#pragma once
// The browser host: serves the page and the embedded files over HTTP and runs one independent
// application instance per WebSocket connection. Beast and Asio stay inside server.cpp.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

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

// Mounts the application's root into a fresh runtime at the page's path. Called once per
// connection, on that connection's own thread.
using MountFn = std::function<void(ui::Runtime& runtime, std::string_view path)>;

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
