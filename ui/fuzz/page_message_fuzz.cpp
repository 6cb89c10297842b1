// What a page may send over its socket, any bytes at all, one message per line: each is
// decoded, then handed to a live runtime whose tree has inputs, a checkbox, key handlers, a
// list that grows and shrinks with what is typed, and links. Every edit batch the runtime sends
// back must apply to the page's document; nothing may crash.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "ui/router.hpp"
#include "ui/runtime.hpp"
#include "ui/testing/dom.hpp"

namespace {

using ui::el;
using ui::Node;

class FuzzHost final : public ui::Host {
 public:
  void deliver(std::string batch) override {
    auto applied = dom.apply(batch);
    if (!applied) {
      std::fprintf(stderr, "batch the page cannot apply: %s\n%s\n", applied.error().c_str(),
                   batch.c_str());
      std::abort();
    }
  }
  void post(std::function<void()> work) override { posted.push_back(std::move(work)); }
  ui::TimePoint now() const override { return {}; }
  void wake_at(std::optional<ui::TimePoint>) override {}
  void open_external(const std::string&) override {}

  void run_posted() {
    for (int round = 0; round < 100 && !posted.empty(); ++round) {
      auto work = std::move(posted.front());
      posted.pop_front();
      work();
    }
  }

  ui::testing::Dom dom;
  std::deque<std::function<void()>> posted;
};

Node Page() {
  auto text = ui::use_signal(std::string());
  auto shown = ui::use_signal(true);
  auto keys = ui::use_signal(0);
  const auto path = ui::use_location();
  std::vector<Node> items;
  for (std::size_t i = 0; i < text.get().size() % 7; ++i)
    items.push_back(el("li", ui::key(std::to_string(std::uint8_t(text.get()[i]))),
                       ui::on_click([=] { text.set(text.get().substr(1)); }),
                       std::string(1, text.get()[i])));
  return el("div", ui::id("page"), el("p", path),
            el("input", ui::value(text.get()),
               ui::on_input([=](const std::string& value) { text.set(value.substr(0, 64)); }),
               ui::on("keydown",
                      [=](const ui::Event& e) {
                        if (e.key == "Escape") text.set("");
                        keys.set(keys.get() + 1);
                      })),
            el("input", ui::type("checkbox"), ui::checked(shown.get()),
               ui::on_change([=](const ui::Event& e) { shown.set(e.checked); })),
            shown.get() ? el("ul", std::move(items)) : el("span", "hidden"),
            el("button", ui::on_click([] { ui::navigate_path("/other"); }), "go"),
            el("a", ui::href("/elsewhere"), std::to_string(keys.get())));
}

void check_decoded(std::string_view line) {
  const auto message = ui::parse_page_message(line);
  if (!message || message->type != ui::PageMessage::Type::event) return;
  // The node an event names is the one the page sent, never a truncation of a larger number.
  const auto j = nlohmann::json::parse(line);
  if (j.at("node").get<std::uint64_t>() != message->node) {
    std::fprintf(stderr, "node %s read as %u\n", j.at("node").dump().c_str(), message->node);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  FuzzHost host;
  {
    ui::Runtime runtime(host);
    runtime.mount(ui::component(Page), "/");
    int messages = 0;
    while (!input.empty() && messages++ < 64) {
      const auto end = input.find('\n');
      const auto line = input.substr(0, end);
      input = end == std::string_view::npos ? std::string_view{} : input.substr(end + 1);
      check_decoded(line);
      runtime.handle_message(line);
      host.run_posted();
    }
  }
  return 0;
}
