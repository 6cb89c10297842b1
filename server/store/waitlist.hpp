#pragma once
// The closed-alpha waitlist. Visitors are recognised by the SHA-256 of their visitor cookie;
// sign-up tokens are kept as SHA-256 only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/waitlist.hpp"
#include "server/store/database.hpp"

namespace store {

struct WaitlistEntry {
  records::AlphaInterest interest;  // invitation_token always empty
  std::optional<std::string> visitor_hash;
  std::optional<std::string> token_hash;
};

std::int64_t insert_alpha_interest(Connection& c, std::string_view ip_address,
                                   std::string_view visitor_hash, std::int64_t now);
// The visitor's entries, oldest first.
std::vector<records::AlphaInterest> visitor_entries(Connection& c, std::string_view visitor_hash);
// Every entry, oldest first (administration).
std::vector<records::AlphaInterest> all_alpha_interests(Connection& c);
std::optional<WaitlistEntry> find_alpha_interest(Connection& c, std::int64_t id);
void submit_alpha_interest(Connection& c, std::int64_t id,
                           const records::AlphaInterestSubmission& form, std::int64_t now);
// A new sign-up token replaces any earlier one.
void invite_alpha_interest(Connection& c, std::int64_t id, std::string_view token_hash,
                           std::int64_t now);
// The token is used up: it is dropped and the entry points at the new account.
void accept_alpha_interest(Connection& c, std::int64_t id, std::int64_t user_id);

}  // namespace store
