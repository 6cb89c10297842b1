#pragma once
// A real server on a loopback port with a temporary SQLite database, and a small libcurl
// client that keeps its own session cookie.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/app.hpp"
#include "server/store/database.hpp"

namespace test {

struct Reply {
  long status = 0;
  std::string body;
  std::vector<std::string> set_cookies;  // raw Set-Cookie values
  std::string header(const std::string& lower_name) const;
  std::vector<std::pair<std::string, std::string>> headers;
};

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class Client {
 public:
  explicit Client(std::string base) : base_(std::move(base)) {}
  Reply request(const std::string& method, const std::string& target,
                const std::optional<std::string>& body = std::nullopt);
  Reply get(const std::string& target) { return request("GET", target); }
  Reply post(const std::string& target, const std::string& body) {
    return request("POST", target, body);
  }
  Reply put(const std::string& target, const std::string& body) {
    return request("PUT", target, body);
  }
  Reply del(const std::string& target) { return request("DELETE", target); }
  // Signs in; fails the test when that does not answer 200.
  void login(const std::string& email, const std::string& password);
  std::optional<std::string> cookie;                 // the session cookie value this client sends
  std::map<std::string, std::string> other_cookies;  // every other cookie the server set
  bool accept_any_certificate = false;               // for a test server's self-signed certificate
  std::vector<std::string> extra_headers;            // "Name: value" lines sent with every request

 private:
  std::string base_;
};

struct ServerOptions {
  bool open_registration = false;
  std::size_t body_limit = 64 * 1024;
  std::chrono::milliseconds read_timeout{15'000};
  std::chrono::milliseconds idle_timeout{60'000};
  std::optional<std::string> tls_cert_file = std::nullopt;
  std::optional<std::string> tls_key_file = std::nullopt;
  std::function<std::int64_t()> clock = nullptr;  // Unix seconds; empty: the system clock
  std::optional<mail::SmtpSettings> smtp = std::nullopt;
  mail::RetryPolicy mail_retry = {};
  std::size_t max_connections = 512;
  std::size_t max_connections_per_address = 64;
  std::vector<std::string> trusted_proxies = {};
};

class Server {
 public:
  explicit Server(ServerOptions options = {});
  ~Server();
  Client client() const;
  // Creates an account directly in the database; returns its id.
  std::int64_t add_user(const std::string& email, const std::string& password);
  // A signed-in client of a new account.
  Client user_client(const std::string& email, const std::string& password = "correct horse");
  store::Connection& db() { return app->database().connection(); }
  // Mail files in the outbox (waits up to two seconds for at least `expected`).
  std::vector<std::string> outbox(std::size_t expected = 0);

  TempDir dir;
  std::unique_ptr<server::App> app;
  std::string base;
};

std::string json_string(const std::string& text);

}  // namespace test
