/*
 * Keeps login sessions in the sessions table keyed by a token hash: a login inserts a row, each
 * request can find it by hash and touch it, and logout or cleanup deletes rows.
 */
#include "server/store/sessions.hpp"

namespace store {

void insert_session(Connection& c, std::string_view token_hash, std::int64_t user_id,
                    std::int64_t now, std::int64_t expires_at, std::string_view ip_address) {
  // created_at and last_seen_at both start at now, so a new session's idle time counts from its
  // creation.
  c.execute(
      "INSERT INTO sessions (token_hash, user_id, created_at, last_seen_at, expires_at, "
      "ip_address) VALUES (?, ?, ?, ?, ?, ?)",
      {std::string(token_hash), user_id, now, now, expires_at, std::string(ip_address)});
}

std::optional<Session> find_session(Connection& c, std::string_view token_hash) {
  auto row =
      c.query_one("SELECT id, user_id, last_seen_at, expires_at FROM sessions WHERE token_hash = ?",
                  {std::string(token_hash)});
  if (!row) return std::nullopt;
  return Session{row->integer(0), row->integer(1), row->integer(2), row->integer(3)};
}

void touch_session(Connection& c, std::int64_t id, std::int64_t now) {
  c.execute("UPDATE sessions SET last_seen_at = ? WHERE id = ?", {now, id});
}

void delete_session(Connection& c, std::int64_t id) {
  c.execute("DELETE FROM sessions WHERE id = ?", {id});
}

void delete_sessions_of_user(Connection& c, std::int64_t user_id) {
  c.execute("DELETE FROM sessions WHERE user_id = ?", {user_id});
}

std::int64_t delete_expired_sessions(Connection& c, std::int64_t now, std::int64_t idle_seconds) {
  // A row goes when either limit is reached; e.g. last_seen_at 1000 with idle_seconds 600 is
  // removed at now 1600. Returns the number of rows deleted.
  return c.execute("DELETE FROM sessions WHERE expires_at <= ? OR last_seen_at + ? <= ?",
                   {now, idle_seconds, now});
}

}  // namespace store
