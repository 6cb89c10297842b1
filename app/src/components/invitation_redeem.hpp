#pragma once
// Joining a client someone shared: the code from the invitation mail (CLIENT_ID-CODE) is
// redeemed, and the shared client is selected once the reloaded client list holds it.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "ui/node.hpp"

namespace app {

ui::Node InvitationRedeem();

struct InvitationCode {
  std::int64_t client_id = 0;
  std::string code;  // as typed; may be empty
  friend bool operator==(const InvitationCode&, const InvitationCode&) = default;
};

// Splits the trimmed text at its one hyphen. The error is the message the form shows.
base::Result<InvitationCode, std::string> parse_invitation_code(std::string_view typed);

}  // namespace app
