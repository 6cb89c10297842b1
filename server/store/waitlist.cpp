/*
 * Stores closed-alpha waitlist entries in the alpha_interests table. A row is inserted with only
 * the address, the visitor hash and the time. The submitted form fills it in later, an invitation
 * marks it Invited with a token hash, and acceptance marks it Accepted, clears the token and links
 * a user id. Rows are decoded by one shared column list into WaitlistEntry, whose hashes stay with
 * the server; the list functions return only the AlphaInterest part. Times are written as RFC 3339
 * text from Unix seconds and must parse back, or the read throws.
 */
#include "server/store/waitlist.hpp"

namespace store {

namespace {

// to_entry reads these columns by position, 0 to 15, so adding or reordering a name here must be
// matched there.
constexpr std::string_view columns =
    "id, ip_address, email, first_name, last_name, phone, beta_contact, message, "
    "form_submitted_at, create_datetime, status, admin_notes, invited_at, user_id, visitor_hash, "
    "invitation_token_hash";

// This throws rather than returning empty, so one unreadable stored time makes a whole list read
// fail.
records::DateTime instant(const std::string& text) {
  auto t = records::parse_rfc3339(text);
  if (!t) throw Error(ErrorKind::other, "waitlist time is not RFC 3339: " + text);
  return *t;
}

std::optional<records::DateTime> opt_instant(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return instant(*text);
}

// Any text other than these three states, including "Pending" itself or an unknown value, maps to
// Pending.
records::AlphaInterestStatus status_of(const std::string& s) {
  if (s == "Invited") return records::AlphaInterestStatus::Invited;
  if (s == "Accepted") return records::AlphaInterestStatus::Accepted;
  if (s == "Declined") return records::AlphaInterestStatus::Declined;
  return records::AlphaInterestStatus::Pending;
}

WaitlistEntry to_entry(const Row& r) {
  WaitlistEntry e;
  auto& a = e.interest;
  a.id = r.integer(0);
  // Recorded from the connection, so always an address; a damaged row reads as 0.0.0.0.
  a.ip_address = records::IpAddress::parse(r.text(1)).value_or(records::IpAddress{});
  a.email = r.opt_text(2);
  a.first_name = r.opt_text(3);
  a.last_name = r.opt_text(4);
  a.phone = r.opt_text(5);
  // submit_alpha_interest writes this column as 0 or 1.
  a.beta_contact = r.boolean(6);
  a.message = r.opt_text(7);
  a.form_submitted_at = opt_instant(r.opt_text(8));
  // This column is read as required; insert_alpha_interest sets it on every row.
  a.create_datetime = instant(r.text(9));
  a.status = status_of(r.text(10));
  a.admin_notes = r.opt_text(11);
  a.invited_at = opt_instant(r.opt_text(12));
  a.user_id = r.opt_integer(13);
  e.visitor_hash = r.opt_text(14);
  e.token_hash = r.opt_text(15);
  return e;
}

// Turns an empty form field into an empty optional, so a blank optional field is stored without a
// value rather than as empty text.
std::optional<std::string> non_empty(const std::string& s) {
  if (s.empty()) return std::nullopt;
  return s;
}

}  // namespace

std::int64_t insert_alpha_interest(Connection& c, std::string_view ip_address,
                                   std::string_view visitor_hash, std::int64_t now) {
  return c
      .query_one(
          "INSERT INTO alpha_interests (ip_address, visitor_hash, create_datetime) VALUES "
          "(?, ?, ?) RETURNING id",
          {std::string(ip_address), std::string(visitor_hash), unix_to_rfc3339(now)})
      ->integer(0);
}

std::vector<records::AlphaInterest> visitor_entries(Connection& c, std::string_view visitor_hash) {
  static const std::string sql =
      "SELECT " + std::string(columns) + " FROM alpha_interests WHERE visitor_hash = ? ORDER BY id";
  std::vector<records::AlphaInterest> out;
  for (const auto& r : c.query(sql, {std::string(visitor_hash)})) {
    // Only the public part is kept; the visitor and token hashes in the entry are dropped here.
    auto a = to_entry(r).interest;
    a.admin_notes.reset();  // the operator's notes are not for the visitor
    out.push_back(std::move(a));
  }
  return out;
}

std::vector<records::AlphaInterest> all_alpha_interests(Connection& c) {
  static const std::string sql =
      "SELECT " + std::string(columns) + " FROM alpha_interests ORDER BY id";
  std::vector<records::AlphaInterest> out;
  // Unlike visitor_entries, this keeps admin_notes for the operator's view.
  for (const auto& r : c.query(sql)) out.push_back(to_entry(r).interest);
  return out;
}

std::optional<WaitlistEntry> find_alpha_interest(Connection& c, std::int64_t id) {
  static const std::string sql =
      "SELECT " + std::string(columns) + " FROM alpha_interests WHERE id = ?";
  auto row = c.query_one(sql, {id});
  if (!row) return std::nullopt;
  return to_entry(*row);
}

void submit_alpha_interest(Connection& c, std::int64_t id,
                           const records::AlphaInterestSubmission& form, std::int64_t now) {
  // Email and first name are stored as given, while a blank last name, phone or message is stored
  // without a value. form_submitted_at is overwritten, so a second submission replaces the first
  // one entirely.
  c.execute(
      "UPDATE alpha_interests SET email = ?, first_name = ?, last_name = ?, phone = ?, "
      "beta_contact = ?, message = ?, form_submitted_at = ? WHERE id = ?",
      {form.email, form.first_name, opt(non_empty(form.last_name)), opt(non_empty(form.phone)),
       std::int64_t(form.beta_contact), opt(non_empty(form.message)), unix_to_rfc3339(now), id});
}

void invite_alpha_interest(Connection& c, std::int64_t id, std::string_view token_hash,
                           std::int64_t now) {
  // Overwriting invitation_token_hash makes any earlier token stop matching, and invited_at moves
  // to the time of the new invitation.
  c.execute(
      "UPDATE alpha_interests SET status = 'Invited', invited_at = ?, invitation_token_hash = ? "
      "WHERE id = ?",
      {unix_to_rfc3339(now), std::string(token_hash), id});
}

void accept_alpha_interest(Connection& c, std::int64_t id, std::int64_t user_id) {
  // The status, the cleared token and the user link change in one statement, so the same token
  // cannot lead to a second acceptance.
  c.execute(
      "UPDATE alpha_interests SET status = 'Accepted', invitation_token_hash = NULL, user_id = ? "
      "WHERE id = ?",
      {user_id, id});
}

}  // namespace store
