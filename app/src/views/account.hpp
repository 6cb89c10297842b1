#pragma once
// Account settings of the signed-in user: personal, contact and address details, saved as a
// full update. Private: without a user the layout shows the sign-in page instead.

#include "ui/node.hpp"

namespace app {

ui::Node AccountView();

}  // namespace app
