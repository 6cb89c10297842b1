#pragma once
// The root component: the icon, the main stylesheet and the router over Route, with NavbarView
// as the layout around every page.

#include "app/src/main/route.hpp"
#include "ui/node.hpp"

namespace app {

ui::Node App();

// What stands at `level` for `route`: the layout at 0, the page at 1, nothing deeper.
ui::Node render_route(const Route& route, int level);

}  // namespace app
