#pragma once
// Pieces every form shares.

#include <optional>

#include "app/src/error/error.hpp"
#include "ui/node.hpp"

namespace app {

// div.error with the error's display text; nothing when there is no error.
ui::Node error_line(const std::optional<Error>& error);

}  // namespace app
