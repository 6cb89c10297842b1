/*
 * Stores and reads one-time password reset codes in password_reset_codes, by hash only. A code row
 * is created, read back for checking, counted on each attempt and finally marked used, and using
 * one voids the user's other open codes.
 */
#include "server/store/password_resets.hpp"

namespace store {

std::int64_t insert_reset_code(Connection& c, std::optional<std::int64_t> user_id,
                               std::string_view code_hash, std::int64_t now,
                               std::int64_t expires_at) {
  // RETURNING id yields exactly one row, so the query_one result is dereferenced directly; an
  // absent user_id is bound as NULL.
  return c
      .query_one(
          "INSERT INTO password_reset_codes (user_id, code_hash, created_at, expires_at) VALUES "
          "(?, ?, ?, ?) RETURNING id",
          {opt(user_id), std::string(code_hash), now, expires_at})
      ->integer(0);
}

std::optional<ResetCode> find_reset_code(Connection& c, std::int64_t id) {
  auto row = c.query_one(
      "SELECT id, user_id, code_hash, expires_at, used_at, attempts FROM password_reset_codes "
      "WHERE id = ?",
      {id});
  if (!row) return std::nullopt;
  return ResetCode{row->integer(0), row->opt_integer(1), row->text(2),
                   row->integer(3), row->opt_integer(4), row->integer(5)};
}

void count_reset_attempt(Connection& c, std::int64_t id) {
  c.execute("UPDATE password_reset_codes SET attempts = attempts + 1 WHERE id = ?", {id});
}

void mark_reset_code_used(Connection& c, std::int64_t id, std::int64_t now) {
  c.execute("UPDATE password_reset_codes SET used_at = ? WHERE id = ?", {now, id});
}

// Only rows whose used_at is still NULL change, so a code used earlier keeps its own time.
void void_reset_codes_of_user(Connection& c, std::int64_t user_id, std::int64_t now) {
  c.execute("UPDATE password_reset_codes SET used_at = ? WHERE user_id = ? AND used_at IS NULL",
            {now, user_id});
}

}  // namespace store
