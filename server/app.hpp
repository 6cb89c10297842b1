#pragma once
// The whole service assembled: database, migrations, seed foods, mail, routes, listener.
// main() and the service tests both run it through this.

#include <memory>
#include <optional>
#include <string>

#include "server/api/services.hpp"
#include "server/http/server.hpp"
#include "server/mail/mailer.hpp"

namespace server {

struct Options {
  http::ServerOptions http;
  std::string database_url = "sqlite:quorvel.db";
  std::string outbox_dir = "outbox";
  std::string mail_from = "quorvel@localhost";
  std::optional<mail::SmtpSettings> smtp;  // none: mail goes to the outbox folder
  mail::RetryPolicy mail_retry;
  api::Settings settings;
  bool load_seed_foods = true;
};

class App {
 public:
  // Opens the database, applies migrations and loads the seed foods; throws on failure.
  explicit App(Options options);
  ~App();
  // Starts listening; returns HOST:PORT.
  std::string start();
  void handle_signals();
  void wait_for_signal();
  void stop();

  store::Database& database();
  api::Services& services();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace server
