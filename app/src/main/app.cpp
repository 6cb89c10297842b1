#include "app/src/main/app.hpp"

#include <string>

#include "app/src/main/assets.hpp"
#include "app/src/state/app_state.hpp"
#include "app/src/views/navbar.hpp"
#include "ui/router.hpp"

namespace app {
namespace {

std::string format_route(const Route& route) {
  return route.format();
}

// A path no route matches still gets the layout (and with it the session and the sign-in
// page); its outlet stays empty.
ui::Node layout_for_unknown_path(std::string_view) {
  return ui::component(&NavbarView);
}

}  // namespace

ui::Node render_route(const Route& route, int level) {
  if (level == 0) return ui::component(&NavbarView);
  if (level == 1) return page_for(route);
  return ui::none();
}

ui::Node App() {
  // The run's state sits above the router, so it outlives every page.
  provide_app_state();
  return ui::fragment(ui::icon(std::string(FAVICON)), ui::stylesheet(std::string(MAIN_CSS)),
                      ui::router(ui::RouteTable<Route>{.parse = &Route::parse,
                                                       .format = &format_route,
                                                       .render = &render_route,
                                                       .not_found = &layout_for_unknown_path}));
}

}  // namespace app
