#pragma once
// Sign-up from a waitlist invitation: POST /api/user?alpha_interest_id=…&invitation_token=….
// Only a valid, unused, unexpired token issued for that waitlist entry creates an account;
// every other case gets one answer (403), and bad attempts count against the address.

#include <cstdint>
#include <optional>
#include <string>

#include "server/api/support.hpp"

namespace api {

struct SignupInvitation {
  std::int64_t entry_id = 0;
  std::string token;
};

// None when the request names no invitation. 403 when it names one badly, 429 while the
// caller's address made too many bad attempts.
std::optional<SignupInvitation> signup_invitation(Call& call);
// 403 unless the token is valid for the entry now.
void check_signup_invitation(Call& call, const SignupInvitation& invitation);
// Call in the transaction that created the account: the token is used up.
void use_signup_invitation(Call& call, const SignupInvitation& invitation, std::int64_t user_id);

}  // namespace api
