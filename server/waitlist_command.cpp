/*
 * Two waitlist administration commands. waitlist_list opens and migrates the database, then prints
 * a header and one tab-separated row per entry; the cell helpers print "-" for absent values and
 * flatten characters that would split a row. waitlist_invite checks the entry, stores a new token
 * digest and enqueues the invitation mail in one transaction. After the commit it tries delivery:
 * success marks the queued mail sent, and failure marks it failed with a retry time.
 */
#include "server/waitlist_command.hpp"

#include <chrono>

#include "records/date_time.hpp"
#include "server/api/services.hpp"
#include "server/auth/crypto.hpp"
#include "server/store/mail_queue.hpp"
#include "server/store/waitlist.hpp"

namespace server {

namespace {

// One line per entry: tabs and line breaks inside a field would break the columns.
std::string cell(const std::optional<std::string>& text) {
  // An absent field prints "-", so every row keeps the same number of columns.
  if (!text) return "-";
  std::string out;
  // Each tab, CR or LF becomes a space: "a\tb\nc" prints as "a b c".
  for (char ch : *text) out += (ch == '\t' || ch == '\n' || ch == '\r') ? ' ' : ch;
  return out;
}

std::string cell(const std::optional<records::DateTime>& t) {
  return t ? records::format_rfc3339(*t) : "-";
}

std::string status_text(records::AlphaInterestStatus s) {
  // The status is looked up in the Spellings table, and any value missing from it prints as "?".
  for (const auto& [value, text] : records::Spellings<records::AlphaInterestStatus>::values)
    if (value == s) return std::string(text);
  return "?";
}

std::string signup_mail(const std::optional<std::string>& first_name, const std::string& link,
                        records::DateTime expires) {
  // A present but empty first name is treated like none and gives "Hello,".
  std::string hello = first_name && !first_name->empty() ? "Hello " + *first_name + ",\n\n"
                                                         : std::string("Hello,\n\n");
  return hello +
         "you asked to join the Quorvel alpha, and a place is ready for you. Create your\n"
         "account by opening this link:\n\n" +
         link +
         "\n\n"
         "The link works once and expires on " +
         records::format_date(expires) +
         " (UTC). If you did not ask for this, ignore this message.\n";
}

}  // namespace

int waitlist_list(const std::string& database_url, std::ostream& out) {
  auto db = store::open_database(database_url);
  db->migrate();
  out << "ID\tSTATUS\tCREATED\tSUBMITTED\tINVITED\tEMAIL\tFIRST NAME\tLAST NAME\tPHONE\tBETA\t"
         "ADDRESS\tUSER\tMESSAGE\n";
  for (const auto& e : store::all_alpha_interests(db->connection())) {
    out << e.id << '\t' << status_text(e.status) << '\t'
        << records::format_rfc3339(e.create_datetime) << '\t' << cell(e.form_submitted_at) << '\t'
        << cell(e.invited_at) << '\t' << cell(e.email) << '\t' << cell(e.first_name) << '\t'
        << cell(e.last_name) << '\t' << cell(e.phone) << '\t' << (e.beta_contact ? "yes" : "no")
        << '\t' << e.ip_address.text() << '\t' << (e.user_id ? std::to_string(*e.user_id) : "-")
        << '\t' << cell(e.message) << '\n';
  }
  return 0;
}

int waitlist_invite(const std::string& database_url, std::int64_t id, const std::string& site_url,
                    const InviteMail& mail, std::ostream& out, std::ostream& err) {
  // Crypto is initialised before random_token is used below.
  auth::init_crypto();
  auto db = store::open_database(database_url);
  db->migrate();
  auto& c = db->connection();
  std::string base = site_url;
  while (base.ends_with('/')) base.pop_back();

  store::QueuedMail message;
  {
    // The checks, the new token and the queued mail share this transaction; each early return
    // below leaves before commit().
    store::Transaction tx(c);
    auto entry = store::find_alpha_interest(c, id);
    if (!entry) {
      err << "quorvel-server: no waitlist entry " << id << "\n";
      return 1;
    }
    const auto& e = entry->interest;
    // An Accepted status or a linked user both count as already signed up.
    if (e.status == records::AlphaInterestStatus::Accepted || e.user_id) {
      err << "quorvel-server: waitlist entry " << id << " has signed up already\n";
      return 1;
    }
    if (!e.email || e.email->empty()) {
      err << "quorvel-server: waitlist entry " << id
          << " has no email address (the form was not submitted)\n";
      return 1;
    }
    // Only the token's digest is passed to the entry; the token itself goes into the link.
    auto token = auth::random_token(32);
    auto now = store::now_unix();
    // The lifetime comes from default-constructed Settings, not from any running server's
    // configuration.
    auto lifetime = api::Settings{}.signup_token_lifetime;
    store::invite_alpha_interest(c, id, auth::token_digest(token), now);
    auto link = base + "/invite/" + std::to_string(id) + "-" + token;
    message.recipient = *e.email;
    message.subject = "Your invitation to the Quorvel alpha";
    message.body =
        signup_mail(e.first_name, link, records::DateTime{std::chrono::seconds{now}} + lifetime);
    // The returned queue id is what mark_mail_sent or mark_mail_failed updates after delivery.
    message.id = store::enqueue_mail(c, message.recipient, message.subject, message.body);
    tx.commit();
  }
  // The transport is chosen after the commit: SMTP when settings are given, otherwise files in the
  // outbox folder.
  auto transport = mail.smtp ? mail::smtp_transport(*mail.smtp)
                             : mail::folder_transport(mail.outbox_dir, mail.from);
  try {
    transport->deliver(message);
    store::mark_mail_sent(c, message.id);
    out << "invited waitlist entry " << id << ": sign-up link mailed to " << message.recipient
        << "\n";
  } catch (const std::exception& e) {
    // The retry time is in milliseconds since the epoch: the current time plus the policy's delay
    // after one failed attempt.
    auto retry_at = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch() +
                        mail::RetryPolicy{}.delay_after(1))
                        .count();
    store::mark_mail_failed(c, message.id, e.what(), retry_at);
    out << "invited waitlist entry " << id << "; the mail to " << message.recipient
        << " is queued (delivery failed: " << e.what() << "); the running server retries it\n";
  }
  // This is still 0 after a failed delivery, because the invitation is stored and its mail is
  // queued.
  return 0;
}

}  // namespace server
