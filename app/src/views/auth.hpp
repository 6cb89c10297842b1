#pragma once
// The sign-in page, shown by the layout in place of private pages while nobody is signed in.

#include "ui/node.hpp"

namespace app {

ui::Node AuthView();

}  // namespace app
