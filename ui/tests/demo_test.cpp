// A small application exercising every kind of state at once, driven through the test renderer:
// a counter, a keyed list, a form whose submission starts a task that waits for a callback
// completed on another thread, and a load that restarts when the signal it reads changes.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ui/runtime.hpp"
#include "ui/testing/renderer.hpp"

namespace {

using namespace std::chrono_literals;
using ui::el;
using ui::Node;

// A callback-style service, like the HTTP client: answers on a thread of its own, when told to.
struct EchoService {
  void send(std::string request, std::function<void(std::string)> done) {
    pending.emplace_back(std::move(request), std::move(done));
  }
  void answer_from_another_thread() {
    auto work = std::move(pending);
    pending.clear();
    std::thread([work = std::move(work)] {
      for (auto& [request, done] : work) done("saved " + request);
    }).join();
  }
  std::vector<std::pair<std::string, std::function<void(std::string)>>> pending;
};

const ui::Global<EchoService*> SERVICE([]() -> EchoService* { return nullptr; });

Node Counter() {
  auto count = ui::use_signal(0);
  return el("div", ui::cls("counter"), el("span", ui::cls("count"), std::to_string(count.get())),
            el("button", ui::cls("inc"), ui::on_click([=] { count.set(count.peek() + 1); }), "+"));
}

Node KeyedList() {
  auto items = ui::use_signal(std::vector<std::string>{"apple", "bread", "cheese"});
  std::vector<Node> rows;
  for (auto& item : items.get()) {
    rows.push_back(
        el("li", ui::key(item), item,
           el("button", ui::cls("remove"),
              ui::on_click([=] { items.update([&](auto& v) { std::erase(v, item); }); }), "x")));
  }
  return el("div", el("ul", ui::cls("items"), std::move(rows)),
            el("button", ui::cls("reverse"), ui::on_click([=] {
                 items.update([](auto& v) { std::reverse(v.begin(), v.end()); });
               }),
               "reverse"));
}

ui::Task<void> save(ui::Signal<std::string> name, ui::Signal<std::string> status,
                    ui::Signal<bool> busy) {
  busy.set(true);
  EchoService* service = SERVICE();
  std::string reply = co_await ui::from_callback<std::string>(
      [&](auto done) { service->send(name.peek(), std::move(done)); });
  status.set(reply);
  busy.set(false);
}

Node SaveForm() {
  auto name = ui::use_signal(std::string());
  auto status = ui::use_signal(std::string("unsaved"));
  auto busy = ui::use_signal(false);
  return el("form", ui::on_submit([=] { ui::spawn(save(name, status, busy)); }),
            el("input", ui::cls("name"), ui::value(name.get()),
               ui::on_input([=](const std::string& v) { name.set(v); })),
            el("button", ui::type("submit"), ui::disabled(busy.get()), "Save"),
            el("p", ui::cls("status"), status.get()));
}

ui::Task<std::optional<std::string>> lookup(std::string query) {
  co_await ui::sleep(100ms);
  if (query.empty()) co_return std::nullopt;
  co_return "results for " + query;
}

Node Search() {
  auto query = ui::use_signal(std::string("egg"));
  auto results = ui::use_resource([=] { return lookup(query.get()); });
  auto shown = results.get();
  return el("div", ui::cls("search"),
            el("input", ui::cls("query"), ui::value(query.get()),
               ui::on_input([=](const std::string& v) { query.set(v); })),
            el("p", ui::cls("results"), shown ? *shown : std::string("Loading...")));
}

Node Demo() {
  return el("main", ui::component(Counter), ui::component(KeyedList), ui::component(SaveForm),
            ui::component(Search));
}

TEST(Demo, EveryKindOfStateRendersAndReacts) {
  EchoService service;
  ui::testing::Renderer r;
  r.set_global(SERVICE, &service);
  r.mount(ui::component(Demo));

  // counter
  EXPECT_EQ(r.text(".count"), "0");
  r.click("button.inc");
  r.click("button.inc");
  EXPECT_EQ(r.text(".count"), "2");

  // keyed list: the row's own DOM node survives a reversal (moved, not recreated)
  auto cheese = r.find_text("li", "cheesex");
  r.click("button.reverse");
  EXPECT_EQ(r.text("ul.items"), "cheesexbreadxapplex");
  EXPECT_EQ(r.find("ul.items li").id(), cheese.id());
  r.find_text("li", "breadx").find("button.remove").click();
  EXPECT_EQ(r.text("ul.items"), "cheesexapplex");

  // form: submit starts a task; its answer arrives from another thread
  r.input("input.name", "Ada");
  r.click("form button");  // a submit button: the click submits the form
  EXPECT_EQ(r.html("form button"), "<button type=\"submit\" disabled>Save</button>");
  ASSERT_EQ(service.pending.size(), 1u);
  service.answer_from_another_thread();
  ASSERT_TRUE(r.settle_until([&] { return r.text(".status") != "unsaved"; }));
  EXPECT_EQ(r.text(".status"), "saved Ada");
  EXPECT_EQ(r.html("form button"), "<button type=\"submit\">Save</button>");

  // resource: none until it yields, restarts when the signal it read changes
  EXPECT_EQ(r.text(".results"), "Loading...");
  r.advance(100ms);
  EXPECT_EQ(r.text(".results"), "results for egg");
  r.input("input.query", "milk");
  r.advance(99ms);
  EXPECT_EQ(r.text(".results"), "results for egg");
  r.advance(1ms);
  EXPECT_EQ(r.text(".results"), "results for milk");
}

}  // namespace
