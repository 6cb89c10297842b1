// Signals, memos, effects, props comparison, keys, context, globals and ownership, observed
// through rendered output and render counts.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ui/runtime.hpp"
#include "ui/testing/renderer.hpp"

namespace {

using ui::el;
using ui::Node;

// Render counts keyed by component label. They live across tests, so each test that counts clears
// them first.
std::map<std::string, int> renders;
std::vector<std::string> log_lines;

struct Shared {
  ui::Signal<int> a;
  ui::Signal<int> b;
};
// The factory runs once per runtime, which is why two Renderers see separate `a` and `b`.
const ui::Global<Shared> STATE([] { return Shared{ui::create_signal(0), ui::create_signal(0)}; });

// Reads `a` tracked and `b` untracked; a memo of a's parity feeds a second component.
Node Reader() {
  ++renders["reader"];
  auto s = STATE();
  // `b` is read without subscribing, so setting it alone causes no re-render. Its new value shows
  // only when `a` changes: "2/5".
  int b = ui::untrack([&] { return s.b.get(); });
  return el("p", ui::cls("reader"), std::to_string(s.a.get()) + "/" + std::to_string(b));
}

Node ParityView() {
  ++renders["parity"];
  auto s = STATE();
  // ParityView depends only on this boolean. When `a` goes from 0 to 2 the memo stays true, so
  // ParityView does not re-render.
  auto even = ui::use_memo([s] { return s.a.get() % 2 == 0; });
  return el("p", ui::cls("parity"), even.get() ? "even" : "odd");
}

Node Readers() {
  return el("div", ui::component(Reader), ui::component(ParityView));
}

TEST(Reactive, ComponentsRerenderOnlyForWhatTheyRead) {
  renders.clear();
  ui::testing::Renderer r;
  r.mount(ui::component(Readers));
  auto s = r.global(STATE);
  EXPECT_EQ(r.text(".reader"), "0/0");
  EXPECT_EQ(renders["reader"], 1);

  r.run([&] { s.b.set(5); });  // read without subscribing: nothing re-renders
  EXPECT_EQ(renders["reader"], 1);
  EXPECT_EQ(r.text(".reader"), "0/0");

  r.run([&] { s.a.set(2); });  // parity memo unchanged: only the direct reader re-renders
  EXPECT_EQ(r.text(".reader"), "2/5");
  EXPECT_EQ(renders["reader"], 2);
  EXPECT_EQ(renders["parity"], 1);

  r.run([&] { s.a.set(3); });
  EXPECT_EQ(r.text(".parity"), "odd");
  EXPECT_EQ(renders["parity"], 2);

  r.run([&] {  // several writes in one update: one render
    s.a.set(4);
    s.a.set(6);
  });
  // Reader renders 4 times: at mount, for a=2, for a=3, and once for 4 and 6 together. There are 4
  // batches because setting `b` alone sent none.
  EXPECT_EQ(renders["reader"], 4);
  EXPECT_EQ(r.batches().size(), 4u) << "one batch per settled update";
}

Node EffectUser() {
  auto s = STATE();
  auto count = ui::use_signal(0);
  ui::use_effect([s, count] {
    log_lines.push_back("effect a=" + std::to_string(s.a.get()));
    count.set(count.peek() + 1);  // writing what it does not read does not loop
  });
  log_lines.push_back("render " + std::to_string(count.get()));
  return el("span", std::to_string(count.get()));
}

TEST(Reactive, EffectsRunAfterTheRenderInWhichWhatTheyReadChanged) {
  log_lines.clear();
  ui::testing::Renderer r;
  r.mount(ui::component(EffectUser));
  auto s = r.global(STATE);
  // After the first render the effect runs and bumps count, which causes one more render. The
  // effect does not run again, because it does not read count.
  EXPECT_EQ(log_lines, (std::vector<std::string>{"render 0", "effect a=0", "render 1"}));
  EXPECT_EQ(r.text(), "1");
  log_lines.clear();
  r.run([&] { s.b.set(1); });
  EXPECT_TRUE(log_lines.empty());
  r.run([&] { s.a.set(7); });
  // Setting a to 7 runs the effect, which takes count from 1 to 2, and the component renders once
  // with "render 2".
  EXPECT_EQ(log_lines, (std::vector<std::string>{"effect a=7", "render 2"}));
}

// ---- props, handlers, keys ----

struct ChildProps {
  std::string label;
  // Part of the defaulted ==. The tests show the same stored Callback compares equal across
  // renders, while a newly made one compares unequal.
  ui::Callback<void()> on_press;
  bool operator==(const ChildProps&) const = default;
};

Node Child(const ChildProps& p) {
  ++renders["child:" + p.label];
  auto clicks = ui::use_signal(0);  // state that a re-created child loses
  return el("button", ui::cls("child"), ui::on_click([=] {
              clicks.set(clicks.peek() + 1);
              if (p.on_press) p.on_press();
            }),
            p.label + ":" + std::to_string(clicks.get()));
}

struct ParentProps {
  bool fresh_handler = false;
  bool operator==(const ParentProps&) const = default;
};

Node Parent(const ParentProps& p) {
  auto tick = ui::use_signal(0);
  auto label = ui::use_signal(std::string("a"));
  auto keyed = ui::use_signal(std::string("k1"));
  // The hook's value is kept across renders, so `stable` is the same Callback object each time.
  auto& stable = ui::use_hook([] { return ui::Callback<void()>([] {}); });
  // With fresh_handler set, each render builds a new Callback, so the first child's props differ
  // on every tick.
  ui::Callback<void()> handler = p.fresh_handler ? ui::Callback<void()>([] {}) : stable;
  return el("div", el("span", ui::cls("tick"), std::to_string(tick.get())),
            el("button", ui::cls("tick-btn"), ui::on_click([=] { tick.set(tick.peek() + 1); })),
            el("button", ui::cls("label-btn"), ui::on_click([=] { label.set("b"); })),
            el("button", ui::cls("key-btn"), ui::on_click([=] { keyed.set("k2"); })),
            ui::component(Child, ChildProps{label.get(), handler}),
            ui::component(Child, ChildProps{"keyed", stable}).with_key(keyed.get()));
}

TEST(Reactive, ChildrenRerenderWhenPropsDifferAndKeysRecreateThem) {
  renders.clear();
  ui::testing::Renderer r;
  r.mount(ui::component(Parent, ParentProps{}));
  EXPECT_EQ(renders["child:a"], 1);

  r.click(".tick-btn");  // same props (the handler is the same Callback): child untouched
  EXPECT_EQ(r.text(".tick"), "1");
  EXPECT_EQ(renders["child:a"], 1);

  r.click("button.child");  // the child's own state
  EXPECT_EQ(r.find_all("button.child")[0].text(), "a:1");

  r.click(".label-btn");  // different props: re-rendered, state kept (same position and type)
  EXPECT_EQ(r.find_all("button.child")[0].text(), "b:1");

  r.find_all("button.child")[1].click();
  EXPECT_EQ(r.find_all("button.child")[1].text(), "keyed:1");
  r.click(".key-btn");  // a new key: created afresh, its state dropped
  EXPECT_EQ(r.find_all("button.child")[1].text(), "keyed:0");
  EXPECT_NE(r.batches().back().find("[\"r\","), std::string::npos) << r.batches().back();
  // Three renders: the first, the re-render for its own click, and the new instance created by the
  // key change.
  EXPECT_EQ(renders["child:keyed"], 3);  // first render, its own click, the new instance
}

TEST(Reactive, AHandlerMadeAfreshEachRenderCountsAsChangedProps) {
  renders.clear();
  ui::testing::Renderer r;
  r.mount(ui::component(Parent, ParentProps{.fresh_handler = true}));
  r.click(".tick-btn");
  r.click(".tick-btn");
  // Mount plus two ticks. The keyed child receives `stable`, so its props never change and it
  // stays at 1.
  EXPECT_EQ(renders["child:a"], 3);
  EXPECT_EQ(renders["child:keyed"], 1);
}

// ---- context ----

struct Theme {
  std::string name;
  ui::Signal<int> hits;
};

Node Leaf() {
  auto theme = ui::use_context<Theme>();
  // Nothing provides a double, so this is empty and the label stays "dark" with no suffix.
  auto missing = ui::try_use_context<double>();
  return el("button", ui::cls("leaf"), ui::on_click([=] { theme.hits.set(theme.hits.peek() + 1); }),
            theme.name + (missing ? " with double" : ""));
}

Node Middle() {
  return el("section", ui::component(Leaf));
}

Node Provider() {
  auto hits = ui::use_signal(0);
  // Provided during Provider's render. Middle passes nothing on, yet Leaf still finds the context.
  ui::provide_context(Theme{"dark", hits});
  return el("div", el("span", ui::cls("hits"), std::to_string(hits.get())), ui::component(Middle));
}

TEST(Reactive, ContextReachesEveryDescendant) {
  ui::testing::Renderer r;
  r.mount(ui::component(Provider));
  EXPECT_EQ(r.text(".leaf"), "dark");
  r.click(".leaf");
  r.click(".leaf");
  EXPECT_EQ(r.text(".hits"), "2");
}

// ---- ownership ----

struct ToggleProps {
  std::string name;
  bool operator==(const ToggleProps&) const = default;
};

Node Owned(const ToggleProps& p) {
  // The cleanup captures its own copy of the name, which it logs at unmount.
  ui::use_cleanup([name = p.name] { log_lines.push_back("cleanup " + name); });
  return p.name == "outer" ? el("div", ui::component(Owned, ToggleProps{"inner"}))
                           : el("span", p.name);
}

Node Toggle() {
  auto shown = ui::use_signal(true);
  return el("div", el("button", ui::cls("hide"), ui::on_click([=] { shown.set(false); })),
            shown.get() ? ui::component(Owned, ToggleProps{"outer"}) : ui::none());
}

TEST(Reactive, UnmountRunsCleanupsChildrenFirst) {
  log_lines.clear();
  ui::testing::Renderer r;
  r.mount(ui::component(Toggle));
  EXPECT_TRUE(r.exists("span"));
  r.click(".hide");
  EXPECT_FALSE(r.exists("span"));
  // The inner component's cleanup runs before its owner's.
  EXPECT_EQ(log_lines, (std::vector<std::string>{"cleanup inner", "cleanup outer"}));
}

// Holds a handle past its component's life: Leaker writes it at every render, and the test uses it
// after Leaker is removed.
ui::Signal<int> leaked;

Node Leaker() {
  leaked = ui::use_signal(1);
  return el("p", "x");
}

Node LeakParent() {
  auto shown = ui::use_signal(true);
  return el("div", el("button", ui::on_click([=] { shown.set(false); })),
            shown.get() ? ui::component(Leaker) : ui::none());
}

// A failed check throws ui::CheckFailure out of the call that entered the runtime (the host
// core ends the page's instance there); `what` names the mistake.
template <class F>
void expect_check_failure(F&& f, const std::string& expected) {
  // A ui::CheckFailure with the expected text passes. A normal return is recorded as a failure,
  // and any other exception type propagates.
  try {
    f();
    ADD_FAILURE() << "no check failed; expected: " << expected;
  } catch (const ui::CheckFailure& e) {
    EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
  }
}

TEST(ReactiveChecks, AHandleThatOutlivesItsOwnerFailsACheck) {
  ui::testing::Renderer r;
  r.mount(ui::component(LeakParent));
  r.click("button");
  expect_check_failure([&] { r.run([] { leaked.set(2); }); },
                       "signal handle was used after the component that owned it was unmounted");
}

TEST(ReactiveChecks, HooksMustKeepTheirOrder) {
  // Static, so the capture-less static member function can read it. It is flipped only after
  // mount, so the re-render triggered by the click takes the other hook.
  static bool flip = false;
  struct Local {
    static Node Flaky() {
      auto s = ui::use_signal(0);
      if (flip) {
        ui::use_memo([] { return 1; });
      } else {
        ui::use_signal(1);
      }
      return el("button", ui::on_click([=] { s.set(s.peek() + 1); }), std::to_string(s.get()));
    }
  };
  flip = false;
  ui::testing::Renderer r;
  r.mount(ui::component(&Local::Flaky));
  flip = true;
  expect_check_failure([&] { r.click("button"); }, "different order");
  r.runtime().abandon();
}

// Two effects that each set what the other reads never settle; the runtime stops the update
// instead of spinning for ever.
TEST(ReactiveChecks, UpdatesThatDoNotSettleFailACheck) {
  struct Local {
    static Node PingPong() {
      auto ping = ui::use_signal(0);
      auto pong = ui::use_signal(0);
      auto armed = ui::use_signal(false);
      ui::use_effect([=] {
        // `armed` starts false, so the mount settles: only the second effect writes, once. After
        // the click, each effect writes the signal the other one reads.
        if (armed.get()) pong.set(ping.get() + 1);
      });
      ui::use_effect([=] { ping.set(pong.get() + 1); });
      return el("button", ui::on_click([=] { armed.set(true); }), "start");
    }
  };
  ui::testing::Renderer r;
  r.mount(ui::component(&Local::PingPong));
  expect_check_failure([&] { r.click("button"); }, "updates do not settle");
  r.runtime().abandon();
}

// ---- the graph: memo chains, the diamond, dynamic dependencies ----

TEST(ReactiveGraph, AMemoChainRecomputesOnlyAsFarAsValuesChange) {
  // Static, so the local struct's static function can record into it without a capture.
  static std::vector<std::string> runs;
  runs.clear();
  struct Local {
    static Node Chain() {
      auto n = ui::use_signal(1);
      auto doubled = ui::use_memo([n] {
        runs.push_back("doubled");
        return n.get() * 2;
      });
      auto sign = ui::use_memo([doubled] {
        runs.push_back("sign");
        return doubled.get() > 0 ? std::string("+") : std::string("-");
      });
      auto label = ui::use_memo([sign] {
        runs.push_back("label");
        return "[" + sign.get() + "]";
      });
      ++renders["chain"];
      return el("div", el("span", ui::cls("label"), label.get()),
                el("button", ui::cls("up"), ui::on_click([n] { n.set(n.peek() + 1); })),
                el("button", ui::cls("neg"), ui::on_click([n] { n.set(-5); })));
    }
  };
  renders.clear();
  ui::testing::Renderer r;
  r.mount(ui::component(&Local::Chain));
  EXPECT_EQ(runs, (std::vector<std::string>{"doubled", "sign", "label"}));
  runs.clear();
  // 1 -> 2: doubled changes, sign does not: label is not recomputed and nothing re-renders.
  r.click(".up");
  EXPECT_EQ(runs, (std::vector<std::string>{"doubled", "sign"}));
  EXPECT_EQ(renders["chain"], 1);
  EXPECT_EQ(r.text(".label"), "[+]");
  runs.clear();
  // n=-5 makes doubled -10, sign "-" and label "[-]".
  r.click(".neg");  // the whole chain changes, once each, and the reader renders once
  EXPECT_EQ(runs, (std::vector<std::string>{"doubled", "sign", "label"}));
  EXPECT_EQ(renders["chain"], 2);
  EXPECT_EQ(r.text(".label"), "[-]");
}

TEST(ReactiveGraph, TheDiamondRunsItsJoinOnceWithBothSidesFresh) {
  static std::vector<std::string> seen;
  seen.clear();
  struct Local {
    static Node Diamond() {
      auto top = ui::use_signal(1);
      auto left = ui::use_memo([top] { return top.get() + 1; });
      auto right = ui::use_memo([top] { return top.get() * 10; });
      auto join = ui::use_memo([left, right] {
        auto text = std::to_string(left.get()) + "/" + std::to_string(right.get());
        seen.push_back(text);
        return text;
      });
      ui::use_effect([join] { seen.push_back("effect " + join.get()); });
      return el("div", el("span", ui::cls("join"), join.get()),
                el("button", ui::on_click([top] { top.set(top.peek() + 1); })));
    }
  };
  ui::testing::Renderer r;
  r.mount(ui::component(&Local::Diamond));
  seen.clear();
  r.click("button");
  // Never a glitch such as "3/10" (one side new, the other old), and one run of each.
  EXPECT_EQ(seen, (std::vector<std::string>{"3/20", "effect 3/20"}));
  EXPECT_EQ(r.text(".join"), "3/20");
}

TEST(ReactiveGraph, DependenciesFollowWhatTheLastRunRead) {
  static int runs = 0;
  runs = 0;
  struct Local {
    static Node Switch() {
      auto use_a = ui::use_signal(true);
      auto a = ui::use_signal(std::string("a0"));
      auto b = ui::use_signal(std::string("b0"));
      auto shown = ui::use_memo([=] {
        ++runs;
        return use_a.get() ? a.get() : b.get();
      });
      return el("div", el("span", ui::cls("shown"), shown.get()),
                el("button", ui::cls("flip"), ui::on_click([=] { use_a.set(!use_a.peek()); })),
                el("button", ui::cls("set-a"), ui::on_click([=] { a.set(a.peek() + "'"); })),
                el("button", ui::cls("set-b"), ui::on_click([=] { b.set(b.peek() + "'"); })));
    }
  };
  ui::testing::Renderer r;
  r.mount(ui::component(&Local::Switch));
  // At mount the memo read only use_a and a, so changing b triggers no recompute.
  r.click(".set-b");  // not read yet: no recompute
  EXPECT_EQ(runs, 1);
  r.click(".flip");
  EXPECT_EQ(r.text(".shown"), "b0'");
  EXPECT_EQ(runs, 2);
  r.click(".set-a");  // no longer read: no recompute
  EXPECT_EQ(runs, 2);
  r.click(".set-b");
  EXPECT_EQ(r.text(".shown"), "b0''");
  EXPECT_EQ(runs, 3);
  // `a` changed while it was not a dependency, yet the flip back reads its current value "a0'".
  r.click(".flip");
  EXPECT_EQ(r.text(".shown"), "a0'");
}

TEST(Reactive, GlobalsBelongToOneRuntime) {
  ui::testing::Renderer first;
  ui::testing::Renderer second;
  first.mount(ui::component(Readers));
  second.mount(ui::component(Readers));
  auto s1 = first.global(STATE);
  first.run([&] { s1.a.set(9); });
  EXPECT_EQ(first.text(".reader"), "9/0");
  // Only the first renderer's STATE changed; the second still renders its own zeros.
  EXPECT_EQ(second.text(".reader"), "0/0");
}

}  // namespace
