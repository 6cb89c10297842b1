/*
 * An outbox over `outgoing_mail`. `enqueue_mail` writes a message inside the transaction that
 * causes it. A sender later asks `next_mail_due` when to wake, takes due rows from `unsent_mail`,
 * and records each outcome with `mark_mail_sent` or `mark_mail_failed`. Both outcomes add one to
 * `attempts`; the retry time after a failure is chosen by the caller.
 */
#include "server/store/mail_queue.hpp"

namespace store {

std::int64_t enqueue_mail(Connection& c, std::string_view recipient, std::string_view subject,
                          std::string_view body) {
  return c
      .query_one(
          "INSERT INTO outgoing_mail (recipient, subject, body, created_at) VALUES (?, ?, ?, ?) "
          "RETURNING id",
          {std::string(recipient), std::string(subject), std::string(body), now_rfc3339()})
      ->integer(0);
}

// A row is due when it is unsent, under `max_mail_attempts`, and has no `next_attempt_ms` or one
// at or before `now_ms`. For example, a failure at attempts 19 makes it 20, which drops the row
// for good.
std::vector<QueuedMail> unsent_mail(Connection& c, int limit, std::int64_t now_ms) {
  auto rows = c.query(
      "SELECT id, recipient, subject, body, created_at, attempts FROM outgoing_mail "
      "WHERE sent_at IS NULL AND attempts < ? AND (next_attempt_ms IS NULL OR next_attempt_ms "
      "<= ?) ORDER BY id LIMIT ?",
      {max_mail_attempts, now_ms, std::int64_t(limit)});
  std::vector<QueuedMail> out;
  for (const auto& r : rows)
    out.push_back({r.integer(0), r.text(1), r.text(2), r.text(3), r.text(4), r.integer(5)});
  return out;
}

void mark_mail_sent(Connection& c, std::int64_t id) {
  // The body may hold a secret (a reset code): once delivered it is not kept.
  c.execute("UPDATE outgoing_mail SET sent_at = ?, attempts = attempts + 1, body = '' WHERE id = ?",
            {now_rfc3339(), id});
}

// COALESCE makes a never-failed message due at 0, so MIN picks it first. MIN over no rows still
// yields one row holding NULL, hence the null check.
std::optional<std::int64_t> next_mail_due(Connection& c) {
  auto row = c.query_one(
      "SELECT MIN(COALESCE(next_attempt_ms, 0)) FROM outgoing_mail WHERE sent_at IS NULL AND "
      "attempts < ?",
      {max_mail_attempts});
  if (!row || row->is_null(0)) return std::nullopt;
  return row->integer(0);
}

void mark_mail_failed(Connection& c, std::int64_t id, std::string_view error,
                      std::int64_t next_attempt_ms) {
  c.execute(
      "UPDATE outgoing_mail SET attempts = attempts + 1, last_error = ?, next_attempt_ms = ? "
      "WHERE id = ?",
      {std::string(error), next_attempt_ms, id});
}

}  // namespace store
