#pragma once
// The layout around every route: the navigation bar (brand, client selector, links, logout) and
// what stands below it — the page, the sign-in page, or a short redirect notice. The state it
// shows lives in app/src/state (AppState).

#include "ui/node.hpp"

namespace app {

ui::Node NavbarView();

}  // namespace app
