/*
 * Builds the demo application: Root adds an icon link and a stylesheet link, then a router over
 * RouteTable<Page> that turns a path into a Page, turns a Page back into a path, and renders a
 * Page by nesting level. At level 0 it renders Layout, whose outlet holds the level-1 page. Each
 * page keeps its state in signals created with use_signal. Click, input, submit and change
 * handlers update those signals. The spawned tasks sleep, then set a signal or throw.
 */
#include "e2e/demo/demo.hpp"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/router.hpp"
#include "ui/runtime.hpp"

// A small application for the host tests: every page exists to exercise one path through a
// host and the page script (events in, batches out, routes, timers, head links).
namespace demo {
namespace {

using namespace ui;

enum class Page { counter, list, form, trouble };

std::optional<Page> parse_page(std::string_view path) {
  // Cuts off the query and fragment before matching, so "/list?x=1#top" becomes "/list". Any other
  // path gives nullopt, and the route table pairs that with NotFound.
  path = path.substr(0, path.find_first_of("?#"));
  if (path == "/") return Page::counter;
  if (path == "/list") return Page::list;
  if (path == "/form") return Page::form;
  if (path == "/trouble") return Page::trouble;
  return std::nullopt;
}

// The inverse of parse_page: for each Page p, parse_page(format_page(p)) gives p again.
std::string format_page(const Page& page) {
  switch (page) {
    case Page::counter:
      return "/";
    case Page::list:
      return "/list";
    case Page::form:
      return "/form";
    case Page::trouble:
      return "/trouble";
  }
  // Reached only for a value outside the four enumerators, since every case of the switch returns.
  return "/";
}

// Takes the signal by value so the task can set it after the handler that spawned it has returned.
Task<void> finish_later(Signal<std::string> state) {
  co_await ui::sleep(std::chrono::milliseconds(150));
  state.set("done");
}

// Three counters and a delayed state. The inner button passes stop_propagation, so a click on it
// counts only in inner-count, while a click elsewhere in the outer div counts in outer-count.
Node CounterPage() {
  auto count = use_signal(0);
  auto inner = use_signal(0);
  auto outer = use_signal(0);
  auto later = use_signal(std::string("idle"));
  return el(
      "section", el("h1", id("page"), "Counter"),
      el("button", id("inc"), on_click([=] { count.set(count.peek() + 1); }), "+1"),
      el("span", id("count"), std::to_string(count.get())),
      el("div", id("outer"), on_click([=] { outer.set(outer.peek() + 1); }),
         el("span", id("outer-pad"), "outer "),
         el("button", id("inner"), on_click([=] { inner.set(inner.peek() + 1); }, stop_propagation),
            "inner"),
         el("span", id("inner-count"), std::to_string(inner.get())), " / ",
         el("span", id("outer-count"), std::to_string(outer.get()))),
      el("button", id("later"), on_click([=] {
           // Shown before the task starts, so the span reads idle, then waiting, then done about
           // 150 ms later.
           later.set("waiting");
           spawn(finish_later(later));
         }),
         "later"),
      el("span", id("later-state"), later.get()),
      el("a", id("external"), href("https://example.org/help"), attr("target", "_blank"), "help"));
}

Node ListPage() {
  auto keys = use_signal(std::vector<std::string>{"a", "b", "c", "d", "e"});
  auto next = use_signal(std::string("f"));
  // Wraps a mutation of the key vector into a click handler that applies it through keys.update.
  auto change = [keys](auto f) { return [keys, f] { keys.update(f); }; };
  std::vector<Node> items;
  // Gives each li its own key, so the list items are told apart by key rather than by position.
  keys.with([&](const auto& ks) {
    for (const auto& k : ks) items.push_back(el("li", key(k), k));
  });
  return el("section", el("h1", id("page"), "List"),
            el("button", id("reverse"),
               on_click(change([](auto& v) { std::reverse(v.begin(), v.end()); })), "reverse"),
            el("button", id("rotate"),
               on_click(change([](auto& v) { std::rotate(v.begin(), v.begin() + 1, v.end()); })),
               "rotate"),
            el("button", id("remove-first"), on_click(change([](auto& v) { v.erase(v.begin()); })),
               "remove first"),
            el("button", id("prepend"), on_click([keys, next] {
                 // Copies the letter before updating, then advances it: "f" is inserted, and next
                 // becomes "g".
                 auto k = next.peek();
                 keys.update([&](auto& v) { v.insert(v.begin(), k); });
                 next.set(std::string(1, static_cast<char>(k[0] + 1)));
               }),
               "prepend"),
            // A fixed permutation that moves items both ways at once.
            el("button", id("shuffle"), on_click(change([](auto& v) {
                 // Applies only while exactly five keys remain: [a,b,c,d,e] becomes [e,b,a,d,c],
                 // so e moves left while a and c move right.
                 if (v.size() != 5) return;
                 v = {v[4], v[1], v[0], v[3], v[2]};
               })),
               "shuffle"),
            el("ul", id("items"), std::move(items)));
}

// The select starts with no options while its value is "y". "load" supplies x, y and z. "other"
// swaps in a list that keeps x and z, drops y and adds w and v.
Node FormPage() {
  auto name = use_signal(std::string());
  auto submitted = use_signal(0);
  auto options = use_signal(std::vector<std::string>{});
  auto choice = use_signal(std::string("y"));
  std::vector<Node> option_nodes;
  options.with([&](const auto& os) {
    for (const auto& o : os) option_nodes.push_back(el("option", key(o), attr("value", o), o));
  });
  return el(
      "section", el("h1", id("page"), "Form"),
      el("input", id("name"), value(name.get()), on_input([=](std::string v) { name.set(v); })),
      el("span", id("echo"), name.get()),
      el("button", id("clear"), on_click([=] { name.set(""); }), "clear"),
      el("form", id("form"), on_submit([=] { submitted.set(submitted.peek() + 1); }),
         el("input", id("field")), el("button", id("submit"), type("submit"), "send")),
      el("p", id("submitted"), "submitted " + std::to_string(submitted.get())),
      el("select", id("choice"), value(choice.get()),
         on_change([=](const Event& e) { choice.set(e.value); }), std::move(option_nodes)),
      el("span", id("chosen"), choice.get()),
      el("button", id("load-options"), on_click([=] {
           options.set({"x", "y", "z"});
         }),
         "load"),
      el("button", id("other-options"), on_click([=] {
           options.set({"w", "z", "x", "v"});
         }),
         "other"));
}

// No component shown provides this type, so the check button asks for a context that is absent.
struct Missing {};

// Fails 10 ms after being spawned, after the click handler that started it has returned.
Task<void> throw_later() {
  co_await ui::sleep(std::chrono::milliseconds(10));
  throw std::runtime_error("a task of the demo failed");
}

// Ways for the application to fail, so the host tests can see one page end and others go on.
Node TroublePage() {
  auto broken = use_signal(false);
  // Once the render button sets broken, the next render of this page throws instead of returning a
  // node.
  if (broken.get()) throw std::runtime_error("a render of the demo failed");
  return el("section", el("h1", id("page"), "Trouble"),
            el("button", id("throw"),
               on_click([] { throw std::runtime_error("a handler of the demo failed"); }), "throw"),
            el("button", id("check"), on_click([] { use_context<Missing>(); }), "check"),
            el("button", id("render"), on_click([=] { broken.set(true); }), "render"),
            el("button", id("task"), on_click([] { spawn(throw_later()); }), "task"));
}

Node Layout() {
  return el(
      "div",
      el("nav", link(Page::counter, id("nav-counter"), "Counter"), " ",
         link(Page::list, id("nav-list"), "List"), " ", link(Page::form, id("nav-form"), "Form"),
         " ", link(Page::trouble, id("nav-trouble"), "Trouble")),
      el("main", id("outlet"), outlet()));
}

// For "/list", level 0 gives Layout, level 1 gives ListPage, and any deeper level gives nothing.
Node render_page(const Page& page, int level) {
  if (level == 0) return component(&Layout);
  if (level != 1) return none();
  switch (page) {
    case Page::counter:
      return component(&CounterPage);
    case Page::list:
      return component(&ListPage);
    case Page::form:
      return component(&FormPage);
    case Page::trouble:
      return component(&TroublePage);
  }
  return none();
}

// Ignores the unmatched path and offers a link back to the counter page.
Node NotFound(std::string_view) {
  return el("section", el("h1", id("page"), "Not found"), link(Page::counter, "Home"));
}

}  // namespace

Node Root() {
  return fragment(icon("/assets/favicon.ico"), stylesheet("/assets/demo.css"),
                  router(RouteTable<Page>{.parse = &parse_page,
                                          .format = &format_page,
                                          .render = &render_page,
                                          .not_found = &NotFound}));
}

}  // namespace demo
