#pragma once
// The dialog shown when the active diet was made with another meal division than the one now
// active: names both divisions and offers to clone the diet onto the active division.

#include <cstdint>

#include "records/diet.hpp"
#include "ui/callback.hpp"
#include "ui/node.hpp"

namespace app {

struct DivisionMismatchWarningProps {
  records::Diet diet;          // the client's active diet
  records::Division division;  // the client's active division
  std::int64_t client_id = 0;
  ui::Callback<void()> on_clone;
  ui::Callback<void()> on_close;
  friend bool operator==(const DivisionMismatchWarningProps&,
                         const DivisionMismatchWarningProps&) = default;
};

ui::Node DivisionMismatchWarning(const DivisionMismatchWarningProps& props);

}  // namespace app
