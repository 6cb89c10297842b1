/*
 * Declares session storage: rows are looked up by token hash and carry the times that
 * delete_expired_sessions checks.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/store/database.hpp"

namespace store {

// last_seen_at and expires_at use the same time unit as the `now` passed to the functions, and
// both are compared in delete_expired_sessions.
struct Session {
  std::int64_t id;
  std::int64_t user_id;
  std::int64_t last_seen_at;
  std::int64_t expires_at;
};

void insert_session(Connection& c, std::string_view token_hash, std::int64_t user_id,
                    std::int64_t now, std::int64_t expires_at, std::string_view ip_address);
std::optional<Session> find_session(Connection& c, std::string_view token_hash);
void touch_session(Connection& c, std::int64_t id, std::int64_t now);
void delete_session(Connection& c, std::int64_t id);
void delete_sessions_of_user(Connection& c, std::int64_t user_id);
// Removes sessions past their absolute end or idle for longer than idle_seconds.
std::int64_t delete_expired_sessions(Connection& c, std::int64_t now, std::int64_t idle_seconds);

}  // namespace store
