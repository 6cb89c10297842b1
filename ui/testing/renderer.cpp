/*
 * Connects a Runtime to an in-memory Dom so component tests can drive it. TestHost applies and
 * records each edit batch the runtime delivers, and keeps a locked queue of posted work. Element
 * is a renderer pointer plus a node id that reads the live Dom on every call. Renderer resolves
 * selectors through Selector, imitates user actions by sending event messages for listeners on the
 * target and its ancestors, then settles posted work and timers on a virtual clock. Failures are
 * non-fatal gtest failures at the caller's line, followed by a dump of the document.
 */
#include "ui/testing/renderer.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ui/testing/selector.hpp"

namespace ui::testing {

// ---- host ----

void TestHost::deliver(std::string batch) {
  // A batch that fails to apply is still recorded, and the test carries on with the document as
  // far as the batch got.
  auto applied = dom.apply(batch);
  if (!applied) {
    ADD_FAILURE() << "the runtime sent a batch the page cannot apply: " << applied.error()
                  << "\nbatch: " << batch;
  }
  batches.push_back(std::move(batch));
}

void TestHost::post(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }
  // Notifies after the lock is released, which wakes any wait_for_post caller.
  posted_.notify_all();
}

// Takes one item at a time and drops the lock before running it, so work may post more work
// without deadlocking on the non-recursive mutex. Work posted meanwhile runs in this same call.
bool TestHost::run_posted() {
  bool any = false;
  while (true) {
    std::function<void()> work;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) return any;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    any = true;
    work();
  }
}

bool TestHost::wait_for_post(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // The predicate returns at once if work is already queued and absorbs spurious wakeups; false
  // means the timeout passed with nothing queued.
  return posted_.wait_for(lock, timeout, [&] { return !queue_.empty(); });
}

// ---- element ----

Element::operator bool() const {
  // An element turns false once its node is removed, or if it was default-constructed.
  return r_ && r_->dom().find(id_);
}

std::string Element::tag() const {
  auto* n = r_ ? r_->dom().find(id_) : nullptr;
  return n ? n->tag : std::string();
}
std::string Element::text() const {
  return r_ ? r_->dom().text(id_) : std::string();
}
std::string Element::html() const {
  return r_ ? r_->dom().html(id_) : std::string();
}
std::optional<std::string> Element::attr(std::string_view name) const {
  auto* n = r_ ? r_->dom().find(id_) : nullptr;
  if (!n) return std::nullopt;
  if (auto* v = n->attr(name)) return *v;
  return std::nullopt;
}
std::string Element::value() const {
  return r_ ? r_->dom().value_of(id_) : std::string();
}
bool Element::checked() const {
  return r_ && r_->dom().checked_of(id_);
}
bool Element::has_class(std::string_view cls) const {
  auto c = attr("class");
  if (!c) return false;
  // Padding with spaces matches whole class tokens only: with class "a btn-x", searching " btn "
  // finds nothing.
  std::string padded = " " + *c + " ";
  return padded.find(" " + std::string(cls) + " ") != std::string::npos;
}
bool Element::listens(std::string_view event) const {
  auto* n = r_ ? r_->dom().find(id_) : nullptr;
  if (!n) return false;
  for (auto& [name, flags] : n->listeners) {
    if (name == event) return true;
  }
  return false;
}

Element Element::find(std::string_view selector, Where where) const {
  if (!*this) {
    // A default Element has no renderer to report through, so it returns empty without a failure.
    if (r_) r_->fail(where, "find(`" + std::string(selector) + "`) on an element that is gone");
    return {};
  }
  auto ids = r_->query(selector, id_, where);
  if (ids.empty()) {
    // The html is cut to 200 characters to keep the failure message short.
    r_->fail(where, "nothing inside " + html().substr(0, 200) + " matches `" +
                        std::string(selector) + "`");
    return {};
  }
  return {r_, ids.front()};
}

std::vector<Element> Element::find_all(std::string_view selector) const {
  std::vector<Element> out;
  if (!*this) return out;
  // A bad selector is reported at this line rather than the caller's, since no Where is taken.
  for (auto id : r_->query(selector, id_, Where::current())) out.emplace_back(r_, id);
  return out;
}

// Actions on an Element without a renderer do nothing and report nothing.
void Element::click(Where where) const {
  if (r_) r_->act_click(id_, where);
}
void Element::input(std::string_view value, Where where) const {
  if (r_) r_->act_input(id_, value, where);
}
void Element::change(std::string_view value, Where where) const {
  if (r_) r_->act_change(id_, value, where);
}
void Element::check(bool on, Where where) const {
  if (r_) r_->act_check(id_, on, where);
}
void Element::submit(Where where) const {
  if (r_) r_->act_submit(id_, where);
}

void Element::key_down(std::string_view key, Where where) const {
  if (r_) r_->act_key_down(id_, key, where);
}

// ---- renderer ----

Renderer::Renderer() : runtime_(std::make_unique<Runtime>(host_)) {}
Renderer::~Renderer() {
  // The runtime is destroyed first, so anything it does while tearing down still finds host_
  // alive.
  runtime_.reset();
}

void Renderer::fail(Where where, const std::string& message) const {
  GTEST_MESSAGE_AT_(where.file_name(), static_cast<int>(where.line()),
                    (message + "\ndocument:\n" + describe()).c_str(),
                    ::testing::TestPartResult::kNonFatalFailure);
}

std::string Renderer::describe() const {
  std::string out;
  // Prints the root's children in the pretty format.
  for (auto c : host_.dom.find(Dom::root_id)->children) out += host_.dom.html(c, true);
  return out.empty() ? "(empty body)\n" : out;
}

std::string Renderer::head_html() const {
  return host_.dom.html(Dom::head_id);
}

void Renderer::mount(Node root, std::string path) {
  runtime_->mount(std::move(root), std::move(path));
  settle();
}

void Renderer::settle() {
  // Each round runs posted work, then the runtime's timers if the wake time has been reached. It
  // stops after the first round that did nothing. The clock never moves here. The guard turns
  // endlessly reposting work into a failure instead of a hang.
  for (int guard = 0; guard < 100000; ++guard) {
    bool any = host_.run_posted();
    if (host_.wake_ && *host_.wake_ <= host_.now_) {
      runtime_->run_timers();
      any = true;
    }
    if (!any) return;
  }
  ADD_FAILURE() << "settle(): work keeps posting more work";
}

void Renderer::advance(Duration d) {
  // The target is fixed before settling. The clock then jumps to each wake time in turn, so timers
  // set by timers inside the window also fire. With now 0, d 333ms and a timer at 300ms: now
  // becomes 300, the timers run, then now becomes 333. The max keeps the clock from going back for
  // a wake time that is already past.
  TimePoint target = host_.now_ + d;
  settle();
  while (host_.wake_ && *host_.wake_ <= target) {
    host_.now_ = std::max(host_.now_, *host_.wake_);
    runtime_->run_timers();
    settle();
  }
  host_.now_ = target;
  settle();
}

bool Renderer::settle_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  // The deadline uses the real steady clock, not the virtual one. `done` is checked after each
  // settle, so a zero timeout still gets one settle and one check.
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    settle();
    if (done()) return true;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    host_.wait_for_post(left);
  }
}

void Renderer::history_to(std::string path) {
  // Sends the same navigation message the page sends when the browser moves in its history.
  nlohmann::json m{{"type", "nav"}, {"path", std::move(path)}};
  runtime_->handle_message(m.dump());
  settle();
}

std::vector<std::uint32_t> Renderer::query(std::string_view selector, std::uint32_t scope,
                                           Where where) {
  // A bad selector fails the test here and yields no matches, so one() then adds a second "no
  // element matches" failure.
  auto sel = Selector::parse(selector);
  if (!sel) {
    fail(where, sel.error());
    return {};
  }
  return sel->select(host_.dom, scope);
}

std::uint32_t Renderer::one(std::string_view selector, Where where) {
  // 0 stands for "none". Callers check for it, and ancestor walks stop on it.
  auto ids = query(selector, Dom::root_id, where);
  if (ids.empty()) {
    fail(where, "no element matches `" + std::string(selector) + "`");
    return 0;
  }
  return ids.front();
}

Element Renderer::find(std::string_view selector, Where where) {
  auto id = one(selector, where);
  return id ? Element(this, id) : Element();
}

namespace {
std::string trim(std::string s) {
  // Only spaces, tabs and newlines are stripped: "  Save\n" becomes "Save".
  auto b = s.find_first_not_of(" \t\n");
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(" \t\n");
  return s.substr(b, e - b + 1);
}
}  // namespace

Element Renderer::find_text(std::string_view selector, std::string_view text, Where where) {
  auto ids = query(selector, Dom::root_id, where);
  for (auto id : ids) {
    // Takes the first match in document order whose trimmed text equals `text` exactly.
    if (trim(host_.dom.text(id)) == text) return {this, id};
  }
  std::string seen;
  for (auto id : ids) seen += "\n  \"" + trim(host_.dom.text(id)) + "\"";
  fail(where, "no `" + std::string(selector) + "` has the text \"" + std::string(text) + "\"" +
                  (ids.empty() ? std::string(" (nothing matches the selector)")
                               : "; texts of the matches:" + seen));
  return {};
}

std::vector<Element> Renderer::find_all(std::string_view selector, Where where) {
  std::vector<Element> out;
  for (auto id : query(selector, Dom::root_id, where)) out.emplace_back(this, id);
  return out;
}

bool Renderer::exists(std::string_view selector, Where where) {
  return !query(selector, Dom::root_id, where).empty();
}

std::size_t Renderer::count(std::string_view selector, Where where) {
  return query(selector, Dom::root_id, where).size();
}

std::string Renderer::text(std::string_view selector, Where where) {
  // An empty selector means the whole document, read from the root.
  if (selector.empty()) return host_.dom.text(Dom::root_id);
  auto id = one(selector, where);
  return id ? host_.dom.text(id) : std::string();
}

std::optional<std::string> Renderer::attr(std::string_view selector, std::string_view name,
                                          Where where) {
  auto id = one(selector, where);
  return id ? Element(this, id).attr(name) : std::nullopt;
}

std::string Renderer::value(std::string_view selector, Where where) {
  auto id = one(selector, where);
  return id ? host_.dom.value_of(id) : std::string();
}

bool Renderer::checked(std::string_view selector, Where where) {
  auto id = one(selector, where);
  return id && host_.dom.checked_of(id);
}

std::string Renderer::html(std::string_view selector, Where where) {
  if (selector.empty()) {
    std::string out;
    // Same nodes as describe(), but not indented and with no "(empty body)" placeholder.
    for (auto c : host_.dom.find(Dom::root_id)->children) out += host_.dom.html(c);
    return out;
  }
  auto id = one(selector, where);
  return id ? host_.dom.html(id) : std::string();
}

// Delivers `type` to every listener from the target up, as the page does: the page reports each
// listener's own node and that node's value. Returns whether a listener prevented the default.
bool Renderer::fire(std::uint32_t target, const std::string& type, std::string_view key) {
  std::vector<std::string> messages;
  bool prevented = false;
  // Messages are only collected during the walk and sent afterwards, so handlers cannot change the
  // path while it is being decided.
  for (auto id = target; id; id = host_.dom.find(id)->parent) {
    auto* n = host_.dom.find(id);
    bool stop = false;
    for (auto& [name, flags] : n->listeners) {
      if (name != type) continue;
      // Only these tags report a value; others send an empty string.
      static const char* with_value[] = {"input", "select", "textarea", "button", "option"};
      bool has_value =
          std::find(std::begin(with_value), std::end(with_value), n->tag) != std::end(with_value);
      nlohmann::json m{{"type", "event"},
                       {"node", id},
                       {"event", type},
                       {"value", has_value ? host_.dom.value_of(id) : std::string()},
                       {"checked", n->tag == "input" && host_.dom.checked_of(id)}};
      if (!key.empty()) m["key"] = std::string(key);
      messages.push_back(m.dump());
      prevented = prevented || (flags & prevent_default);
      // Stopping takes effect only after the node's own listeners, so every matching listener on
      // that node still reports. With click listeners on a button (flagged stop) and its form,
      // only the button's message is sent.
      stop = stop || (flags & stop_propagation);
    }
    if (stop) break;
  }
  for (auto& m : messages) runtime_->handle_message(m);
  return prevented;
}

void Renderer::act_click(std::uint32_t id, Where where) {
  auto* n = host_.dom.find(id);
  if (!n) return fail(where, "click on an element that is gone");
  // Only a disabled property holding true blocks the click.
  if (auto* d = n->prop("disabled"); d && std::holds_alternative<bool>(*d) && std::get<bool>(*d)) {
    return fail(where, "click on a disabled element: " + host_.dom.html(id).substr(0, 200));
  }
  std::uint32_t link = 0, form = 0;
  // Finds the nearest ancestor link with an href and the nearest form, starting with the clicked
  // node.
  for (auto p = id; p; p = host_.dom.find(p)->parent) {
    auto* a = host_.dom.find(p);
    if (!link && a->tag == "a" && a->attr("href")) link = p;
    if (!form && a->tag == "form") form = p;
  }
  if (link) {
    auto* a = host_.dom.find(link);
    // A new-window link sends the open message before the click event, then returns, so it never
    // submits or trips the leave-application check.
    if (auto* t = a->attr("target"); t && *t == "_blank") {
      nlohmann::json m{{"type", "open"}, {"url", *a->attr("href")}};
      runtime_->handle_message(m.dump());
      fire(id, "click");
      settle();
      return;
    }
  }
  bool checkbox = n->tag == "input" && n->attr("type") &&
                  (*n->attr("type") == "checkbox" || *n->attr("type") == "radio");
  // Whether the click submits is decided by the element clicked, before its handlers' work
  // settles: that work may replace it, and a new node may take over its id.
  const auto* t = n->attr("type");
  bool submits = form && ((n->tag == "button" && (!t || *t == "submit")) ||
                          (n->tag == "input" && t && *t == "submit"));
  // The toggle comes before the click handlers so they see the new state, as in a browser. Input
  // and change follow the click.
  if (checkbox) host_.dom.set_prop(id, "checked", !host_.dom.checked_of(id));
  bool prevented = fire(id, "click");
  if (checkbox) {
    fire(id, "input");
    fire(id, "change");
  }
  settle();
  // Only the click's handlers can prevent the default; the result of the input and change events
  // is not used.
  if (prevented) return;
  // A link that is still in the document after settling, with its default not prevented, fails the
  // test.
  if (link && host_.dom.find(link)) {
    return fail(where, "the click follows <a href=\"" + *host_.dom.find(link)->attr("href") +
                           "\">, which would leave the application (not a router link?)");
  }
  // Submits only if nodes under both ids still exist after the handlers settled.
  if (submits && host_.dom.find(id) && host_.dom.find(form)) act_submit(form, where);
}

void Renderer::click(std::string_view selector, Where where) {
  // If nothing matches, one() has already failed the test and no action runs.
  if (auto id = one(selector, where)) act_click(id, where);
}

void Renderer::click_text(std::string_view selector, std::string_view text, Where where) {
  if (auto e = find_text(selector, text, where)) act_click(e.id(), where);
}

void Renderer::act_input(std::uint32_t id, std::string_view value, Where where) {
  auto* n = host_.dom.find(id);
  if (!n || (n->tag != "input" && n->tag != "textarea")) {
    return fail(where, "input() needs an <input> or <textarea>");
  }
  // Typing sets the value property and fires only input, not change.
  host_.dom.set_prop(id, "value", std::string(value));
  fire(id, "input");
  settle();
}

void Renderer::input(std::string_view selector, std::string_view value, Where where) {
  if (auto id = one(selector, where)) act_input(id, value, where);
}

void Renderer::act_change(std::uint32_t id, std::string_view value, Where where) {
  auto* n = host_.dom.find(id);
  if (!n) return fail(where, "change() on an element that is gone");
  if (n->tag == "select") {
    bool found = false;
    // Only direct option children are checked, by the value the page would report.
    for (auto c : n->children) {
      auto* o = host_.dom.find(c);
      found = found || (o && o->tag == "option" && host_.dom.value_of(c) == value);
    }
    if (!found) {
      return fail(where,
                  "the <select> has no option with the value \"" + std::string(value) + "\"");
    }
    host_.dom.set_prop(id, "value", std::string(value));
    fire(id, "input");
  } else {
    // Elements other than select get the value and only a change event, with no input event.
    host_.dom.set_prop(id, "value", std::string(value));
  }
  fire(id, "change");
  settle();
}

void Renderer::change(std::string_view selector, std::string_view value, Where where) {
  if (auto id = one(selector, where)) act_change(id, value, where);
}

void Renderer::act_check(std::uint32_t id, bool on, Where where) {
  auto* n = host_.dom.find(id);
  if (!n || n->tag != "input") return fail(where, "check() needs an <input>");
  // Already in the wanted state means no events at all. Otherwise the check goes through
  // act_click, so the disabled check, the toggle and the click/input/change events apply.
  if (host_.dom.checked_of(id) == on) return;
  act_click(id, where);
}

void Renderer::check(std::string_view selector, bool on, Where where) {
  if (auto id = one(selector, where)) act_check(id, on, where);
}

void Renderer::act_submit(std::uint32_t id, Where where) {
  auto* n = host_.dom.find(id);
  if (!n || n->tag != "form") return fail(where, "submit() needs a <form>");
  fire(id, "submit");  // the page always prevents the native submission
  settle();
}

void Renderer::submit(std::string_view selector, Where where) {
  if (auto id = one(selector, where)) act_submit(id, where);
}

void Renderer::act_key_down(std::uint32_t id, std::string_view key, Where where) {
  if (!host_.dom.find(id)) return fail(where, "key_down() needs an element");
  // Whether a handler prevented the default is ignored here; press() is the variant that acts on
  // Enter.
  fire(id, "keydown", key);
  settle();
}

void Renderer::key_down(std::string_view selector, std::string_view key, Where where) {
  if (auto id = one(selector, where)) act_key_down(id, key, where);
}

void Renderer::act_press(std::uint32_t id, std::string_view key, Where where) {
  auto* n = host_.dom.find(id);
  if (!n) return fail(where, "press() on an element that is gone");
  // Only an input counts as a field, so Enter in a textarea never submits.
  const bool field = n->tag == "input";
  std::uint32_t form = 0;
  for (auto p = id; p && !form; p = host_.dom.find(p)->parent)
    if (host_.dom.find(p)->tag == "form") form = p;
  bool prevented = fire(id, "keydown", key);
  settle();
  if (prevented || key != "Enter" || !field || !form || !host_.dom.find(form)) return;
  // Implicit submission: the form's first submit button is clicked; without one, the form is
  // submitted only when this is its one field.
  std::uint32_t button = 0;
  std::size_t fields = 0;
  // Walks the form's subtree in document order. It takes the first submit button and counts the
  // inputs that are not submit, button, checkbox, radio or hidden. A form with one text input and
  // one checkbox has one field, so without a button it is submitted.
  std::function<void(std::uint32_t)> walk = [&](std::uint32_t at) {
    auto* e = host_.dom.find(at);
    if (!e) return;
    const auto* t = e->attr("type");
    if (!button && ((e->tag == "button" && (!t || *t == "submit")) ||
                    (e->tag == "input" && t && *t == "submit")))
      button = at;
    if (e->tag == "input" && !(t && (*t == "submit" || *t == "button" || *t == "checkbox" ||
                                     *t == "radio" || *t == "hidden")))
      ++fields;
    for (auto c : e->children) walk(c);
  };
  walk(form);
  if (button) {
    auto* b = host_.dom.find(button);
    auto* d = b->prop("disabled");
    // A disabled first submit button blocks the submission; there is no fallback to submitting the
    // form directly.
    if (!(d && std::holds_alternative<bool>(*d) && std::get<bool>(*d))) act_click(button, where);
  } else if (fields == 1) {
    act_submit(form, where);
  }
}

void Renderer::press(std::string_view selector, std::string_view key, Where where) {
  if (auto id = one(selector, where)) act_press(id, key, where);
}

}  // namespace ui::testing
