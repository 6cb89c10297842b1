#pragma once

#include <cstdint>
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
std::vector<QueuedMail> unsent_mail(Connection& c, int limit);
// Also drops the delivered body, which may hold a reset code.
void mark_mail_sent(Connection& c, std::int64_t id);
void mark_mail_failed(Connection& c, std::int64_t id, std::string_view error);

}  // namespace store
