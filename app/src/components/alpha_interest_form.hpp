#pragma once
// The waitlist form: fills the visitor's waitlist entry with who they are and why they want in.

#include <cstdint>

#include "ui/node.hpp"

namespace app {

struct AlphaInterestUpdateFormProps {
  std::int64_t alpha_interest_id = 0;
  friend bool operator==(const AlphaInterestUpdateFormProps&,
                         const AlphaInterestUpdateFormProps&) = default;
};
ui::Node AlphaInterestUpdateForm(const AlphaInterestUpdateFormProps& props);

}  // namespace app
