// Routing over an application-supplied route type: initial path from the host, links, navigate,
// history moves reported by the page, nested outlets, and paths that match nothing.

#include <gtest/gtest.h>

#include <charconv>
#include <optional>
#include <string>
#include <variant>

#include "ui/router.hpp"
#include "ui/testing/renderer.hpp"

namespace {

using ui::el;
using ui::Node;

// Home carries no data, so any two Home values compare equal and route "/" always maps to this
// alternative.
struct Home {
  bool operator==(const Home&) const = default;
};
struct Item {
  long id = 0;
  bool operator==(const Item&) const = default;
};
using Route = std::variant<Home, Item>;

// Drops any query or fragment, then maps "/" to Home and "/item/<digits>" to Item: "/item/12?x"
// gives Item{12}, while "/item/abc", "/item/" and "/item/5x" fail the from_chars or end-of-input
// check and yield nullopt, which the router sends to not_found.
std::optional<Route> parse(std::string_view path) {
  path = path.substr(0, path.find_first_of("?#"));
  if (path == "/") return Home{};
  if (path.starts_with("/item/")) {
    long id = 0;
    auto digits = path.substr(6);
    // from_chars accepts a leading minus, so "/item/-3" parses as Item{-3}.
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    if (ec == std::errc() && end == digits.data() + digits.size()) return Item{id};
  }
  return std::nullopt;
}

// The inverse of parse: Item{7} formats as "/item/7", which is the href the link test checks, and
// Home formats as "/".
std::string format(const Route& r) {
  if (auto* item = std::get_if<Item>(&r)) return "/item/" + std::to_string(item->id);
  return "/";
}

// Counts Layout mounts across renders; it is global, so each test that checks it resets it first.
int layout_mounts = 0;

Node Layout() {
  // The mounts span shows this initializer's result, and the navigation test expects "1" after
  // three route changes, so the layout is never remounted.
  auto mounted = ui::use_hook([] { return ++layout_mounts; });
  auto route = ui::use_route<Route>();
  return el("div", ui::cls("layout"),
            el("nav", ui::link(Route{Home{}}, ui::cls("home"), "Home"),
               ui::link(Route{Item{7}}, ui::cls("seven"), "Seven")),
            el("span", ui::cls("mounts"), std::to_string(mounted)),
            el("span", ui::cls("is-item"),
               route && std::holds_alternative<Item>(*route) ? "item" : "home"),
            el("main", ui::outlet()));
}

Node HomePage() {
  return el("section", ui::cls("home-page"),
            el("button", ui::cls("go"), ui::on_click([] { ui::navigate(Route{Item{42}}); }), "go"));
}

struct ItemProps {
  long id = 0;
  bool operator==(const ItemProps&) const = default;
};

Node ItemPage(const ItemProps& p) {
  return el("section", ui::cls("item-page"), el("h1", "Item " + std::to_string(p.id)),
            ui::outlet());
}

Node ItemDetails(const ItemProps& p) {
  return el("p", ui::cls("details"), "details of " + std::to_string(p.id));
}

// Picks content by nesting level: level 0 is always Layout, and level 1 and 2 fill the successive
// outlets. "/item/5" thus renders Layout, then ItemPage, then ItemDetails, while Home stops at
// HomePage and any deeper level is empty.
Node render(const Route& r, int level) {
  if (level == 0) return ui::component(Layout);
  if (auto* item = std::get_if<Item>(&r)) {
    if (level == 1) return ui::component(ItemPage, ItemProps{item->id});
    if (level == 2) return ui::component(ItemDetails, ItemProps{item->id});
    return ui::none();
  }
  return level == 1 ? ui::component(HomePage) : ui::none();
}

// Receives the raw path, so "/item/abc" appears unchanged in the message.
Node not_found(std::string_view path) {
  return el("p", ui::cls("missing"), "No page at " + std::string(path));
}

Node App() {
  return ui::router(ui::RouteTable<Route>{
      .parse = &parse, .format = &format, .render = &render, .not_found = &not_found});
}

TEST(Router, TheHostSetsTheInitialRouteAndNestedLevelsRender) {
  ui::testing::Renderer r;
  // The second argument is the path the host reports at start, which decides the first route.
  r.mount(ui::component(App), "/item/5");
  EXPECT_EQ(r.text("h1"), "Item 5");
  EXPECT_EQ(r.text(".details"), "details of 5");
  EXPECT_EQ(r.text(".is-item"), "item");
}

TEST(Router, LinksAndNavigatePushWhileTheLayoutStaysMounted) {
  // Reset because the counter survives from earlier tests.
  layout_mounts = 0;
  ui::testing::Renderer r;
  r.mount(ui::component(App));
  EXPECT_TRUE(r.exists(".home-page"));
  EXPECT_EQ(r.attr("a.seven", "href"), "/item/7");

  r.click("a.seven");  // intercepted: no failure for leaving the application
  EXPECT_EQ(r.text("h1"), "Item 7");
  EXPECT_EQ(r.path(), "/item/7");
  // Only pushes are recorded: one entry per link click or navigate call.
  EXPECT_EQ(r.dom().history, std::vector<std::string>{"/item/7"});

  r.click("a.home");
  r.click("button.go");
  EXPECT_EQ(r.text("h1"), "Item 42");
  EXPECT_EQ(r.dom().history, (std::vector<std::string>{"/item/7", "/", "/item/42"}));
  // Three route changes still leave the first mount in place.
  EXPECT_EQ(r.text(".mounts"), "1");
  EXPECT_EQ(layout_mounts, 1);

  r.history_to("/item/7");  // back button: the page already moved, nothing is pushed
  EXPECT_EQ(r.text("h1"), "Item 7");
  EXPECT_EQ(r.dom().history.size(), 3u);
  EXPECT_EQ(r.text(".is-item"), "item");
}

TEST(Router, APathThatMatchesNoRouteShowsTheNotFoundContent) {
  ui::testing::Renderer r;
  r.mount(ui::component(App), "/item/abc");
  EXPECT_EQ(r.text(".missing"), "No page at /item/abc");
  // An unmatched path replaces the whole tree, layout included.
  EXPECT_FALSE(r.exists(".layout"));
}

}  // namespace
