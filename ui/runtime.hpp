#pragma once
// The reactive runtime: one per page. It owns the reactive graph (signals, memos, effects,
// resources), the mounted component instances, their tasks, and the committed node tree, and
// it turns every settled update into one edit batch for the host.
//
// Writing a component:
//
//   struct CounterProps {
//     int start = 0;
//     bool operator==(const CounterProps&) const = default;
//   };
//   ui::Node Counter(const CounterProps& p) {
//     auto count = ui::use_signal(p.start);
//     return ui::el("div", ui::cls("counter"),
//                   ui::el("span", std::to_string(count.get())),
//                   ui::el("button", ui::on_click([=] { count.set(count.peek() + 1); }), "+"));
//   }
//   ... ui::component(Counter, CounterProps{.start = 1})
//
// Hooks (use_*) are kept in call order per instance: call them unconditionally, every render.
// Handles (Signal, Memo, Resource) are small copyable ids; using one after its owner unmounted
// fails a check (ui/check.hpp: that page's instance ends with a message) instead of touching freed
// state.

#include <algorithm>
#include <any>
#include <concepts>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "ui/edits.hpp"
#include "ui/host.hpp"
#include "ui/node.hpp"
#include "ui/task.hpp"

namespace ui {

class Runtime;
template <class T>
class Global;

namespace detail {

struct SlotRef {
  std::uint32_t index = 0;
  std::uint32_t gen = 0;
  friend bool operator==(const SlotRef&, const SlotRef&) = default;
};

struct ValueBox {
  virtual ~ValueBox() = default;
};
template <class T>
struct Box final : ValueBox {
  explicit Box(T v) : value(std::move(v)) {}
  T value;
};

enum class GraphKind : std::uint8_t { signal, memo, effect, render, resource };
enum class GraphState : std::uint8_t { clean, check, dirty };

struct GraphNode {
  std::uint32_t gen = 0;
  bool alive = false;
  bool queued = false;
  GraphKind kind = GraphKind::signal;
  GraphState state = GraphState::clean;
  std::unique_ptr<ValueBox> value;
  // memo: recompute, true when the value changed; effect and resource: run.
  std::function<bool()> compute;
  std::vector<std::uint32_t> sources;
  std::vector<std::uint32_t> observers;
  Instance* owner = nullptr;
};

enum class HookKind : std::uint8_t { signal, memo, effect, resource, cleanup, value };

struct HookSlot {
  HookKind kind;
  SlotRef ref;
  std::shared_ptr<void> data;
};

// One mounted component (or the runtime's root scope): owner of its hooks, graph nodes, tasks,
// cleanups and context values.
struct Instance {
  Instance* parent = nullptr;
  std::uint32_t depth = 0;
  std::uint32_t slot = 0;  // index in Runtime::instances_
  std::shared_ptr<const ComponentBase> component;
  std::vector<HookSlot> hooks;
  std::size_t hook_cursor = 0;
  bool rendered_once = false;
  SlotRef render_node;
  std::vector<std::uint32_t> owned_nodes;
  std::vector<TaskRef> tasks;
  std::vector<std::function<void()>> cleanups;
  std::vector<std::pair<std::type_index, std::shared_ptr<void>>> contexts;
  Node rendered;
  std::uint32_t dom_parent = 0;
};

struct TaskSlot {
  std::uint32_t gen = 0;
  bool alive = false;
  bool running = false;
  bool cancelled = false;
  std::coroutine_handle<> root;
  Instance* owner = nullptr;
};

// Per DOM id: the listeners, and the `value`/`checked` the last render gave the element (so an
// input the application did not take can be put back).
struct ListenerEntry {
  Instance* owner = nullptr;
  std::vector<Listener> listeners;
  std::uint32_t epoch = 0;  // changes whenever the id is given to a new node
  std::optional<std::string> value;
  std::optional<bool> checked;
};

class RuntimeExecutor;

// Where to insert when appending at the end of a range of children: before DOM node `id`
// (0: at the end of the parent), or, when not yet known, right after instance `of`'s own range.
struct Anchor {
  std::uint32_t id = 0;
  bool known = true;
  Instance* of = nullptr;
};

// What the running code is, for as long as this object lives: the instance whose hooks, tasks
// and cleanups it adds to (the root scope: none), the graph node that subscribes what it reads
// (index + 1; 0: nothing), and whether a component is rendering. The previous context comes
// back on destruction, also when an exception leaves the scope.
class ContextScope {
 public:
  ContextScope(Runtime& rt, Instance* instance, std::uint32_t tracking, bool rendering);
  ~ContextScope();
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;

 private:
  Runtime& rt_;
  Instance* instance_;
  std::uint32_t tracking_;
  bool rendering_;
};

}  // namespace detail

// What a load run yields: the value, or why there is none (a text a person can read; it may be
// empty when the load has nothing to say).
template <class T>
using Loaded = base::Result<T, std::string>;

template <class T>
class Signal;
template <class T>
class Memo;
template <class T>
class Resource;
class Scope;
namespace detail {
template <class T>
Task<void> drive_resource(Runtime* rt, SlotRef value, Task<Loaded<T>> run);
}  // namespace detail
// Declared here for their default arguments: Runtime befriends them (defined further down).
template <class F, class T = std::decay_t<std::invoke_result_t<F&>>>
Memo<T> create_memo(F f);
template <class F, class T = std::decay_t<std::invoke_result_t<F&>>>
Memo<T> use_memo(F f);
template <class F, class T = std::decay_t<std::invoke_result_t<F&>>>
T& use_hook(F make);

// What the page said, decoded (ui/PROTOCOL.md, "Messages").
struct PageMessage {
  enum class Type { ready, event, nav, open } type = Type::ready;
  std::string path;  // ready, nav
  std::string url;   // open
  std::uint32_t node = 0;
  Event event;
};
std::optional<PageMessage> parse_page_message(std::string_view text);

class Runtime {
 public:
  explicit Runtime(Host& host);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // ---- host side (ui/host.hpp) ----

  // Render `root` (usually ui::component(App)) at `initial_path` and deliver the first batch.
  void mount(Node root, std::string initial_path = "/");
  // One page message (ui/PROTOCOL.md). Malformed messages are ignored.
  void handle_message(std::string_view text);
  void handle_message(const PageMessage& message);
  // Resume the tasks whose sleep is over.
  void run_timers();
  // Send the whole document again, preceded by a reset (the page reloaded).
  void resync();
  // After an exception left one of the calls above, the runtime may be half-way through an
  // update: its destructor then frees everything without running cleanups or unmounting.
  void abandon() { abandoned_ = true; }

  Host& host() { return host_; }
  // The current location path (what the router parses).
  std::string path() const;

  // Run `f` as if it were an event: inside this runtime, then settle and deliver the edits.
  template <class F>
  decltype(auto) run(F&& f) {
    Enter enter(*this);
    if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
      f();
      flush();
    } else {
      decltype(auto) r = f();
      flush();
      return r;
    }
  }

  // Give a global a value of this runtime's own before anything reads it (tests inject fakes).
  template <class T>
  void set_global(const Global<T>& g, T value);

  // The runtime whose code is running on this thread; fails a check when there is none.
  static Runtime& current();
  static Runtime* current_or_null();

  // Makes `rt` the current runtime of this thread with a neutral context (no instance, nothing
  // tracked, not rendering) until destroyed.
  class Enter {
   public:
    explicit Enter(Runtime& rt);
    ~Enter();
    Enter(const Enter&) = delete;
    Enter& operator=(const Enter&) = delete;

   private:
    Runtime* previous_;
    detail::ContextScope context_;
  };

 private:
  // Everything below is the runtime's own. Application code reaches it only through the
  // handles, hooks and functions of this library, which are its friends; a new one that needs
  // the internals is added to this list rather than the internals made public.
  template <class>
  friend class Signal;
  template <class>
  friend class Memo;
  template <class>
  friend class Resource;
  template <class>
  friend class Global;
  friend class Scope;
  friend class detail::ContextScope;
  friend class detail::RuntimeExecutor;
  template <class T>
  friend Signal<T> create_signal(T initial);
  template <class F, class T>
  friend Memo<T> create_memo(F f);
  template <class F>
  friend void create_effect(F f);
  template <class F>
  friend auto create_resource(F load);
  template <class F>
  friend decltype(auto) untrack(F&& f);
  template <class T>
  friend Signal<T> use_signal(T initial);
  template <class F, class T>
  friend Memo<T> use_memo(F f);
  template <class F>
  friend void use_effect(F f);
  template <class F>
  friend auto use_resource(F load);
  template <class F, class T>
  friend T& use_hook(F make);
  template <class T>
  friend void provide_context(T value);
  template <class T>
  friend std::optional<T> try_use_context();
  template <class T>
  friend Task<void> detail::drive_resource(Runtime* rt, detail::SlotRef value, Task<Loaded<T>> run);
  friend void on_cleanup(std::function<void()> f);
  friend void use_cleanup(std::function<void()> f);
  friend void spawn(Task<void> task);
  friend Scope use_scope();
  friend std::string use_location();
  friend void navigate_path(std::string path, bool replace);
  friend void detail::resume_task(const detail::TaskContext&, std::coroutine_handle<>);
  friend void detail::schedule_timer(const detail::TaskContext&, Duration, std::coroutine_handle<>);
  friend std::shared_ptr<detail::Executor> detail::executor_of(Runtime* runtime);

  // ---- the running context and hooks (runtime.cpp) ----
  detail::Instance& owner();               // current instance, or the root scope
  detail::Instance& rendering_instance();  // fails unless a component is rendering
  detail::HookSlot* next_hook(detail::HookKind kind);
  void push_hook(detail::HookSlot slot);
  std::shared_ptr<void>& global_slot(const void* key);
  std::uint32_t exchange_tracking(std::uint32_t t) { return std::exchange(tracking_, t); }
  void navigate_path(std::string path, bool replace = false);
  detail::SlotRef location_ref() const { return location_; }
  void dispatch(const PageMessage& message);
  void emit_full(const Node& n, std::uint32_t parent);

  // ---- the reactive graph (graph.cpp) ----
  detail::SlotRef create_node(detail::GraphKind kind, std::unique_ptr<detail::ValueBox> value,
                              std::function<bool()> compute);
  detail::GraphNode& node(detail::SlotRef ref, const char* what);
  template <class T>
  T& value_of(detail::SlotRef ref, const char* what) {
    return static_cast<detail::Box<T>&>(*node(ref, what).value).value;
  }
  void track(std::uint32_t index);
  void notify(std::uint32_t index);  // a signal's value changed
  void update_if_necessary(std::uint32_t index);
  void recompute(std::uint32_t index);
  void schedule(std::uint32_t index);
  void mark(std::uint32_t index, detail::GraphState state);
  void clear_sources(std::uint32_t index);
  void free_node(std::uint32_t index);
  bool leaf_needs_run(std::uint32_t index);

  // ---- the scheduler: settling, tasks, timers (scheduler.cpp) ----
  void flush();
  detail::TaskRef start_task(std::coroutine_handle<> root, detail::TaskContext* context,
                             bool track_first_run);
  void cancel_task(detail::TaskRef ref);
  bool task_alive(detail::TaskRef ref) const;
  void resume(detail::TaskRef ref, std::coroutine_handle<> h);
  void resume_impl(detail::TaskRef ref, std::coroutine_handle<> h, bool keep_tracking);
  void finish_task(detail::TaskRef ref);
  void add_timer(detail::TaskRef ref, Duration delay, std::coroutine_handle<> h);
  void request_wake();
  std::shared_ptr<detail::Executor> executor() const;
  // Start `task` owned by `owner` instead of the running component (ui::Scope).
  void start_on(detail::Instance& owner, Task<void> task);

  // ---- component instances and the diff (diff.cpp) ----
  detail::Instance* create_instance(detail::Instance* parent,
                                    std::shared_ptr<const detail::ComponentBase> component,
                                    std::uint32_t dom_parent);
  void dispose_instance(detail::Instance* inst);
  Node render_instance(detail::Instance* inst);
  void rerender(detail::Instance* inst, detail::Anchor& after);
  void mount_node(Node& n, detail::Instance* owner, std::uint32_t parent, std::uint32_t before);
  void unmount_node(Node& n, bool remove_dom);
  void patch_node(Node& old_node, Node& new_node, detail::Instance* owner, std::uint32_t parent,
                  detail::Anchor& after);
  void patch_children(std::vector<Node>& old_children, std::vector<Node>& new_children,
                      detail::Instance* owner, std::uint32_t parent, detail::Anchor after);
  void replace_single(Node& old_node, Node& new_node, detail::Instance* owner, std::uint32_t parent,
                      detail::Anchor& after);
  std::uint32_t resolve(detail::Anchor& a);
  std::uint32_t next_dom_after(detail::Instance* inst);
  void move_node(Node& n, std::uint32_t parent, std::uint32_t before);
  std::uint32_t first_dom(const Node& n) const;
  int find_after(Node& n, detail::Instance* target, std::uint32_t& out);
  int find_in_list(std::vector<Node>& list, detail::Instance* target, std::uint32_t& out);
  void release_subtree(Node& n);

  // ---- DOM ids, listeners and head links (dom_ids.cpp) ----
  std::uint32_t alloc_dom();
  void release_dom(std::uint32_t id);
  void set_listeners(std::uint32_t dom, detail::Instance* owner, std::vector<Listener>& new_ls,
                     bool fresh);
  void note_controlled(std::uint32_t dom, const std::vector<Prop>& props);
  void restore_controlled(const PageMessage& m, std::uint32_t epoch);
  void head_add(const Node& n);
  void head_remove(const Node& n);

  Host& host_;
  std::shared_ptr<detail::RuntimeExecutor> executor_;
  EditWriter edits_;
  bool mounted_ = false;
  bool abandoned_ = false;

  // the running context (see detail::ContextScope)
  detail::Instance* root_scope_ = nullptr;
  detail::Instance* current_instance_ = nullptr;
  bool rendering_ = false;
  std::uint32_t tracking_ = 0;  // graph node index + 1; 0 = not tracking
  std::unordered_map<const void*, std::shared_ptr<void>> globals_;
  detail::SlotRef location_;

  // the reactive graph
  std::deque<detail::GraphNode> nodes_;  // deque: references stay valid while nodes are added
  std::vector<std::uint32_t> free_nodes_;

  // the scheduler
  std::vector<detail::SlotRef> pending_renders_;
  std::vector<detail::SlotRef> pending_effects_;
  bool flushing_ = false;
  bool suppress_delivery_ = false;
  std::vector<detail::TaskSlot> tasks_;
  std::vector<std::uint32_t> free_tasks_;
  struct Timer {
    TimePoint due;
    std::uint64_t seq;
    detail::TaskRef ref;
    std::coroutine_handle<> h;
  };
  std::vector<Timer> timers_;  // a heap on (due, seq)
  std::uint64_t timer_seq_ = 0;
  std::optional<TimePoint> requested_wake_;

  // component instances
  std::vector<std::unique_ptr<detail::Instance>> instances_;
  std::vector<std::uint32_t> free_instances_;

  // DOM ids, listeners, head links
  std::vector<detail::ListenerEntry> listeners_;  // by dom id
  std::vector<std::uint32_t> free_dom_;
  std::uint32_t next_dom_ = kFirstNodeId;
  struct HeadEntry {
    std::string rel, href;
    std::uint32_t dom = 0;
    std::uint32_t users = 0;
  };
  std::vector<HeadEntry> head_;
};

// ---- reactive handles ----

// A state cell. get() reads and subscribes the running component/memo/effect; peek() reads
// without subscribing; set() and update() notify every reader.
template <class T>
class Signal {
 public:
  Signal() = default;
  Signal(Runtime* rt, detail::SlotRef ref) : rt_(rt), ref_(ref) {}

  T get() const {
    rt_->track(checked().index);
    return rt_->value_of<T>(ref_, "signal");
  }
  T peek() const { return rt_->value_of<T>(checked(), "signal"); }
  T operator()() const { return get(); }
  // Borrow the value without copying it (tracked).
  template <class F>
  decltype(auto) with(F&& f) const {
    rt_->track(checked().index);
    return std::forward<F>(f)(std::as_const(rt_->value_of<T>(ref_, "signal")));
  }
  void set(T v) const {
    rt_->value_of<T>(checked(), "signal") = std::move(v);
    rt_->notify(ref_.index);
  }
  // Change the value in place: update([](auto& list) { list.push_back(x); }).
  template <class F>
  void update(F&& f) const {
    std::forward<F>(f)(rt_->value_of<T>(checked(), "signal"));
    rt_->notify(ref_.index);
  }

  detail::SlotRef ref() const { return ref_; }
  friend bool operator==(const Signal&, const Signal&) = default;

 private:
  detail::SlotRef checked() const {
    if (!rt_) detail::fail("empty Signal handle used");
    return ref_;
  }
  Runtime* rt_ = nullptr;
  detail::SlotRef ref_;
};

// A derived value, recomputed when what it read changes, and propagated only when it differs.
template <class T>
class Memo {
 public:
  Memo() = default;
  Memo(Runtime* rt, detail::SlotRef ref) : rt_(rt), ref_(ref) {}

  T get() const {
    if (!rt_) detail::fail("empty Memo handle used");
    rt_->node(ref_, "memo");
    rt_->update_if_necessary(ref_.index);
    rt_->track(ref_.index);
    return rt_->value_of<T>(ref_, "memo");
  }
  T peek() const {
    if (!rt_) detail::fail("empty Memo handle used");
    rt_->node(ref_, "memo");
    rt_->update_if_necessary(ref_.index);
    return rt_->value_of<T>(ref_, "memo");
  }
  T operator()() const { return get(); }
  detail::SlotRef ref() const { return ref_; }
  friend bool operator==(const Memo&, const Memo&) = default;

 private:
  Runtime* rt_ = nullptr;
  detail::SlotRef ref_;
};

// Where an asynchronous load stands. A reload keeps the last value until its own answer lands.
enum class LoadStatus : std::uint8_t { loading, ready, failed };

template <class T>
struct AsyncValue {
  std::optional<T> value;
  LoadStatus status = LoadStatus::loading;
  std::string error;  // set when failed
};

namespace detail {
template <class T>
struct ResourceState {
  std::function<Task<Loaded<T>>()> load;
  TaskRef run;
  SlotRef value;
};

// Loads written as Task<std::optional<T>> say "nothing" without a reason.
template <class T>
Task<Loaded<T>> as_loaded(Task<std::optional<T>> run) {
  std::optional<T> result = co_await std::move(run);
  if (!result) co_return base::unexpected(std::string());
  co_return std::move(*result);
}

template <class T>
Task<void> drive_resource(Runtime* rt, SlotRef value, Task<Loaded<T>> run) {
  Loaded<T> result = co_await std::move(run);
  auto& state = rt->value_of<AsyncValue<T>>(value, "resource");
  if (result) {
    state.value = std::move(*result);
    state.status = LoadStatus::ready;
    state.error.clear();
  } else {
    // A failed load shows no stale data as if it were current.
    state.value.reset();
    state.status = LoadStatus::failed;
    state.error = std::move(result.error());
  }
  rt->notify(value.index);
}

template <class R>
struct LoadedType;
template <class T>
struct LoadedType<Task<std::optional<T>>> {
  using type = T;
};
template <class T>
struct LoadedType<Task<Loaded<T>>> {
  using type = T;
};
}  // namespace detail

// An asynchronous load with its status: loading (first run or a reload: the last value stays
// readable), ready (with its value) or failed (with a reason). The synchronous part of the load
// (up to its first suspension) is tracked: when what it read changes, the load restarts. A
// restarted or abandoned run never applies its result.
template <class T>
class Resource {
 public:
  Resource() = default;
  Resource(Runtime* rt, detail::SlotRef value, detail::SlotRef source)
      : rt_(rt), value_(value), source_(source) {}

  // The value of the last successful run (kept while reloading); none before one and after a
  // failure.
  std::optional<T> get() const { return state().value; }
  std::optional<T> peek() const { return cell().value; }
  std::optional<T> operator()() const { return get(); }
  AsyncValue<T> state() const {
    check();
    rt_->track(value_.index);
    return cell();
  }
  LoadStatus status() const {
    return state_field([](auto& c) { return c.status; });
  }
  bool loading() const { return status() == LoadStatus::loading; }
  // The reason of a failed run; none while loading or ready.
  std::optional<std::string> error() const {
    return state_field([](auto& c) -> std::optional<std::string> {
      if (c.status != LoadStatus::failed) return std::nullopt;
      return c.error;
    });
  }
  // Start the load again (the running one, if any, is abandoned).
  void restart() const {
    check();
    rt_->node(source_, "resource");
    rt_->mark(source_.index, detail::GraphState::dirty);
  }
  detail::SlotRef value_ref() const { return value_; }
  detail::SlotRef source_ref() const { return source_; }
  friend bool operator==(const Resource&, const Resource&) = default;

 private:
  void check() const {
    if (!rt_) detail::fail("empty Resource handle used");
  }
  const AsyncValue<T>& cell() const {
    check();
    return rt_->value_of<AsyncValue<T>>(value_, "resource");
  }
  template <class F>
  auto state_field(F f) const {
    check();
    rt_->track(value_.index);
    return f(cell());
  }
  Runtime* rt_ = nullptr;
  detail::SlotRef value_;
  detail::SlotRef source_;
};

// ---- creating reactive state (owned by the running component, or the runtime) ----

template <class T>
Signal<T> create_signal(T initial) {
  Runtime& rt = Runtime::current();
  auto ref = rt.create_node(detail::GraphKind::signal,
                            std::make_unique<detail::Box<T>>(std::move(initial)), nullptr);
  return Signal<T>(&rt, ref);
}

template <class F, class T>
Memo<T> create_memo(F f) {
  Runtime& rt = Runtime::current();
  auto ref = rt.create_node(detail::GraphKind::memo, nullptr, nullptr);
  rt.node(ref, "memo").compute = [rt_ptr = &rt, ref, f = std::move(f)]() mutable -> bool {
    T next = f();
    auto& box = rt_ptr->node(ref, "memo").value;
    if (box) {
      auto& current = static_cast<detail::Box<T>&>(*box).value;
      if constexpr (std::equality_comparable<T>) {
        if (current == next) return false;
      }
      current = std::move(next);
    } else {
      box = std::make_unique<detail::Box<T>>(std::move(next));
    }
    return true;
  };
  rt.recompute(ref.index);
  return Memo<T>(&rt, ref);
}

// Runs after the render pass in which something it read changed (and once after creation).
template <class F>
void create_effect(F f) {
  Runtime& rt = Runtime::current();
  auto ref =
      rt.create_node(detail::GraphKind::effect, nullptr, [f = std::move(f)]() mutable -> bool {
        f();
        return false;
      });
  rt.mark(ref.index, detail::GraphState::dirty);
}

// `load` returns a Task<std::optional<T>> (nothing: failed without a reason) or a
// Task<ui::Loaded<T>> (failed with the reason); it is called again for every run, so capture
// handles and values that do not change.
template <class F>
auto create_resource(F load) {
  using V = typename detail::LoadedType<std::invoke_result_t<F&>>::type;
  Runtime& rt = Runtime::current();
  auto value =
      rt.create_node(detail::GraphKind::signal,
                     std::make_unique<detail::Box<AsyncValue<V>>>(AsyncValue<V>{}), nullptr);
  auto state = std::make_shared<detail::ResourceState<V>>();
  if constexpr (std::is_same_v<std::invoke_result_t<F&>, Task<Loaded<V>>>) {
    state->load = std::move(load);
  } else {
    state->load = [load = std::move(load)]() mutable { return detail::as_loaded<V>(load()); };
  }
  state->value = value;
  auto source = rt.create_node(detail::GraphKind::resource, nullptr, nullptr);
  rt.node(source, "resource").compute = [rt_ptr = &rt, state]() -> bool {
    rt_ptr->cancel_task(state->run);
    auto& cell = rt_ptr->value_of<AsyncValue<V>>(state->value, "resource");
    if (cell.status != LoadStatus::loading) {
      cell.status = LoadStatus::loading;
      rt_ptr->notify(state->value.index);
    }
    Task<void> driver = detail::drive_resource<V>(rt_ptr, state->value, state->load());
    auto h = driver.release();
    state->run = rt_ptr->start_task(h, &h.promise().context, /*track_first_run=*/true);
    return false;
  };
  rt.mark(source.index, detail::GraphState::dirty);
  return Resource<V>(&rt, value, source);
}

// Reads inside `f` subscribe nothing: "read without reacting".
template <class F>
decltype(auto) untrack(F&& f) {
  struct Restore {
    Runtime& rt;
    std::uint32_t saved;
    ~Restore() { rt.exchange_tracking(saved); }
  };
  Runtime& rt = Runtime::current();
  Restore restore{rt, rt.exchange_tracking(0)};
  return std::forward<F>(f)();
}

// Runs when the current owner (component instance) unmounts, children first.
void on_cleanup(std::function<void()> f);

// ---- hooks: the same calls, kept across renders of one component instance ----

template <class T>
Signal<T> use_signal(T initial) {
  Runtime& rt = Runtime::current();
  if (auto* slot = rt.next_hook(detail::HookKind::signal)) return Signal<T>(&rt, slot->ref);
  auto s = create_signal<T>(std::move(initial));
  rt.push_hook({detail::HookKind::signal, s.ref(), nullptr});
  return s;
}

template <class F, class T>
Memo<T> use_memo(F f) {
  Runtime& rt = Runtime::current();
  if (auto* slot = rt.next_hook(detail::HookKind::memo)) return Memo<T>(&rt, slot->ref);
  auto m = create_memo(std::move(f));
  rt.push_hook({detail::HookKind::memo, m.ref(), nullptr});
  return m;
}

template <class F>
void use_effect(F f) {
  Runtime& rt = Runtime::current();
  if (rt.next_hook(detail::HookKind::effect)) return;
  create_effect(std::move(f));
  rt.push_hook({detail::HookKind::effect, {}, nullptr});
}

template <class F>
auto use_resource(F load) {
  Runtime& rt = Runtime::current();
  using V = typename detail::LoadedType<std::invoke_result_t<F&>>::type;
  if (auto* slot = rt.next_hook(detail::HookKind::resource)) {
    auto& refs = *static_cast<std::pair<detail::SlotRef, detail::SlotRef>*>(slot->data.get());
    return Resource<V>(&rt, refs.first, refs.second);
  }
  auto r = create_resource(std::move(load));
  rt.push_hook({detail::HookKind::resource,
                {},
                std::make_shared<std::pair<detail::SlotRef, detail::SlotRef>>(r.value_ref(),
                                                                              r.source_ref())});
  return r;
}

// A value made once per instance and kept (a Callback that stays identical, a parsed table).
template <class F, class T>
T& use_hook(F make) {
  Runtime& rt = Runtime::current();
  if (auto* slot = rt.next_hook(detail::HookKind::value)) return *static_cast<T*>(slot->data.get());
  auto data = std::make_shared<T>(make());
  T& ref = *data;
  rt.push_hook({detail::HookKind::value, {}, std::move(data)});
  return ref;
}

// Registers `f` once for this instance; it runs when the instance unmounts.
void use_cleanup(std::function<void()> f);

// ---- context: a value provided by a component, read by any descendant ----

template <class T>
void provide_context(T value) {
  auto& inst = Runtime::current().owner();
  for (auto& [type, data] : inst.contexts) {
    if (type == std::type_index(typeid(T))) {
      *static_cast<T*>(data.get()) = std::move(value);
      return;
    }
  }
  inst.contexts.emplace_back(std::type_index(typeid(T)), std::make_shared<T>(std::move(value)));
}

template <class T>
std::optional<T> try_use_context() {
  for (auto* inst = &Runtime::current().owner(); inst; inst = inst->parent) {
    for (auto& [type, data] : inst->contexts) {
      if (type == std::type_index(typeid(T))) return *static_cast<T*>(data.get());
    }
  }
  return std::nullopt;
}

template <class T>
T use_context() {
  auto v = try_use_context<T>();
  if (!v) detail::fail("use_context: no ancestor provides this context type");
  return std::move(*v);
}

// ---- application globals: one value per runtime, made on first use ----
//
//   inline const ui::Global<ui::Signal<std::optional<User>>> USER(
//       [] { return ui::create_signal<std::optional<User>>(std::nullopt); });
//   ... USER().set(user);
template <class T>
class Global {
 public:
  explicit Global(std::function<T()> make) : make_(std::move(make)) {}
  T& operator()() const {
    Runtime& rt = Runtime::current();
    auto& slot = rt.global_slot(this);
    if (!slot) {
      Runtime::Enter enter(rt);  // made in the runtime's own scope, whoever asks first
      slot = std::make_shared<T>(make_());
    }
    return *static_cast<T*>(slot.get());
  }

 private:
  std::function<T()> make_;
};

template <class T>
void Runtime::set_global(const Global<T>& g, T value) {
  global_slot(&g) = std::make_shared<T>(std::move(value));
}

}  // namespace ui
