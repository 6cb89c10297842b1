#pragma once
// The client page: the selected client's workspace, or creating one when none is selected.

#include "ui/node.hpp"

namespace app {

ui::Node ClientView();

}  // namespace app
