// The routing primitives that need no route type: the location, navigation, the outlet.

#include "ui/router.hpp"

namespace ui {

std::string use_location() {
  Runtime& rt = Runtime::current();
  return Signal<std::string>(&rt, rt.location_ref()).get();
}

void navigate_path(std::string path, bool replace) {
  Runtime::current().navigate_path(std::move(path), replace);
}

Node outlet() {
  auto level = try_use_context<detail::OutletLevel>();
  if (!level || !level->make) detail::fail("ui::outlet() used outside a routed layout");
  return level->make(level->level + 1);
}

}  // namespace ui
