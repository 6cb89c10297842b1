#pragma once
// Client-side routing over a route type the application supplies.
//
//   ui::RouteTable<Route> table{.parse = &parse_route, .format = &format_route,
//                               .render = &render_route};   // render(route, level)
//   ... in App:  ui::router(table)
//   ... in the layout rendered at level 0:  ui::outlet()      (renders level 1, and so on)
//   ... anywhere below: ui::link(Route::client(), "Clients"), ui::navigate(route),
//                       ui::use_route<Route>()
//
// The current location is a path string kept by the runtime; the host sets the initial one
// (Runtime::mount) and reports history moves (the "nav" message). navigate() pushes.

#include <optional>
#include <string>
#include <string_view>

#include "ui/node.hpp"
#include "ui/runtime.hpp"

namespace ui {

template <class R>
struct RouteTable {
  std::optional<R> (*parse)(std::string_view path) = nullptr;
  std::string (*format)(const R& route) = nullptr;
  // What stands at nesting `level` for `route`: the outermost layout at 0, what its outlet
  // shows at 1, and so on; none() where nothing does.
  Node (*render)(const R& route, int level) = nullptr;
  // Shown at level 0 for a path that parses to no route (nothing when null).
  Node (*not_found)(std::string_view path) = nullptr;
  friend bool operator==(const RouteTable&, const RouteTable&) = default;
};

// The current location path, tracked (re-renders the reader when it changes).
std::string use_location();
// Push `path` (or replace the current entry).
void navigate_path(std::string path, bool replace = false);

namespace detail {
template <class R>
struct RouterState {
  RouteTable<R> table;
  Memo<std::optional<R>> route;
};

struct OutletLevel {
  int level = 0;
  Node (*make)(int level) = nullptr;
};

struct LevelProps {
  int level = 0;
  friend bool operator==(const LevelProps&, const LevelProps&) = default;
};

template <class R>
Node route_level(const LevelProps& p);

template <class R>
Node make_level(int level) {
  return component(&route_level<R>, LevelProps{level});
}

template <class R>
Node route_level(const LevelProps& p) {
  auto state = use_context<RouterState<R>>();
  provide_context(OutletLevel{p.level, &make_level<R>});
  auto route = state.route.get();
  if (!route) {
    if (p.level == 0 && state.table.not_found) return state.table.not_found(use_location());
    return none();
  }
  return state.table.render(*route, p.level);
}

template <class R>
struct RouterProps {
  RouteTable<R> table;
  friend bool operator==(const RouterProps&, const RouterProps&) = default;
};

template <class R>
Node router_root(const RouterProps<R>& p) {
  auto parse = p.table.parse;
  auto route = use_memo([parse] { return parse(use_location()); });
  provide_context(RouterState<R>{p.table, route});
  return make_level<R>(0);
}

template <class R>
RouterState<R> router_state() {
  auto state = try_use_context<RouterState<R>>();
  if (!state) fail("no ui::router for this route type above this component");
  return *state;
}
}  // namespace detail

template <class R>
Node router(RouteTable<R> table) {
  return component(&detail::router_root<R>, detail::RouterProps<R>{table});
}

// What the route's next level renders, inside a layout.
Node outlet();

// The current route (none when the path matches no route), tracked.
template <class R>
std::optional<R> use_route() {
  return detail::router_state<R>().route.get();
}

template <class R>
void navigate(const R& route) {
  navigate_path(detail::router_state<R>().table.format(route));
}

// An <a href> to `route` whose clicks navigate inside the application.
template <class R, class... Args>
Node link(const R& route, Args&&... args) {
  auto path = detail::router_state<R>().table.format(route);
  return el("a", href(path),
            on(
                "click", [path] { navigate_path(path); }, prevent_default),
            std::forward<Args>(args)...);
}

}  // namespace ui
