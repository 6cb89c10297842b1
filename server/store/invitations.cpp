/*
 * Reads and writes invitation rows as `records::Invitation`. Every reader selects the same nine
 * columns and passes each row to `to_invitation`, which turns the stored status text and RFC 3339
 * times back into typed fields. Writers take Unix seconds and store them as RFC 3339 text.
 * `code_hash` is written and matched against but never selected.
 */
#include "server/store/invitations.hpp"

#include <string>

namespace store {

namespace {

// The order must match the indices 0..8 that `to_invitation` reads. `code_hash` is left out, so a
// record never carries it.
constexpr std::string_view columns =
    "id, client_id, user_id, email, status, created_at, expires_at, accepted_at, "
    "accepted_by_user_id";

// Any text that does not parse throws instead of producing a default time.
records::DateTime instant(const std::string& text) {
  // Written by this service as RFC 3339 UTC, so a failure means a damaged row.
  auto t = records::parse_rfc3339(text);
  if (!t) throw Error(ErrorKind::other, "invitation time is not RFC 3339: " + text);
  return *t;
}

records::Invitation to_invitation(const Row& r) {
  records::Invitation inv;
  inv.id = r.integer(0);
  inv.client_id = r.integer(1);
  inv.user_id = r.integer(2);
  inv.email = r.text(3);
  auto status = r.text(4);
  // Any text other than the three named spellings reads as Pending, and so does "Pending" itself.
  inv.status = status == "Accepted"  ? records::InvitationStatus::Accepted
               : status == "Expired" ? records::InvitationStatus::Expired
               : status == "Revoked" ? records::InvitationStatus::Revoked
                                     : records::InvitationStatus::Pending;
  inv.created_at = instant(r.text(5));
  inv.expires_at = instant(r.text(6));
  // `accepted_at` is NULL until `accept_invitation` sets it; a NULL leaves the field unset.
  if (auto t = r.opt_text(7)) inv.accepted_at = instant(*t);
  inv.accepted_by_user_id = r.opt_integer(8);
  return inv;
}

// The key is the only bound parameter. Returns none when no row matches.
std::optional<records::Invitation> one(Connection& c, const std::string& sql, Value key) {
  auto row = c.query_one(sql, {std::move(key)});
  if (!row) return std::nullopt;
  return to_invitation(*row);
}

}  // namespace

// The status is left to the column default, Pending. The new row's id comes back through
// RETURNING.
std::int64_t insert_invitation(Connection& c, std::int64_t client_id, std::int64_t user_id,
                               std::string_view email, std::string_view code_hash,
                               std::int64_t created_at, std::int64_t expires_at) {
  return c
      .query_one(
          "INSERT INTO invitations (client_id, user_id, email, code_hash, created_at, "
          "expires_at) VALUES (?, ?, ?, ?, ?, ?) RETURNING id",
          {client_id, user_id, std::string(email), std::string(code_hash),
           unix_to_rfc3339(created_at), unix_to_rfc3339(expires_at)})
      ->integer(0);
}

std::vector<records::Invitation> list_invitations(Connection& c, std::int64_t client_id) {
  static const std::string sql =
      "SELECT " + std::string(columns) + " FROM invitations WHERE client_id = ? ORDER BY id DESC";
  std::vector<records::Invitation> out;
  for (const auto& r : c.query(sql, {client_id})) out.push_back(to_invitation(r));
  return out;
}

std::optional<records::Invitation> find_invitation(Connection& c, std::int64_t id) {
  static const std::string sql =
      "SELECT " + std::string(columns) + " FROM invitations WHERE id = ?";
  return one(c, sql, id);
}

// Takes the hash, not the code: the caller hashes before looking up.
std::optional<records::Invitation> find_invitation_by_code(Connection& c,
                                                           std::string_view code_hash) {
  static const std::string sql =
      "SELECT " + std::string(columns) + " FROM invitations WHERE code_hash = ?";
  return one(c, sql, std::string(code_hash));
}

// Sets Revoked whatever the current status is; an unknown id changes no row.
void revoke_invitation(Connection& c, std::int64_t id) {
  c.execute("UPDATE invitations SET status = 'Revoked' WHERE id = ?", {id});
}

// `now` is Unix seconds, stored as RFC 3339 text like the other instants.
void accept_invitation(Connection& c, std::int64_t id, std::int64_t user_id, std::int64_t now) {
  c.execute(
      "UPDATE invitations SET status = 'Accepted', accepted_at = ?, accepted_by_user_id = ? "
      "WHERE id = ?",
      {unix_to_rfc3339(now), user_id, id});
}

}  // namespace store
