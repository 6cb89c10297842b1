#pragma once
// The waitlist administration commands (quorvel-server waitlist list | invite ID).

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "server/mail/mailer.hpp"

namespace server {

// Every entry, one tab-separated line each under a header line. Returns the exit status.
int waitlist_list(const std::string& database_url, std::ostream& out);

struct InviteMail {
  std::string outbox_dir = "outbox";
  std::string from = "quorvel@localhost";
  std::optional<mail::SmtpSettings> smtp;  // none: the outbox folder
};

// Gives the entry a new sign-up token (an earlier one stops working) and mails the link
// SITE-URL/invite/ID-TOKEN to the entry's address. The mail is queued in the database in the
// same transaction, so when delivery fails now the running server retries it. Returns the
// exit status.
int waitlist_invite(const std::string& database_url, std::int64_t id, const std::string& site_url,
                    const InviteMail& mail, std::ostream& out, std::ostream& err);

}  // namespace server
