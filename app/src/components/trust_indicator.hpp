#pragma once
// The badge that tells how far a food's nutrient numbers can be trusted. Pure presentation.

#include <string_view>

#include "records/food.hpp"
#include "ui/node.hpp"

namespace app {

struct TrustIndicatorProps {
  records::TrustLevel level = records::TrustLevel::UserCreated;
  bool show_label = false;
  friend bool operator==(const TrustIndicatorProps&, const TrustIndicatorProps&) = default;
};

ui::Node TrustIndicator(const TrustIndicatorProps& props);

// "trust-user-created", "User Created", ...
std::string_view trust_class(records::TrustLevel level);
std::string_view trust_label(records::TrustLevel level);

}  // namespace app
