#pragma once
// Headless test renderer: a runtime whose host is an in-memory document fed with the real edit
// batches, with a virtual clock. Component tests mount a tree, act on it by CSS selector and read
// the result:
//
//   ui::testing::Renderer r;
//   r.mount(ui::component(Counter, {.start = 1}));
//   r.click("button.inc");
//   EXPECT_EQ(r.text("span.count"), "2");
//   r.input("input.search", "egg");
//   r.advance(333ms);                       // timers on the virtual clock
//
// Every action settles afterwards (runs all ready work, including work posted from other
// threads that has arrived). A query that matches nothing fails the test at the caller's line
// and prints the document around it.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "ui/runtime.hpp"
#include "ui/testing/dom.hpp"

namespace ui::testing {

using Where = std::source_location;

class TestHost final : public Host {
 public:
  void deliver(std::string batch) override;
  void post(std::function<void()> work) override;
  TimePoint now() const override { return now_; }
  void wake_at(std::optional<TimePoint> when) override { wake_ = when; }
  void open_external(const std::string& url) override { opened.push_back(url); }

  // Runs everything posted so far, and what that posts; false when there was nothing.
  bool run_posted();
  // Blocks (real time) until something is posted or `timeout` passes.
  bool wait_for_post(std::chrono::milliseconds timeout);

  Dom dom;
  std::vector<std::string> batches;
  std::vector<std::string> opened;
  TimePoint now_{};
  std::optional<TimePoint> wake_;

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> queue_;
};

class Renderer;

// A node of the test document, found by a query. Cheap to copy; reads the live document.
class Element {
 public:
  Element() = default;
  Element(Renderer* r, std::uint32_t id) : r_(r), id_(id) {}

  explicit operator bool() const;
  std::uint32_t id() const { return id_; }
  std::string tag() const;
  std::string text() const;
  std::string html() const;
  std::optional<std::string> attr(std::string_view name) const;
  std::string value() const;
  bool checked() const;
  bool has_class(std::string_view cls) const;
  bool listens(std::string_view event) const;

  Element find(std::string_view selector, Where where = Where::current()) const;
  std::vector<Element> find_all(std::string_view selector) const;

  void click(Where where = Where::current()) const;
  void input(std::string_view value, Where where = Where::current()) const;
  void change(std::string_view value, Where where = Where::current()) const;
  void check(bool on, Where where = Where::current()) const;
  void submit(Where where = Where::current()) const;
  // A keydown on the element with `key` ("Escape", "Enter"), bubbling as in the page.
  void key_down(std::string_view key, Where where = Where::current()) const;

 private:
  Renderer* r_ = nullptr;
  std::uint32_t id_ = 0;
};

class Renderer {
 public:
  Renderer();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  Runtime& runtime() { return *runtime_; }
  TestHost& host() { return host_; }
  const Dom& dom() const { return host_.dom; }

  // Before mount: give a global this test's own value (a fake service client, a signed-in user).
  template <class T>
  void set_global(const Global<T>& g, T value) {
    runtime_->set_global(g, std::move(value));
  }
  // The runtime's value of a global (made on first use).
  template <class T>
  T& global(const Global<T>& g) {
    Runtime::Enter enter(*runtime_);
    return g();
  }

  void mount(Node root, std::string path = "/");
  // Run code inside the runtime (set a signal, call a handler), then settle.
  template <class F>
  void run(F&& f) {
    runtime_->run(std::forward<F>(f));
    settle();
  }

  // ---- queries (document order; the first match where one is expected) ----
  Element find(std::string_view selector, Where where = Where::current());
  // The first element matching `selector` whose trimmed text is `text`.
  Element find_text(std::string_view selector, std::string_view text,
                    Where where = Where::current());
  std::vector<Element> find_all(std::string_view selector, Where where = Where::current());
  bool exists(std::string_view selector, Where where = Where::current());
  std::size_t count(std::string_view selector, Where where = Where::current());

  std::string text(std::string_view selector = {}, Where where = Where::current());
  std::optional<std::string> attr(std::string_view selector, std::string_view name,
                                  Where where = Where::current());
  std::string value(std::string_view selector, Where where = Where::current());
  bool checked(std::string_view selector, Where where = Where::current());
  // HTML of the first match, or of the whole body.
  std::string html(std::string_view selector = {}, Where where = Where::current());
  std::string head_html() const;

  // ---- actions (each settles afterwards) ----
  void click(std::string_view selector, Where where = Where::current());
  void click_text(std::string_view selector, std::string_view text, Where where = Where::current());
  void input(std::string_view selector, std::string_view value, Where where = Where::current());
  void change(std::string_view selector, std::string_view value, Where where = Where::current());
  void check(std::string_view selector, bool on, Where where = Where::current());
  void submit(std::string_view selector, Where where = Where::current());
  void key_down(std::string_view selector, std::string_view key, Where where = Where::current());
  // A key pressed in the element (keydown with that key). Enter in a form's input then submits
  // the form as a browser does: through its first submit button, or directly when the form has
  // no submit button and only that one field.
  void press(std::string_view selector, std::string_view key, Where where = Where::current());
  // The browser moved in its history (back/forward) to `path`.
  void history_to(std::string path);

  // ---- time and work ----
  void settle();
  void advance(Duration d);
  // Settles, waiting up to `timeout` (real time) for work from other threads, until `done()`.
  bool settle_until(const std::function<bool()>& done,
                    std::chrono::milliseconds timeout = std::chrono::seconds(5));
  Duration elapsed() const { return host_.now_ - TimePoint{}; }

  std::string path() const { return runtime_->path(); }
  const std::vector<std::string>& opened() const { return host_.opened; }
  const std::vector<std::string>& batches() const { return host_.batches; }
  // The body, indented, for failure messages.
  std::string describe() const;

  // used by Element
  void act_click(std::uint32_t id, Where where);
  void act_input(std::uint32_t id, std::string_view value, Where where);
  void act_change(std::uint32_t id, std::string_view value, Where where);
  void act_check(std::uint32_t id, bool on, Where where);
  void act_submit(std::uint32_t id, Where where);
  void act_key_down(std::uint32_t id, std::string_view key, Where where);
  void act_press(std::uint32_t id, std::string_view key, Where where);
  std::vector<std::uint32_t> query(std::string_view selector, std::uint32_t scope, Where where);
  void fail(Where where, const std::string& message) const;

 private:
  bool fire(std::uint32_t target, const std::string& type, std::string_view key = {});
  std::uint32_t one(std::string_view selector, Where where);

  TestHost host_;
  std::unique_ptr<Runtime> runtime_;
};

}  // namespace ui::testing
