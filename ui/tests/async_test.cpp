// Load status (loading, ready, failed with a reason, the last value kept while reloading),
// actions (busy, error, one run at a time) and scopes (tasks that outlive the asking component).

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/action.hpp"
#include "ui/runtime.hpp"
#include "ui/scope.hpp"
#include "ui/testing/renderer.hpp"

namespace {

using ui::el;
using ui::Node;

// Answers are released by the test, in any order.
struct Pending {
  // Completion callbacks in the order the requests were made, so answer(i) resumes the i-th
  // request and the test can release them in any order.
  std::vector<std::function<void(std::string)>> waiting;
  // Every request text that was sent, so a test can count requests that never got an answer.
  std::vector<std::string> asked;
};
// Starts null and `ask` dereferences it without a check, so the fixture's SetUp must install a
// real Pending before anything mounts.
const ui::Global<Pending*> PENDING([]() -> Pending* { return nullptr; });

// Records the request, then suspends until the test calls the stored completion callback; the
// string passed to that callback becomes this task's result.
ui::Task<std::string> ask(std::string what) {
  Pending* p = PENDING();
  p->asked.push_back(what);
  co_return co_await ui::from_callback<std::string>(
      [p](auto done) { p->waiting.push_back(std::move(done)); });
}

// "!reason" fails with that reason; anything else is the value.
ui::Task<ui::Loaded<std::string>> fetch(std::string what) {
  std::string reply = co_await ask(what);
  // The empty check comes first, so an empty reply counts as a ready empty value. For example,
  // "!503 Service Unavailable" fails with "503 Service Unavailable".
  if (!reply.empty() && reply.front() == '!') co_return base::unexpected(reply.substr(1));
  co_return reply;
}

// Joins status and value with "|", and shows "-" when no value is kept. A reload that still holds
// "one" shows "loading|one"; a failure shows "failed:<reason>|-".
std::string describe(const ui::AsyncValue<std::string>& s) {
  std::string status = s.status == ui::LoadStatus::loading ? "loading"
                       : s.status == ui::LoadStatus::ready ? "ready"
                                                           : "failed:" + s.error;
  return status + "|" + s.value.value_or("-");
}

Node Loader() {
  auto n = ui::use_signal(1);
  // The closure reads `n`, so clicking "next" starts a fresh fetch, and that request becomes index
  // 1 in `pending.waiting`.
  auto data = ui::use_resource([=] { return fetch("item " + std::to_string(n.get())); });
  return el("div", el("p", describe(data.state())),
            el("span", ui::cls("error"), data.error().value_or("")),
            el("button", ui::cls("next"), ui::on_click([=] { n.set(n.peek() + 1); })),
            el("button", ui::cls("again"), ui::on_click([=] { data.restart(); })));
}

struct Async : ::testing::Test {
  Pending pending;
  ui::testing::Renderer r;
  void SetUp() override { r.set_global(PENDING, &pending); }
  // Settling after the callback lets the resumed task's result render before the next expectation.
  // `at` throws if request i has not been made yet.
  void answer(std::size_t i, std::string reply) {
    pending.waiting.at(i)(std::move(reply));
    r.settle();
  }
};

TEST_F(Async, ALoadGoesThroughLoadingReadyAndFailedKeepingTheLastValueWhileReloading) {
  r.mount(ui::component(Loader));
  EXPECT_EQ(r.text("p"), "loading|-");
  answer(0, "one");
  EXPECT_EQ(r.text("p"), "ready|one");

  r.click("button.next");
  EXPECT_EQ(r.text("p"), "loading|one") << "a reload keeps what was shown";
  answer(1, "!503 Service Unavailable");
  EXPECT_EQ(r.text("p"), "failed:503 Service Unavailable|-") << "a failure shows no stale data";
  EXPECT_EQ(r.text("span.error"), "503 Service Unavailable");

  r.click("button.again");
  // Restarting clears both the error and the kept value, so the text falls back to "loading|-".
  EXPECT_EQ(r.text("p"), "loading|-");
  EXPECT_EQ(r.text("span.error"), "");
  answer(2, "two");
  EXPECT_EQ(r.text("p"), "ready|two");
}

TEST_F(Async, AnAbandonedRunAppliesNeitherItsValueNorItsFailure) {
  r.mount(ui::component(Loader));
  r.click("button.next");
  // Run 1 is answered first. The late failure of run 0 then arrives after that run was replaced by
  // the click, and it must leave "ready|two" alone.
  answer(1, "two");
  answer(0, "!stale failure");
  EXPECT_EQ(r.text("p"), "ready|two");
}

ui::Task<std::optional<std::string>> write(std::string what) {
  std::string reply = co_await ask(what);
  // nullopt means success. Any other reply becomes the action's error text, which a new run
  // clears.
  if (reply == "ok") co_return std::nullopt;
  co_return "Failed: " + reply;
}

Node Saver() {
  auto save = ui::use_action<std::string>();
  // The tracked read of `busy` re-renders the button label when the action starts and when it
  // ends.
  bool busy = save.busy.get();
  return el(
      "div",
      // Not disabled while busy, so the test can press it twice.
      el("button", ui::on_click([save] { save.run(write("save")); }), busy ? "Saving..." : "Save"),
      el("p", save.error.get().value_or("")));
}

TEST_F(Async, AnActionIsBusyWhileItRunsKeepsItsErrorAndRunsOnceAtATime) {
  r.mount(ui::component(Saver));
  r.click("button");
  EXPECT_EQ(r.text("button"), "Saving...");
  r.click("button");
  EXPECT_EQ(pending.asked.size(), 1u) << "a second click while busy sends nothing";
  answer(0, "409 Conflict");
  EXPECT_EQ(r.text("button"), "Save");
  EXPECT_EQ(r.text("p"), "Failed: 409 Conflict");

  r.click("button");
  EXPECT_EQ(r.text("p"), "") << "a new attempt clears the old error";
  answer(1, "ok");
  EXPECT_EQ(r.text("p"), "");
  EXPECT_EQ(r.text("button"), "Save");
}

// A child asks the long-lived parent's scope to do a write and reload; the child is gone before
// the answer comes, and the follow-up still happens.
struct ChildProps {
  // The defaulted == compares scope and signal handles, so a re-render with the same handles
  // counts as unchanged props.
  ui::Scope scope;
  ui::Signal<int> reloads;
  ui::Signal<bool> shown;
  friend bool operator==(const ChildProps&, const ChildProps&) = default;
};

ui::Task<void> rename_then_reload(ui::Signal<int> reloads) {
  co_await ask("rename");
  reloads.set(reloads.peek() + 1);
}

Node Child(const ChildProps& p) {
  return el("button", ui::cls("rename"), ui::on_click([p] {
              // The task goes on the parent's scope before `shown` is cleared. Clearing `shown`
              // removes this child while the task is still waiting on its answer.
              p.scope.spawn(rename_then_reload(p.reloads));
              p.shown.set(false);
            }));
}

Node Parent() {
  auto scope = ui::use_scope();
  auto reloads = ui::use_signal(0);
  auto shown = ui::use_signal(true);
  return el("div", el("p", std::to_string(reloads.get())),
            shown.get() ? ui::component(Child, ChildProps{scope, reloads, shown}) : ui::none());
}

TEST_F(Async, AWriteOnALongerLivedScopeFinishesAfterTheAskingComponentIsGone) {
  r.mount(ui::component(Parent));
  r.click("button.rename");
  EXPECT_TRUE(r.find_all("button.rename").empty());
  answer(0, "done");
  // "1" appears only because the task resumed after its asking component was removed and
  // incremented `reloads`.
  EXPECT_EQ(r.text("p"), "1");
}

}  // namespace
