#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/identity.hpp"
#include "server/store/database.hpp"

namespace store {

struct UserWithHash {
  records::User user;
  std::string password_hash;
};

// The key that makes addresses unique: trimmed and lower-cased (ASCII).
std::string email_key(std::string_view email);

std::optional<records::User> find_user(Connection& c, std::int64_t id);
std::optional<UserWithHash> find_user_by_email(Connection& c, std::string_view email);
bool any_user(Connection& c);
// Throws store::Error(unique_violation) when the address is taken.
std::int64_t insert_user(Connection& c, const records::UserForCreate& user,
                         std::string_view password_hash);
// Throws store::Error(unique_violation) when the new address belongs to another account.
void update_user(Connection& c, std::int64_t id, const records::UserForFullUpdate& user);
void set_password_hash(Connection& c, std::int64_t id, std::string_view password_hash);

}  // namespace store
