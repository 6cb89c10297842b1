#pragma once
// Creating an account from a waitlist invitation: the link carries the waitlist entry's id and
// the invitation token; the new user is signed in and taken to the recipe list.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui/node.hpp"

namespace app {

struct InviteSignupFormProps {
  std::int64_t alpha_interest_id = 0;
  std::string invitation_token;
  friend bool operator==(const InviteSignupFormProps&, const InviteSignupFormProps&) = default;
};
ui::Node InviteSignupForm(const InviteSignupFormProps& props);

// The code of an invitation link, "ID-TOKEN": the entry id before the first hyphen (digits with
// an optional "+"), the token after it as it is (it may be empty or hold hyphens). None when
// there is no hyphen or the id is not a number.
std::optional<InviteSignupFormProps> unpack_invite_code(std::string_view code);

}  // namespace app
