// The host core both hosts share: mounting on the page's first `ready`, a failure inside the
// application ending that instance only (with the page told why), and asset-or-page.

#include "ui/host_core.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/node.hpp"
#include "ui/page.hpp"

namespace {

using ui::el;
using ui::Node;

// A host that keeps what reaches the page and runs posted work when asked.
class RecordingHost final : public ui::Host {
 public:
  void deliver(std::string batch) override { delivered.push_back(std::move(batch)); }
  void post(std::function<void()> work) override { posted.push_back(std::move(work)); }
  // Returns only what the test writes into `now_`. wake_at does nothing, so timers run only when
  // the test calls run_timers.
  ui::TimePoint now() const override { return now_; }
  void wake_at(std::optional<ui::TimePoint>) override {}
  void open_external(const std::string&) override {}

  std::vector<std::string> delivered;
  std::deque<std::function<void()>> posted;
  ui::TimePoint now_{};
};

// Never provided as context, so use_context<Missing> fails a runtime check.
struct Missing {};

// Sets `ticks` before throwing, after a 5 ms sleep that runs only when the host's clock has passed
// it.
ui::Task<void> fail_after(ui::Signal<int> ticks) {
  co_await ui::sleep(std::chrono::milliseconds(5));
  ticks.set(1);
  throw std::runtime_error("task failed");
}

Node Troubled() {
  auto clicks = ui::use_signal(0);
  auto ticks = ui::use_signal(0);
  // The span shows "clicks/ticks", so "0/0" marks the first render. The buttons are, in order: 0
  // counts, 1 throws, 2 asks for missing context, 3 spawns the failing task.
  return el("div", el("span", std::to_string(clicks.get()) + "/" + std::to_string(ticks.get())),
            el("button", ui::on_click([=] { clicks.set(clicks.peek() + 1); }), "ok"),
            el("button", ui::on_click([] { throw std::runtime_error("handler failed"); }), "t"),
            el("button", ui::on_click([] { ui::use_context<Missing>(); }), "c"),
            el("button", ui::on_click([=] { ui::spawn(fail_after(ticks)); }), "s"));
}

// The node id of the n-th button in the first batch (create edits, in order).
std::uint32_t button(const std::string& batch, int n) {
  // Finds the (n+1)-th `,"button"]`, searches back to the create edit `["e",` before it, and
  // parses the id that follows those 5 characters. For example, `["e",7,"button"]` with n=0 gives
  // 7. Starting the search at at+1 does not skip a match, because a batch begins with '['.
  std::size_t at = 0;
  for (int i = 0; i <= n; ++i) at = batch.find(",\"button\"]", at + 1);
  auto open = batch.rfind("[\"e\",", at);
  return static_cast<std::uint32_t>(std::stoul(batch.substr(open + 5)));
}

std::string click(std::uint32_t node) {
  return R"({"type":"event","node":)" + std::to_string(node) +
         R"(,"event":"click","value":"","checked":false})";
}

struct Fixture {
  RecordingHost host;
  std::vector<std::string> mounted_at;
  // Records each path it is asked to mount, so a test can tell a fresh instance from a resend.
  ui::HostCore core{host, [this](ui::Runtime& rt, std::string_view path) {
                      mounted_at.emplace_back(path);
                      rt.mount(ui::component(&Troubled), std::string(path));
                    }};
};

TEST(HostCore, MountsOnTheFirstReadyAtItsPath) {
  Fixture f;
  // A success result, although before `ready` the event is dropped and nothing is mounted.
  EXPECT_TRUE(f.core.receive(click(3)));  // before ready: dropped, nothing mounted
  EXPECT_FALSE(f.core.mounted());
  ASSERT_TRUE(f.core.receive(R"({"type":"ready","path":"/deep/link"})"));
  EXPECT_EQ(f.mounted_at, std::vector<std::string>{"/deep/link"});
  ASSERT_EQ(f.host.delivered.size(), 1u);
  EXPECT_NE(f.host.delivered[0].find("\"0/0\""), std::string::npos);
  ASSERT_TRUE(f.core.receive(click(button(f.host.delivered[0], 0))));
  // Clicking button 0 increments clicks, so the next batch carries "1/0".
  EXPECT_NE(f.host.delivered.back().find("\"1/0\""), std::string::npos);
  // A later ready (the page reloaded) resends the document of the same instance.
  ASSERT_TRUE(f.core.receive(R"({"type":"ready","path":"/deep/link"})"));
  EXPECT_EQ(f.mounted_at.size(), 1u);
  // A resent document starts with a "z" edit and does not mount again.
  EXPECT_EQ(f.host.delivered.back().substr(0, 6), R"([["z"])");
}

TEST(HostCore, AFailureEndsTheInstanceTellsThePageAndAReloadStartsAfresh) {
  struct Case {
    const char* what;
    int button;  // -1: a malformed message instead of a click
    const char* reason;
  };
  for (const Case& c : {Case{"exception from a handler", 1, "handler failed"},
                        Case{"failed runtime check", 2, "check failed: use_context"},
                        Case{"malformed message", -1, "does not parse"}}) {
    SCOPED_TRACE(c.what);
    Fixture f;
    ASSERT_TRUE(f.core.receive(R"({"type":"ready","path":"/"})"));
    auto first = f.host.delivered[0];
    // A negative button number sends text that is not JSON, which exercises the parse failure.
    auto outcome =
        f.core.receive(c.button < 0 ? std::string("{not json") : click(button(first, c.button)));
    ASSERT_FALSE(outcome);
    EXPECT_NE(outcome.error().find(c.reason), std::string::npos) << outcome.error();
    EXPECT_FALSE(f.core.mounted());
    // The page is told of the failure as a JSON object whose "failed" field carries the reason.
    EXPECT_EQ(f.host.delivered.back().substr(0, 11), R"({"failed":")");
    EXPECT_NE(f.host.delivered.back().find(c.reason), std::string::npos);
    // What the dead page still sends is dropped; its reload mounts a fresh instance.
    EXPECT_TRUE(f.core.receive(click(button(first, 0))));
    ASSERT_TRUE(f.core.receive(R"({"type":"ready","path":"/again"})"));
    EXPECT_EQ(f.mounted_at, (std::vector<std::string>{"/", "/again"}));
    EXPECT_NE(f.host.delivered.back().find("\"0/0\""), std::string::npos);
  }
}

TEST(HostCore, AnExceptionFromATaskEndsTheInstanceThroughTheTimer) {
  Fixture f;
  ASSERT_TRUE(f.core.receive(R"({"type":"ready","path":"/"})"));
  ASSERT_TRUE(f.core.receive(click(button(f.host.delivered[0], 3))));
  // 10 ms is past the task's 5 ms sleep, so run_timers resumes it and the exception surfaces
  // there.
  f.host.now_ += std::chrono::milliseconds(10);
  auto outcome = f.core.run_timers();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "task failed");
  EXPECT_FALSE(f.core.mounted());
  EXPECT_TRUE(f.core.run_timers()) << "nothing left to run";
}

TEST(HostCore, TheAssetsTheScriptsOrThePage) {
  // A path that is not a known script or asset serves the page with status 200. "/ui/page.js"
  // serves the embedded script, "/ui/host.js" serves the shim argument, and an unknown asset under
  // /assets gets 404.
  auto page = ui::serve_path("/client/4", "<page>", "shim();");
  EXPECT_EQ(page.status, 200);
  EXPECT_TRUE(page.page);
  EXPECT_EQ(page.body, "<page>");
  EXPECT_EQ(page.content_type, "text/html; charset=utf-8");
  EXPECT_TRUE(ui::serve_path("/", "<page>", "shim();").page);
  auto script = ui::serve_path("/ui/page.js", "<page>", "shim();");
  EXPECT_EQ(script.body, ui::page_script());
  EXPECT_EQ(script.content_type, "text/javascript; charset=utf-8");
  EXPECT_EQ(ui::serve_path("/ui/host.js", "<page>", "shim();").body, "shim();");
  auto missing = ui::serve_path("/assets/nothing-here.css", "<page>", "shim();");
  EXPECT_EQ(missing.status, 404);
  EXPECT_FALSE(missing.page);
}

}  // namespace
