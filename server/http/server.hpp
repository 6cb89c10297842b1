#pragma once
// The HTTP listener. Beast and Asio stay inside server.cpp; callers see only this.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/http/router.hpp"

namespace http {

struct ServerOptions {
  std::string host = "127.0.0.1";
  std::uint16_t port = 8787;
  unsigned io_threads = 0;      // 0: one per core
  unsigned worker_threads = 2;  // password hashing and other heavy handlers
  std::size_t header_limit = 16 * 1024;
  std::size_t body_limit = 1024 * 1024;
  // A request must arrive whole within the read time-out, counted from its first byte (from
  // the accept for a connection's first request). Between requests a keep-alive connection
  // waits at most the idle time-out for that first byte.
  std::chrono::milliseconds read_timeout{15'000};
  std::chrono::milliseconds idle_timeout{60'000};
  std::chrono::milliseconds shutdown_grace{10'000};
  // Connections open at once, in total and from one address; further ones are closed as soon
  // as they are accepted. A trusted proxy's connections count only towards the total.
  std::size_t max_connections = 512;
  std::size_t max_connections_per_address = 64;
  // Peers whose X-Forwarded-For names the real client (quorvel-web, a reverse proxy). From any
  // other peer the header is ignored: anyone could write it.
  std::vector<std::string> trusted_proxies;
  std::optional<std::string> tls_cert_file;
  std::optional<std::string> tls_key_file;
  bool log_requests = true;
};

class Server {
 public:
  Server(ServerOptions options, const Router& router);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds and starts the threads; throws std::runtime_error when the address cannot be bound
  // or the TLS files cannot be loaded. Returns the bound address as HOST:PORT.
  std::string start();
  std::uint16_t port() const;
  // Catches SIGTERM and SIGINT from now on (call before announcing the address, so a signal
  // sent right after the announcement is not lost).
  void handle_signals();
  // Blocks until SIGTERM or SIGINT arrives (or stop() is called), then shuts down gracefully.
  void wait_for_signal();
  // Stops accepting, lets requests in progress finish (up to the grace period), joins threads.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace http
