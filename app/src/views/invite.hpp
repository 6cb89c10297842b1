#pragma once
// The page of an invitation link (/invite/ID-TOKEN): the sign-up form for a valid code, an
// explanation for one that cannot be unpacked. Public.

#include <string>

#include "ui/node.hpp"

namespace app {

struct InviteViewProps {
  std::string code;
  friend bool operator==(const InviteViewProps&, const InviteViewProps&) = default;
};
ui::Node InviteView(const InviteViewProps& props);

}  // namespace app
