#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/store/database.hpp"

namespace store {

struct ResetCode {
  std::int64_t id;
  std::optional<std::int64_t> user_id;  // none: issued for an address without an account
  std::string code_hash;
  std::int64_t expires_at;
  std::optional<std::int64_t> used_at;
  std::int64_t attempts;
};

std::int64_t insert_reset_code(Connection& c, std::optional<std::int64_t> user_id,
                               std::string_view code_hash, std::int64_t now,
                               std::int64_t expires_at);
std::optional<ResetCode> find_reset_code(Connection& c, std::int64_t id);
void count_reset_attempt(Connection& c, std::int64_t id);
void mark_reset_code_used(Connection& c, std::int64_t id, std::int64_t now);
// Unused codes of a user are void once one of them was used.
void void_reset_codes_of_user(Connection& c, std::int64_t user_id, std::int64_t now);

}  // namespace store
