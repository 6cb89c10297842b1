// Tasks, timers, callback adapters and resources: ordering on the virtual clock, cancellation
// with the owner, results from other threads, and stale loads.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ui/runtime.hpp"
#include "ui/testing/renderer.hpp"

namespace {

using namespace std::chrono_literals;
using ui::el;
using ui::Node;

// A callback-style service whose answers the test releases, from the UI thread or another one.
struct Service {
  // Pairs a request with its completion so the test can answer calls later and in any order.
  struct Call {
    std::string request;
    std::function<void(std::string)> done;
  };
  void send(std::string request, std::function<void(std::string)> done) {
    calls.push_back({std::move(request), std::move(done)});
  }
  // Copies the callback, then runs it either on a new thread joined at once, so the lambda's
  // references to done and reply stay valid, or inline. at() throws for an index with no call, and
  // answering the same index twice invokes the same callback twice.
  void answer(std::size_t i, std::string reply, bool other_thread = true) {
    auto done = calls.at(i).done;
    if (other_thread) {
      std::thread([&] { done(reply); }).join();
    } else {
      done(reply);
    }
  }
  std::vector<Call> calls;
};

// Defaults to no service; the fixture installs the real one with set_global before mounting.
const ui::Global<Service*> SERVICE([]() -> Service* { return nullptr; });
std::vector<std::string> events;

ui::Task<std::string> ask(std::string request) {
  Service* s = SERVICE();
  // Adapts the callback API to an awaitable: the done passed to send resumes the awaiting task
  // with the reply.
  co_return co_await ui::from_callback<std::string>(
      [&](auto done) { s->send(request, std::move(done)); });
}

// Debounced search: every keystroke starts a task that waits, then checks it is still current.
ui::Task<void> search_later(std::string typed, ui::Signal<std::string> query,
                            ui::Signal<std::string> result) {
  // Debounce timing: with keystrokes "e", "eg" and "egg" at 0, 100 and 200 ms, the first two tasks
  // wake at 333 and 433, see "egg" in the query and return, so only the third sends its request,
  // at 533.
  co_await ui::sleep(333ms);
  // peek reads without subscribing, so the check adds no render dependency.
  if (query.peek() != typed) co_return;
  // Captured before the await so the test can show that a reply answered from another thread still
  // resumes here on the UI thread.
  auto thread = std::this_thread::get_id();
  std::string reply = co_await ask(typed);
  events.push_back(std::this_thread::get_id() == thread ? "same thread" : "other thread");
  result.set(reply);
}

Node Search() {
  auto query = ui::use_signal(std::string());
  auto result = ui::use_signal(std::string("none"));
  return el("div", el("input", ui::on_input([=](const std::string& v) {
                        query.set(v);
                        // Each keystroke spawns its own task; the unmount test shows that these
                        // tasks end with the component.
                        ui::spawn(search_later(v, query, result));
                      })),
            el("p", result.get()));
}

struct Fixture : ::testing::Test {
  Service service;
  ui::testing::Renderer r;
  void SetUp() override {
    events.clear();
    r.set_global(SERVICE, &service);
  }
};

using Tasks = Fixture;

TEST_F(Tasks, SleepsRunOnTheVirtualClockAndResumeOnTheUiThread) {
  r.mount(ui::component(Search));
  r.input("input", "e");
  r.advance(100ms);
  r.input("input", "eg");
  r.advance(100ms);
  r.input("input", "egg");
  r.advance(332ms);
  EXPECT_TRUE(service.calls.empty());
  r.advance(1ms);
  ASSERT_EQ(service.calls.size(), 1u) << "only the last keystroke's task sends";
  EXPECT_EQ(service.calls[0].request, "egg");
  service.answer(0, "3 foods");
  // The cross-thread answer is queued, so pending work must run until the text changes.
  ASSERT_TRUE(r.settle_until([&] { return r.text("p") != "none"; }));
  EXPECT_EQ(r.text("p"), "3 foods");
  EXPECT_EQ(events, std::vector<std::string>{"same thread"});
}

Node Host() {
  auto shown = ui::use_signal(true);
  return el("main", el("button", ui::cls("close"), ui::on_click([=] { shown.set(false); })),
            shown.get() ? ui::component(Search) : ui::none());
}

TEST_F(Tasks, UnmountingTheOwnerEndsItsTasksWithoutApplyingResults) {
  r.mount(ui::component(Host));
  r.input("input", "a");  // a task now sleeping
  r.advance(333ms);
  // The first task has already woken at 333 ms, seen an unchanged "a" and sent; this second one is
  // now sleeping.
  r.input("input", "a");                // a second one, sleeping
  ASSERT_EQ(service.calls.size(), 1u);  // the first is waiting for its answer
  // Closing unmounts Search, so both the sleeping task and the awaiting task belong to an owner
  // that is gone.
  r.click("button.close");
  r.advance(1s);
  EXPECT_EQ(service.calls.size(), 1u) << "the sleeping task never woke";
  service.answer(0, "late", /*other_thread=*/true);
  r.settle();
  service.answer(0, "twice", /*other_thread=*/false);  // a second call is ignored
  r.settle();
  EXPECT_TRUE(events.empty()) << "the awaiting task did not resume";
  // The paragraph went away with Search.
  EXPECT_FALSE(r.exists("p"));
}

TEST_F(Tasks, ACallbackAnsweredTwiceResumesOnce) {
  r.mount(ui::component(Search));
  r.input("input", "x");
  r.advance(333ms);
  service.answer(0, "first", false);
  service.answer(0, "second", false);
  r.settle();
  // Only the first answer resumes the task; the second invocation of the same callback is dropped.
  EXPECT_EQ(r.text("p"), "first");
  EXPECT_EQ(events.size(), 1u);
}

// ---- resources ----

struct LoadProps {
  bool read_after_suspension = false;
  bool operator==(const LoadProps&) const = default;
};

ui::Task<std::optional<std::string>> load(std::string request, ui::Signal<int> late) {
  std::string reply = co_await ask(request);
  late.get();  // after the first suspension: not tracked
  // An empty reply yields nothing, which leaves the resource holding no value.
  if (reply.empty()) co_return std::nullopt;
  co_return reply;
}

Node Loader() {
  auto id = ui::use_signal(1);
  auto late = ui::use_signal(0);
  // id.get() runs before load starts, so a change to id restarts the resource; late is read only
  // after a suspension, so it does not.
  auto data = ui::use_resource([=] { return load("item " + std::to_string(id.get()), late); });
  // Empty until some run yields a value, which is why the page shows "Loading...".
  auto value = data.get();
  return el("div", el("p", value ? *value : std::string("Loading...")),
            el("button", ui::cls("next"), ui::on_click([=] { id.set(id.peek() + 1); })),
            el("button", ui::cls("late"), ui::on_click([=] { late.set(late.peek() + 1); })),
            el("button", ui::cls("again"), ui::on_click([=] { data.restart(); })));
}

using Resources = Fixture;

TEST_F(Resources, NoneUntilTheyYieldAndRestartWhenWhatTheyReadChanges) {
  r.mount(ui::component(Loader));
  ASSERT_EQ(service.calls.size(), 1u);
  EXPECT_EQ(service.calls[0].request, "item 1");
  EXPECT_EQ(r.text("p"), "Loading...");
  service.answer(0, "one");
  r.settle_until([&] { return r.text("p") != "Loading..."; });
  EXPECT_EQ(r.text("p"), "one");

  r.click("button.late");  // read after the first await: no restart
  EXPECT_EQ(service.calls.size(), 1u);

  r.click("button.next");
  ASSERT_EQ(service.calls.size(), 2u);
  EXPECT_EQ(service.calls[1].request, "item 2");
  EXPECT_EQ(r.text("p"), "one") << "the old value stays while the new run loads";

  r.click("button.again");
  // restart runs the loader again with the same id, sending a third request.
  ASSERT_EQ(service.calls.size(), 3u);
  EXPECT_EQ(service.calls[2].request, "item 2");
}

TEST_F(Resources, AStaleRunNeverAppliesItsResult) {
  r.mount(ui::component(Loader));
  r.click("button.next");  // run 1 abandoned, run 2 in flight
  ASSERT_EQ(service.calls.size(), 2u);
  // Run 2 answers first; run 1's answer arrives later and must not overwrite it.
  service.answer(1, "two");
  service.answer(0, "one (stale)");
  r.settle();
  EXPECT_EQ(r.text("p"), "two");

  r.click("button.again");
  // Call 0 belongs to the long-abandoned first run, so even a second answer to it is ignored while
  // run 3 is pending.
  service.answer(0, "one (stale again)");
  r.settle();
  EXPECT_EQ(r.text("p"), "two");
}

TEST_F(Resources, ARunThatYieldsNothingLeavesNone) {
  r.mount(ui::component(Loader));
  service.answer(0, "");
  r.settle();
  EXPECT_EQ(r.text("p"), "Loading...");
  r.click("button.again");
  service.answer(1, "now");
  r.settle();
  EXPECT_EQ(r.text("p"), "now");
  r.click("button.again");
  service.answer(2, "");
  r.settle();
  // A finished run that yields nothing clears the earlier value, unlike a run still loading, which
  // keeps the old value.
  EXPECT_EQ(r.text("p"), "Loading...");
}

}  // namespace
