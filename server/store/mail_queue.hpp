#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/store/database.hpp"

namespace store {

struct QueuedMail {
  std::int64_t id;
  std::string recipient;
  std::string subject;
  std::string body;
  std::string created_at;
  std::int64_t attempts;
};

// Call inside the transaction that causes the mail.
std::int64_t enqueue_mail(Connection& c, std::string_view recipient, std::string_view subject,
                          std::string_view body);
// After this many failed attempts a message stays in the table but is not tried again.
constexpr std::int64_t max_mail_attempts = 20;

// Unsent messages due at `now_ms` (Unix milliseconds), oldest first.
std::vector<QueuedMail> unsent_mail(Connection& c, int limit, std::int64_t now_ms);
// When the next unsent message is due (Unix milliseconds; a never-tried one is due at 0);
// none when nothing waits.
std::optional<std::int64_t> next_mail_due(Connection& c);
// Also drops the delivered body, which may hold a reset code.
void mark_mail_sent(Connection& c, std::int64_t id);
void mark_mail_failed(Connection& c, std::int64_t id, std::string_view error,
                      std::int64_t next_attempt_ms);

}  // namespace store
