#pragma once
// What every handler can reach: settings, the database, the mail dispatcher and the sign-in
// limiters. One instance lives for the whole server run.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "server/auth/crypto.hpp"
#include "server/auth/rate_limit.hpp"
#include "server/store/database.hpp"

namespace mail {
class Dispatcher;
}

namespace api {

struct Settings {
  bool open_registration = false;
  auth::PasswordCost password_cost = auth::PasswordCost::interactive();
  std::chrono::seconds session_idle{std::chrono::hours(24)};
  std::chrono::seconds session_absolute{std::chrono::hours(24 * 30)};
  // Mark the session cookie Secure even on plain HTTP (the server sits behind a TLS proxy).
  bool secure_cookies = false;
  std::string app_version;  // newest application version announced by /version
  std::string api_version = "1";
  std::chrono::seconds reset_code_lifetime{30 * 60};
  int max_failures_per_account = 5;
  int max_failures_per_address = 20;
  std::chrono::seconds failure_window{15 * 60};
  std::chrono::seconds invitation_lifetime{7 * 24 * 60 * 60};    // client invitations
  std::chrono::seconds signup_token_lifetime{7 * 24 * 60 * 60};  // waitlist sign-up links
  int max_invitations_per_user = 20;                             // per invitation window
  std::chrono::seconds invitation_window{60 * 60};
  int max_visits_per_address = 30;  // new waitlist entries per visit window
  std::chrono::seconds visit_window{60 * 60};
  // Changing one's address answers 409 when another account has it; this bounds how many
  // addresses one account can try.
  int max_email_changes_per_user = 5;
  std::chrono::seconds email_change_window{60 * 60};
  // Unix seconds now; tests replace it to move time forward. Empty: the system clock.
  std::function<std::int64_t()> clock;
};

struct Services {
  explicit Services(Settings s, store::Database& database, mail::Dispatcher* dispatcher)
      : settings(std::move(s)),
        db(database),
        mailer(dispatcher),
        account_failures(settings.max_failures_per_account, settings.failure_window),
        address_failures(settings.max_failures_per_address, settings.failure_window),
        reset_requests(5, settings.failure_window),
        invitations_sent(settings.max_invitations_per_user, settings.invitation_window),
        visits(settings.max_visits_per_address, settings.visit_window),
        email_changes(settings.max_email_changes_per_user, settings.email_change_window) {}

  Settings settings;
  store::Database& db;
  mail::Dispatcher* mailer;  // null: mail stays queued in the database
  auth::FailureLimiter account_failures;
  auth::FailureLimiter address_failures;
  auth::FailureLimiter reset_requests;    // per address and per requested email
  auth::FailureLimiter invitations_sent;  // per inviting user: invitations send mail
  auth::FailureLimiter visits;            // new waitlist entries per address
  auth::FailureLimiter email_changes;     // attempts to change one's address, per user

  // Unix seconds now (the settings' clock when one is given).
  std::int64_t now() const;

  // Wake the mail dispatcher after a transaction that queued mail committed.
  void mail_queued();
};

}  // namespace api
