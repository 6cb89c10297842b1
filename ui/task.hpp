#pragma once
// Coroutine tasks of the UI thread. A task belongs to the component that started it; when that
// component unmounts, the task's frame is destroyed at its current suspension point, so nothing
// after that await ever runs and no result of it is applied. Every resumption happens on the UI
// thread, through the runtime, which checks first that the task is still alive.

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "ui/check.hpp"
#include "ui/host.hpp"

namespace ui {

class Runtime;

namespace detail {

struct TaskRef {
  std::uint32_t index = 0;
  std::uint32_t gen = 0;
};

// Which runtime and which task slot a coroutine frame runs under; copied from a task to the
// tasks it awaits so that awaitables deep inside can reach the runtime.
struct TaskContext {
  Runtime* runtime = nullptr;
  TaskRef ref;
};

struct PromiseBase {
  TaskContext context;
  std::coroutine_handle<> continuation;
};

// Resumes `h` on behalf of task `ctx.ref`, unless that task has ended. UI thread only.
void resume_task(const TaskContext& ctx, std::coroutine_handle<> h);
void schedule_timer(const TaskContext& ctx, Duration delay, std::coroutine_handle<> h);

// The thread-safe way back onto the UI thread. It outlives its runtime: work posted after the
// runtime is gone does nothing.
class Executor : public std::enable_shared_from_this<Executor> {
 public:
  virtual ~Executor() = default;
  virtual void post(std::function<void()> work) = 0;
};
std::shared_ptr<Executor> executor_of(Runtime* runtime);

struct FinalAwaiter {
  bool await_ready() const noexcept { return false; }
  template <class P>
  std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) const noexcept {
    auto next = h.promise().continuation;
    return next ? next : std::noop_coroutine();
  }
  void await_resume() const noexcept {}
};

template <class Promise>
struct TaskAwaiter {
  std::coroutine_handle<Promise> child;
  bool await_ready() const noexcept { return false; }
  template <class P>
  std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) noexcept {
    child.promise().continuation = parent;
    child.promise().context = parent.promise().context;
    return child;
  }
  decltype(auto) await_resume() { return child.promise().take(); }
};

}  // namespace detail

template <class T>
class Task;

namespace detail {

// What a task's promise keeps of its result; the only part in which Task<T> and Task<void> differ.
template <class T>
struct TaskResult {
  std::optional<T> value;
  template <class U>
  void return_value(U&& v) {
    value.emplace(std::forward<U>(v));
  }
  T take() { return std::move(*value); }
};
template <>
struct TaskResult<void> {
  void return_void() {}
  void take() {}
};

}  // namespace detail

// A lazily started coroutine. Await it from another task (`co_await load();`), or hand a
// Task<void> to ui::spawn(). Exceptions are not part of the UI loop: one escaping a task leaves
// through the call that resumed it, and the host core ends the page's instance (ui/host_core.hpp).
template <class T = void>
class [[nodiscard]] Task {
 public:
  using value_type = T;
  struct promise_type : detail::PromiseBase, detail::TaskResult<T> {
    Task get_return_object() {
      return Task(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    detail::FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() { throw; }
  };

  Task(Task&& other) noexcept : h_(std::exchange(other.h_, {})) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      if (h_) h_.destroy();
      h_ = std::exchange(other.h_, {});
    }
    return *this;
  }
  ~Task() {
    if (h_) h_.destroy();
  }

  detail::TaskAwaiter<promise_type> operator co_await() && noexcept { return {h_}; }
  std::coroutine_handle<promise_type> release() { return std::exchange(h_, {}); }

 private:
  explicit Task(std::coroutine_handle<promise_type> h) : h_(h) {}
  std::coroutine_handle<promise_type> h_;
};

// Start a task now, owned by the component whose handler, effect or task is running (or by the
// runtime when none is). It runs until its first suspension before spawn() returns.
void spawn(Task<void> task);

// `co_await ui::sleep(333ms)`: resumes after the delay on the runtime's clock.
struct SleepAwaiter {
  Duration delay;
  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) const {
    detail::schedule_timer(h.promise().context, delay, h);
  }
  void await_resume() const noexcept {}
};
inline SleepAwaiter sleep(Duration delay) {
  return {delay};
}

// Await any callback-style asynchronous operation, whichever thread it completes on:
//
//   Response r = co_await ui::from_callback<Response>(
//       [&](auto done) { client.send(request, std::move(done)); });
//
// `start` receives a std::function<void(T)>; calling it (from any thread, once) posts the value
// to the UI thread and resumes the task there. If the task has ended by then (its component
// unmounted), the value is dropped. A second call is ignored.
namespace detail {
template <class T>
struct CallbackState {
  std::optional<T> value;
  bool delivered = false;
};

template <class T, class Start>
struct CallbackAwaiter {
  Start start;
  std::shared_ptr<CallbackState<T>> state = std::make_shared<CallbackState<T>>();
  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) {
    TaskContext ctx = h.promise().context;
    if (!ctx.runtime) fail("from_callback awaited outside a runtime task");
    std::function<void(T)> done = [ex = executor_of(ctx.runtime), ctx,
                                   resume_at = std::coroutine_handle<>(h), st = state](T v) {
      auto boxed = std::make_shared<T>(std::move(v));
      ex->post([ctx, resume_at, st, boxed] {
        if (st->delivered) return;
        st->delivered = true;
        st->value.emplace(std::move(*boxed));
        resume_task(ctx, resume_at);
      });
    };
    std::move(start)(std::move(done));
  }
  T await_resume() { return std::move(*state->value); }
};
}  // namespace detail

template <class T, class Start>
detail::CallbackAwaiter<T, std::decay_t<Start>> from_callback(Start&& start) {
  return {std::forward<Start>(start)};
}

}  // namespace ui
