#include "app/src/main/placeholder_app.hpp"

#include <string>

#include "app/src/main/assets.hpp"
#include "app/src/main/route.hpp"
#include "ui/router.hpp"

namespace app {
namespace {

std::string format_route(const Route& route) {
  return route.format();
}

// Only the routing skeleton: an empty layout whose outlet has no pages behind it yet.
ui::Node render_route(const Route&, int level) {
  if (level == 0) return ui::el("div", ui::cls("app-shell"), ui::outlet());
  return ui::none();
}

}  // namespace

ui::Node PlaceholderApp() {
  return ui::fragment(
      ui::icon(std::string(FAVICON)), ui::stylesheet(std::string(MAIN_CSS)),
      ui::router(ui::RouteTable<Route>{
          .parse = &Route::parse, .format = &format_route, .render = &render_route}));
}

}  // namespace app
