#include "ui/runtime.hpp"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <nlohmann/json.hpp>

namespace ui {

namespace {
thread_local Runtime* current_runtime = nullptr;

bool timer_later(const auto& a, const auto& b) {
  return a.due != b.due ? a.due > b.due : a.seq > b.seq;
}
}  // namespace

namespace detail {

void fail(const char* what) {
  std::fprintf(stderr, "ui: check failed: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

class RuntimeExecutor final : public Executor {
 public:
  RuntimeExecutor(Runtime* rt, Host* host) : rt_(rt), host_(host) {}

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

Runtime::Enter::Enter(Runtime& rt)
    : previous(current_runtime),
      previous_instance(rt.current_instance_),
      previous_tracking(rt.tracking_) {
  current_runtime = &rt;
  rt.current_instance_ = nullptr;
  rt.tracking_ = 0;
}

Runtime::Enter::~Enter() {
  Runtime* rt = current_runtime;
  rt->current_instance_ = previous_instance;
  rt->tracking_ = previous_tracking;
  current_runtime = previous;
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
  instances_.push_back(std::make_unique<detail::Instance>());
  root_scope_ = instances_.back().get();
  Enter enter(*this);
  location_ = create_signal<std::string>("/").ref();
}

Runtime::~Runtime() {
  executor_->close();
  Enter enter(*this);
  suppress_delivery_ = true;
  flushing_ = true;  // nothing is rendered or run any more
  unmount_node(root_scope_->rendered, false);
  dispose_instance(root_scope_);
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

void use_cleanup(std::function<void()> f) {
  Runtime& rt = Runtime::current();
  if (rt.next_hook(detail::HookKind::cleanup)) return;
  on_cleanup(std::move(f));
  rt.push_hook({detail::HookKind::cleanup, {}, nullptr});
}

std::shared_ptr<void>& Runtime::global_slot(const void* key) {
  return globals_[key];
}

std::shared_ptr<detail::Executor> Runtime::executor() const {
  return executor_;
}

// ---- the reactive graph ----

detail::SlotRef Runtime::create_node(detail::GraphKind kind,
                                     std::unique_ptr<detail::ValueBox> value,
                                     std::function<bool()> compute) {
  std::uint32_t index;
  if (!free_nodes_.empty()) {
    index = free_nodes_.back();
    free_nodes_.pop_back();
  } else {
    index = static_cast<std::uint32_t>(nodes_.size());
    nodes_.emplace_back();
  }
  auto& n = nodes_[index];
  n.alive = true;
  n.queued = false;
  n.kind = kind;
  n.state = detail::GraphState::clean;
  n.value = std::move(value);
  n.compute = std::move(compute);
  n.owner = &owner();
  n.owner->owned_nodes.push_back(index);
  return {index, n.gen};
}

detail::GraphNode& Runtime::node(detail::SlotRef ref, const char* what) {
  if (ref.index >= nodes_.size() || !nodes_[ref.index].alive || nodes_[ref.index].gen != ref.gen) {
    static thread_local char message[160];
    std::snprintf(message, sizeof message,
                  "a %s handle was used after the component that owned it was unmounted", what);
    detail::fail(message);
  }
  return nodes_[ref.index];
}

void Runtime::track(std::uint32_t index) {
  if (tracking_ == 0) return;
  std::uint32_t observer = tracking_ - 1;
  if (observer == index) return;
  auto& sources = nodes_[observer].sources;
  if (std::find(sources.begin(), sources.end(), index) != sources.end()) return;
  sources.push_back(index);
  nodes_[index].observers.push_back(observer);
}

void Runtime::clear_sources(std::uint32_t index) {
  for (auto s : nodes_[index].sources) {
    auto& obs = nodes_[s].observers;
    auto it = std::find(obs.begin(), obs.end(), index);
    if (it != obs.end()) {
      *it = obs.back();
      obs.pop_back();
    }
  }
  nodes_[index].sources.clear();
}

void Runtime::notify(std::uint32_t index) {
  auto observers = nodes_[index].observers;
  for (auto o : observers) mark(o, detail::GraphState::dirty);
}

void Runtime::mark(std::uint32_t index, detail::GraphState state) {
  auto& n = nodes_[index];
  if (!n.alive || n.state >= state) return;
  auto old = n.state;
  n.state = state;
  if (n.kind == detail::GraphKind::memo) {
    if (old == detail::GraphState::clean) {
      auto observers = n.observers;
      for (auto o : observers) mark(o, detail::GraphState::check);
    }
  } else {
    schedule(index);
  }
}

void Runtime::schedule(std::uint32_t index) {
  auto& n = nodes_[index];
  if (n.queued) return;
  n.queued = true;
  (n.kind == detail::GraphKind::render ? pending_renders_ : pending_effects_)
      .push_back({index, n.gen});
}

void Runtime::recompute(std::uint32_t index) {
  clear_sources(index);
  auto saved_tracking = tracking_;
  auto saved_instance = current_instance_;
  auto saved_rendering = rendering_;
  tracking_ = index + 1;
  current_instance_ = nodes_[index].owner == root_scope_ ? nullptr : nodes_[index].owner;
  rendering_ = false;
  auto compute = nodes_[index].compute;  // a copy: the run may free or reuse this node
  bool changed = compute();
  tracking_ = saved_tracking;
  current_instance_ = saved_instance;
  rendering_ = saved_rendering;
  auto& n = nodes_[index];
  n.state = detail::GraphState::clean;
  if (n.kind == detail::GraphKind::memo && changed) {
    for (auto o : n.observers) {
      if (nodes_[o].state == detail::GraphState::check) nodes_[o].state = detail::GraphState::dirty;
    }
  }
}

void Runtime::update_if_necessary(std::uint32_t index) {
  if (nodes_[index].state == detail::GraphState::check) {
    auto sources = nodes_[index].sources;
    for (auto s : sources) {
      if (nodes_[s].kind == detail::GraphKind::memo) update_if_necessary(s);
      if (nodes_[index].state == detail::GraphState::dirty) break;
    }
  }
  if (nodes_[index].state == detail::GraphState::dirty) {
    recompute(index);
  }
  nodes_[index].state = detail::GraphState::clean;
}

bool Runtime::leaf_needs_run(std::uint32_t index) {
  if (nodes_[index].state == detail::GraphState::check) {
    auto sources = nodes_[index].sources;
    for (auto s : sources) {
      if (nodes_[s].kind == detail::GraphKind::memo) update_if_necessary(s);
      if (nodes_[index].state == detail::GraphState::dirty) break;
    }
  }
  if (nodes_[index].state == detail::GraphState::dirty) return true;
  nodes_[index].state = detail::GraphState::clean;
  return false;
}

void Runtime::free_node(std::uint32_t index) {
  clear_sources(index);
  auto& n = nodes_[index];
  for (auto o : n.observers) {
    auto& src = nodes_[o].sources;
    src.erase(std::remove(src.begin(), src.end(), index), src.end());
  }
  n.observers.clear();
  n.alive = false;
  n.queued = false;
  ++n.gen;
  n.value.reset();
  n.compute = nullptr;
  n.owner = nullptr;
  free_nodes_.push_back(index);
}

// ---- settling ----

void Runtime::flush() {
  if (flushing_) return;
  flushing_ = true;
  for (std::size_t rounds = 0;; ++rounds) {
    if (rounds > 100000) {
      detail::fail("updates do not settle: a render or effect keeps changing what it reads");
    }
    if (!pending_renders_.empty()) {
      auto batch = std::move(pending_renders_);
      pending_renders_.clear();
      auto depth = [&](const detail::SlotRef& r) {
        auto& n = nodes_[r.index];
        return n.alive && n.gen == r.gen ? n.owner->depth : 0u;
      };
      std::stable_sort(batch.begin(), batch.end(),
                       [&](const auto& a, const auto& b) { return depth(a) < depth(b); });
      for (auto ref : batch) {
        auto& n = nodes_[ref.index];
        if (!n.alive || n.gen != ref.gen) continue;
        n.queued = false;
        if (!leaf_needs_run(ref.index)) continue;
        detail::Anchor after{0, false, nodes_[ref.index].owner};
        rerender(nodes_[ref.index].owner, after);
      }
      continue;
    }
    if (!pending_effects_.empty()) {
      auto batch = std::move(pending_effects_);
      pending_effects_.clear();
      for (auto ref : batch) {
        auto& n = nodes_[ref.index];
        if (!n.alive || n.gen != ref.gen) continue;
        n.queued = false;
        if (leaf_needs_run(ref.index)) recompute(ref.index);
      }
      continue;
    }
    break;
  }
  flushing_ = false;
  request_wake();
  if (!edits_.empty() && !suppress_delivery_) host_.deliver(edits_.take());
}

// ---- tasks and timers ----

detail::TaskRef Runtime::start_task(std::coroutine_handle<> root, detail::TaskContext* context,
                                    bool track_first_run) {
  std::uint32_t index;
  if (!free_tasks_.empty()) {
    index = free_tasks_.back();
    free_tasks_.pop_back();
  } else {
    index = static_cast<std::uint32_t>(tasks_.size());
    tasks_.emplace_back();
  }
  auto& slot = tasks_[index];
  slot.alive = true;
  slot.running = false;
  slot.cancelled = false;
  slot.root = root;
  slot.owner = &owner();
  detail::TaskRef ref{index, slot.gen};
  slot.owner->tasks.push_back(ref);
  context->runtime = this;
  context->ref = ref;
  resume_impl(ref, root, track_first_run);
  return ref;
}

void spawn(Task<void> task) {
  Runtime& rt = Runtime::current();
  auto h = task.release();
  rt.start_task(h, &h.promise().context, false);
}

void Runtime::start_on(detail::Instance& owner, Task<void> task) {
  Enter enter(*this);
  auto saved = current_instance_;
  current_instance_ = &owner == root_scope_ ? nullptr : &owner;
  auto h = task.release();
  start_task(h, &h.promise().context, false);
  current_instance_ = saved;
}

bool Runtime::task_alive(detail::TaskRef ref) const {
  return ref.index < tasks_.size() && tasks_[ref.index].alive && tasks_[ref.index].gen == ref.gen;
}

void Runtime::resume(detail::TaskRef ref, std::coroutine_handle<> h) {
  resume_impl(ref, h, false);
}

void Runtime::resume_impl(detail::TaskRef ref, std::coroutine_handle<> h, bool keep_tracking) {
  if (!task_alive(ref) || tasks_[ref.index].cancelled) return;
  auto saved_instance = current_instance_;
  auto saved_tracking = tracking_;
  auto saved_rendering = rendering_;
  auto* owner = tasks_[ref.index].owner;
  current_instance_ = owner == root_scope_ ? nullptr : owner;
  rendering_ = false;
  if (!keep_tracking) tracking_ = 0;
  tasks_[ref.index].running = true;
  h.resume();
  tasks_[ref.index].running = false;
  current_instance_ = saved_instance;
  tracking_ = saved_tracking;
  rendering_ = saved_rendering;
  if (tasks_[ref.index].root.done() || tasks_[ref.index].cancelled) finish_task(ref);
}

void Runtime::finish_task(detail::TaskRef ref) {
  auto& slot = tasks_[ref.index];
  if (!slot.alive || slot.gen != ref.gen) return;
  slot.alive = false;
  ++slot.gen;
  auto root = slot.root;
  auto* owner = slot.owner;
  slot.root = {};
  slot.owner = nullptr;
  free_tasks_.push_back(ref.index);
  if (owner) {
    auto& list = owner->tasks;
    for (auto& t : list) {
      if (t.index == ref.index && t.gen == ref.gen) {
        t = list.back();
        list.pop_back();
        break;
      }
    }
  }
  root.destroy();  // last: destructors of the frame may start or end other tasks
}

void Runtime::cancel_task(detail::TaskRef ref) {
  if (!task_alive(ref)) return;
  if (tasks_[ref.index].running) {
    tasks_[ref.index].cancelled = true;
  } else {
    finish_task(ref);
  }
}

void Runtime::add_timer(detail::TaskRef ref, Duration delay, std::coroutine_handle<> h) {
  timers_.push_back({host_.now() + delay, timer_seq_++, ref, h});
  std::push_heap(timers_.begin(), timers_.end(),
                 [](const Timer& a, const Timer& b) { return timer_later(a, b); });
  if (!flushing_) request_wake();
}

void Runtime::request_wake() {
  std::optional<TimePoint> want;
  if (!timers_.empty()) want = timers_.front().due;
  if (want != requested_wake_) {
    requested_wake_ = want;
    host_.wake_at(want);
  }
}

void Runtime::run_timers() {
  Enter enter(*this);
  requested_wake_.reset();
  auto later = [](const Timer& a, const Timer& b) { return timer_later(a, b); };
  while (!timers_.empty() && timers_.front().due <= host_.now()) {
    std::pop_heap(timers_.begin(), timers_.end(), later);
    Timer t = timers_.back();
    timers_.pop_back();
    resume_impl(t.ref, t.h, false);
    flush();
  }
  // The host's request was used up by this call: always state the next one.
  requested_wake_.reset();
  if (!timers_.empty()) requested_wake_ = timers_.front().due;
  host_.wake_at(requested_wake_);
}

// ---- host entry points ----

void Runtime::mount(Node root, std::string initial_path) {
  Enter enter(*this);
  if (mounted_) detail::fail("Runtime::mount called twice");
  mounted_ = true;
  Signal<std::string>(this, location_).set(std::move(initial_path));
  root_scope_->rendered = std::move(root);
  mount_node(root_scope_->rendered, root_scope_, 1, 0);
  flush();
}

std::string Runtime::path() const {
  return static_cast<const detail::Box<std::string>&>(*nodes_[location_.index].value).value;
}

void Runtime::navigate_path(std::string path, bool replace) {
  Signal<std::string> location(this, location_);
  if (location.peek() == path) return;
  edits_.url(path, replace);
  location.set(std::move(path));
}

std::optional<PageMessage> parse_page_message(std::string_view text) {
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
    if (node == j.end() || !node->is_number_unsigned()) return std::nullopt;
    m.node = node->get<std::uint32_t>();
    m.event.type = str("event");
    if (m.event.type.empty()) return std::nullopt;
    m.event.value = str("value");
    auto checked = j.find("checked");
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
  auto epoch = typed ? listeners_[m.node].epoch : 0;
  dispatch(m);
  if (m.type == PageMessage::Type::ready) return;
  flush();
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
        Handler handler = l.handler;  // the call may re-render and replace the entry
        auto* owner = entry.owner;
        current_instance_ = owner == root_scope_ ? nullptr : owner;
        if (handler) handler(m.event);
        current_instance_ = nullptr;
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
  edits_.take();
  edits_.reset();
  for (auto& h : head_) {
    edits_.create_element(h.dom, "link");
    edits_.set_attr(h.dom, "rel", h.rel);
    edits_.set_attr(h.dom, "href", h.href);
    edits_.insert(2, h.dom, 0);
  }
  emit_full(root_scope_->rendered, 1);
  host_.deliver(edits_.take());
}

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

// ---- routing primitives that need no route type ----
#include "ui/router.hpp"

namespace ui {

std::string use_location() {
  Runtime& rt = Runtime::current();
  return Signal<std::string>(&rt, rt.location_ref()).get();
}

void navigate_path(std::string path, bool replace) {
  Runtime::current().navigate_path(std::move(path), replace);
}

Node outlet() {
  auto level = try_use_context<detail::OutletLevel>();
  if (!level || !level->make) detail::fail("ui::outlet() used outside a routed layout");
  return level->make(level->level + 1);
}

}  // namespace ui
