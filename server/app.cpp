/*
 * Builds the whole service in the App constructor, in a fixed order: crypto, database and
 * migrations, expired-session cleanup, optional seed foods, the mail dispatcher, services, routes
 * and finally the HTTP server. Later members hold references to earlier ones. Impl's declaration
 * order makes the server, services and dispatcher be destroyed before the database they use.
 * start, stop and the signal methods only forward to the server.
 */
#include "server/app.hpp"

#include "server/api/routes.hpp"
#include "server/store/seed_foods.hpp"
#include "server/store/sessions.hpp"

namespace server {

struct App::Impl {
  Options options;
  std::unique_ptr<store::Database> db;
  std::unique_ptr<mail::Dispatcher> mailer;
  std::unique_ptr<api::Services> services;
  http::Router router;
  std::unique_ptr<http::Server> server;
};

App::App(Options options) : impl_(std::make_unique<Impl>()) {
  auto& d = *impl_;
  d.options = std::move(options);
  auth::init_crypto();
  d.db = store::open_database(d.options.database_url);
  d.db->migrate();
  // Expired sessions are purged once at startup, using the current unix time and the idle limit's
  // tick count.
  store::delete_expired_sessions(d.db->connection(), store::now_unix(),
                                 d.options.settings.session_idle.count());
  if (d.options.load_seed_foods)
    store::load_seed_foods(d.db->connection(), store::builtin_seed_foods());
  // SMTP is used when configured; otherwise messages are written as files into the outbox folder
  // from the configured sender.
  auto transport = d.options.smtp
                       ? mail::smtp_transport(*d.options.smtp)
                       : mail::folder_transport(d.options.outbox_dir, d.options.mail_from);
  d.mailer = std::make_unique<mail::Dispatcher>(*d.db, std::move(transport), d.options.mail_retry);
  d.mailer->notify();  // deliver what an earlier run left queued
  d.services = std::make_unique<api::Services>(d.options.settings, *d.db, d.mailer.get());
  api::install_routes(d.router, *d.services);
  d.server = std::make_unique<http::Server>(d.options.http, d.router);
}

App::~App() {
  stop();
}

std::string App::start() {
  return impl_->server->start();
}

void App::handle_signals() {
  impl_->server->handle_signals();
}

void App::wait_for_signal() {
  impl_->server->wait_for_signal();
}

void App::stop() {
  if (impl_->server) impl_->server->stop();
}

store::Database& App::database() {
  return *impl_->db;
}
api::Services& App::services() {
  return *impl_->services;
}

}  // namespace server
