/*
 * Implements the Runtime's per-thread entry and exit, its construction and teardown, hook slots,
 * and the host entry points: mount, page messages and full resync. A thread-local pointer names
 * the current runtime. ContextScope saves the running instance, tracking index and rendering flag,
 * then restores them; Enter combines both. A page message is decoded from JSON, dispatched to a
 * listener, the location signal or the host, then settled by flush(). RuntimeExecutor lets work
 * posted through the host run inside the runtime until the runtime closes it.
 */
#include "ui/runtime.hpp"

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>

#include <nlohmann/json.hpp>

namespace ui {

namespace {
// Each thread has its own value. Enter saves the previous one and puts it back, so nested Enters
// on one thread, even for different runtimes, unwind in order.
thread_local Runtime* current_runtime = nullptr;
}  // namespace

namespace detail {

// Never returns: callers rely on the throw to stop at the failed check.
void fail(const char* what) {
  throw CheckFailure(std::string("check failed: ") + what);
}

class RuntimeExecutor final : public Executor {
 public:
  RuntimeExecutor(Runtime* rt, Host* host) : rt_(rt), host_(host) {}

  // The queued lambda holds a shared_ptr to the executor, so the executor outlives the Runtime.
  // rt_ is read again when the work runs, because close() may have cleared it since the post.
  void post(std::function<void()> work) override {
    std::lock_guard lock(mutex_);
    if (!rt_) return;
    host_->post([self = std::static_pointer_cast<RuntimeExecutor>(shared_from_this()),
                 work = std::move(work)]() mutable {
      Runtime* rt = nullptr;
      {
        std::lock_guard lock(self->mutex_);
        rt = self->rt_;
      }
      if (rt) rt->run(work);
    });
  }

  // Called first by ~Runtime. After this, new posts are dropped, and queued work that reads rt_
  // afterwards does nothing.
  void close() {
    std::lock_guard lock(mutex_);
    rt_ = nullptr;
  }

 private:
  std::mutex mutex_;
  Runtime* rt_;
  Host* host_;
};

void resume_task(const TaskContext& ctx, std::coroutine_handle<> h) {
  if (!ctx.runtime) fail("a task was resumed outside a runtime");
  ctx.runtime->resume(ctx.ref, h);
}

void schedule_timer(const TaskContext& ctx, Duration delay, std::coroutine_handle<> h) {
  if (!ctx.runtime) fail("ui::sleep awaited outside a runtime task");
  ctx.runtime->add_timer(ctx.ref, delay, h);
}

std::shared_ptr<Executor> executor_of(Runtime* runtime) {
  return runtime->executor();
}

}  // namespace detail

// ---- entering and leaving ----

detail::ContextScope::ContextScope(Runtime& rt, Instance* instance, std::uint32_t tracking,
                                   bool rendering)
    : rt_(rt), instance_(rt.current_instance_), tracking_(rt.tracking_), rendering_(rt.rendering_) {
  // The root scope is stored as nullptr; owner() maps nullptr back to root_scope_, so both
  // spellings mean the root.
  rt.current_instance_ = instance == rt.root_scope_ ? nullptr : instance;
  rt.tracking_ = tracking;
  rt.rendering_ = rendering;
}

detail::ContextScope::~ContextScope() {
  rt_.current_instance_ = instance_;
  rt_.tracking_ = tracking_;
  rt_.rendering_ = rendering_;
}

Runtime::Enter::Enter(Runtime& rt)
    : previous_(std::exchange(current_runtime, &rt)), context_(rt, nullptr, 0, false) {}

Runtime::Enter::~Enter() {
  current_runtime = previous_;
}

Runtime& Runtime::current() {
  if (!current_runtime) detail::fail("no ui::Runtime is running on this thread");
  return *current_runtime;
}

Runtime* Runtime::current_or_null() {
  return current_runtime;
}

Runtime::Runtime(Host& host)
    : host_(host), executor_(std::make_shared<detail::RuntimeExecutor>(this, &host)) {
  // The first instance is the root scope: the owner of anything created outside a component.
  instances_.push_back(std::make_unique<detail::Instance>());
  root_scope_ = instances_.back().get();
  // create_signal finds the runtime through current(), so the location signal must be made inside
  // an Enter. It is owned by the root scope.
  Enter enter(*this);
  location_ = create_signal<std::string>("/").ref();
}

Runtime::~Runtime() {
  executor_->close();
  Enter enter(*this);
  suppress_delivery_ = true;
  flushing_ = true;  // nothing is rendered or run any more
  // After abandon() the tree may be half-updated, so no unmount or cleanup runs. A throwing
  // cleanup is swallowed, so the remaining tasks below are still destroyed.
  if (!abandoned_) {
    try {
      unmount_node(root_scope_->rendered, false);
      dispose_instance(root_scope_);
    } catch (...) {
      // A cleanup failed: what is left is freed below without running more application code.
    }
  }
  // Every task still alive has its coroutine frame destroyed, whether or not the unmount above
  // succeeded.
  for (std::uint32_t i = 0; i < tasks_.size(); ++i) {
    if (tasks_[i].alive) {
      tasks_[i].alive = false;
      tasks_[i].root.destroy();
    }
  }
}

detail::Instance& Runtime::owner() {
  return current_instance_ ? *current_instance_ : *root_scope_;
}

detail::Instance& Runtime::rendering_instance() {
  if (!rendering_ || !current_instance_) {
    detail::fail("hooks (use_*) can only be called while a component renders");
  }
  return *current_instance_;
}

// Example: on the first render, hooks is empty; cursor 0 returns nullptr, and the caller creates
// the state and pushes a slot. On a later render, cursor 0 returns that slot if its kind matches.
// An extra hook after the first render fails the check.
detail::HookSlot* Runtime::next_hook(detail::HookKind kind) {
  auto& inst = rendering_instance();
  std::size_t i = inst.hook_cursor++;
  if (i < inst.hooks.size()) {
    if (inst.hooks[i].kind != kind) {
      detail::fail("hooks were called in a different order than in the first render");
    }
    return &inst.hooks[i];
  }
  if (inst.rendered_once) detail::fail("a hook was called that the first render did not call");
  return nullptr;
}

void Runtime::push_hook(detail::HookSlot slot) {
  rendering_instance().hooks.push_back(std::move(slot));
}

void on_cleanup(std::function<void()> f) {
  Runtime::current().owner().cleanups.push_back(std::move(f));
}

// Only the first render registers f; later renders consume the slot and drop their f.
void use_cleanup(std::function<void()> f) {
  Runtime& rt = Runtime::current();
  if (rt.next_hook(detail::HookKind::cleanup)) return;
  on_cleanup(std::move(f));
  rt.push_hook({detail::HookKind::cleanup, {}, nullptr});
}

// operator[] inserts an empty pointer for a new key; Global tests for that to make its value once.
std::shared_ptr<void>& Runtime::global_slot(const void* key) {
  return globals_[key];
}

std::shared_ptr<detail::Executor> Runtime::executor() const {
  return executor_;
}

// ---- host entry points ----

void Runtime::mount(Node root, std::string initial_path) {
  Enter enter(*this);
  if (mounted_) detail::fail("Runtime::mount called twice");
  mounted_ = true;
  // The location is set before anything renders, so the first render already sees initial_path.
  Signal<std::string>(this, location_).set(std::move(initial_path));
  root_scope_->rendered = std::move(root);
  mount_node(root_scope_->rendered, root_scope_, kRootNodeId, 0);
  flush();
}

std::string Runtime::path() const {
  // Reads the box directly: nothing is tracked, and no generation check is made.
  return static_cast<const detail::Box<std::string>&>(*nodes_[location_.index].value).value;
}

void Runtime::navigate_path(std::string path, bool replace) {
  Signal<std::string> location(this, location_);
  // Navigating to the current path records no URL edit and notifies nobody.
  if (location.peek() == path) return;
  edits_.url(path, replace);
  location.set(std::move(path));
}

std::optional<PageMessage> parse_page_message(std::string_view text) {
  // With exceptions off, invalid JSON yields a discarded value. Missing or non-string fields read
  // as "", so {"type":"nav"} is rejected for its empty path.
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  auto str = [&](const char* k) -> std::string {
    auto it = j.find(k);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  PageMessage m;
  std::string type = str("type");
  if (type == "ready") {
    m.type = PageMessage::Type::ready;
    m.path = str("path");
  } else if (type == "nav") {
    m.type = PageMessage::Type::nav;
    m.path = str("path");
    if (m.path.empty()) return std::nullopt;
  } else if (type == "open") {
    m.type = PageMessage::Type::open;
    m.url = str("url");
    if (m.url.empty()) return std::nullopt;
  } else if (type == "event") {
    m.type = PageMessage::Type::event;
    auto node = j.find("node");
    // Node ids are 32-bit: a larger number names no node, rather than the one it wraps to.
    if (node == j.end() || !node->is_number_unsigned() ||
        node->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
      return std::nullopt;
    m.node = node->get<std::uint32_t>();
    m.event.type = str("event");
    if (m.event.type.empty()) return std::nullopt;
    m.event.value = str("value");
    auto checked = j.find("checked");
    // Anything but a boolean true, including a missing field or "true" as text, gives false.
    m.event.checked = checked != j.end() && checked->is_boolean() && checked->get<bool>();
    m.event.key = str("key");
  } else {
    return std::nullopt;
  }
  return m;
}

void Runtime::handle_message(std::string_view text) {
  if (auto m = parse_page_message(text)) handle_message(*m);
}

void Runtime::handle_message(const PageMessage& m) {
  Enter enter(*this);
  bool typed = m.type == PageMessage::Type::event &&
               (m.event.type == "input" || m.event.type == "change") && m.node < listeners_.size();
  // The epoch is captured before the handler runs, so restore_controlled can tell whether the id
  // was given to a new node meanwhile.
  auto epoch = typed ? listeners_[m.node].epoch : 0;
  dispatch(m);
  // dispatch already resynced and delivered the whole document, so no flush follows.
  if (m.type == PageMessage::Type::ready) return;
  flush();
  // After an input or change event has settled, the rendered value/checked is put back if the
  // application kept it. That restore needs its own flush.
  if (typed) {
    restore_controlled(m, epoch);
    flush();
  }
}

void Runtime::dispatch(const PageMessage& m) {
  switch (m.type) {
    case PageMessage::Type::event: {
      if (m.node >= listeners_.size()) return;
      auto& entry = listeners_[m.node];
      for (auto& l : entry.listeners) {
        if (l.event != m.event.type) continue;
        // Only the first listener whose event type matches runs. It runs as its owner instance,
        // neither tracking nor rendering.
        Handler handler = l.handler;  // the call may re-render and replace the entry
        detail::ContextScope context(*this, entry.owner, 0, false);
        if (handler) handler(m.event);
        return;
      }
      return;
    }
    case PageMessage::Type::nav: {
      Signal<std::string> location(this, location_);
      if (location.peek() != m.path) location.set(m.path);
      return;
    }
    case PageMessage::Type::open:
      host_.open_external(m.url);
      return;
    case PageMessage::Type::ready: {
      if (!m.path.empty() && mounted_) {
        Signal<std::string> location(this, location_);
        if (location.peek() != m.path) location.set(m.path);
        // The settled tree is not delivered as edits; resync below sends it whole.
        suppress_delivery_ = true;  // the page starts empty: the full document follows
        flush();
        suppress_delivery_ = false;
      }
      resync();
      return;
    }
  }
}

void Runtime::resync() {
  // Pending edits are taken and thrown away, since a reset and the full document replace them.
  edits_.take();
  edits_.reset();
  for (auto& h : head_) {
    edits_.create_element(h.dom, "link");
    edits_.set_attr(h.dom, "rel", h.rel);
    edits_.set_attr(h.dom, "href", h.href);
    edits_.insert(kHeadNodeId, h.dom, 0);
  }
  // The head links are emitted before the body tree.
  emit_full(root_scope_->rendered, kRootNodeId);
  host_.deliver(edits_.take());
}

// Children are emitted before their parent is inserted. Fragments and components add no DOM node
// of their own, so their content goes under the enclosing parent. Head nodes emit nothing here,
// because resync replays head_ instead.
void Runtime::emit_full(const Node& n, std::uint32_t parent) {
  switch (n.kind) {
    case NodeKind::element: {
      edits_.create_element(n.dom, n.tag);
      for (auto& a : n.attrs) edits_.set_attr(n.dom, a.name, a.value);
      for (auto& p : n.props) edits_.set_prop(n.dom, p.name, p.value);
      if (n.dom < listeners_.size()) {
        for (auto& l : listeners_[n.dom].listeners) edits_.listen(n.dom, l.event, l.flags);
      }
      for (auto& c : n.children) emit_full(c, n.dom);
      edits_.insert(parent, n.dom, 0);
      return;
    }
    case NodeKind::text:
      edits_.create_text(n.dom, n.tag);
      edits_.insert(parent, n.dom, 0);
      return;
    case NodeKind::fragment:
      for (auto& c : n.children) emit_full(c, parent);
      return;
    case NodeKind::component:
      if (n.instance) emit_full(n.instance->rendered, parent);
      return;
    case NodeKind::head:
    case NodeKind::empty:
      return;
  }
}

}  // namespace ui
