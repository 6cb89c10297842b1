#pragma once
// Pieces every form shares.

#include <optional>

#include "app/src/error/error.hpp"
#include "ui/node.hpp"

namespace app {

// div.error with the error's display text; nothing when there is no error.
ui::Node error_line(const std::optional<Error>& error);

// `part` with its first field (input, select or textarea) marked to take the focus when it
// appears: a form that opens in place starts there, and when it closes the page gives the focus
// back to the button that opened it.
ui::Node takes_focus(ui::Node part);

}  // namespace app
