#pragma once
// A component instance that other components can start tasks on. A write whose follow-up must
// happen even when the component that asked for it is gone (a rename whose list reload must
// land after the user moved on) runs on a longer-lived scope instead of on the asking component.
//
//   // in a component that lives for the whole run:
//   auto scope = ui::use_scope();
//   ... provide it, or capture it in the handlers handed down
//   // anywhere below:
//   scope.spawn(rename_and_reload(id, title));

#include <functional>
#include <memory>

#include "ui/runtime.hpp"
#include "ui/task.hpp"

namespace ui {

namespace detail {
struct ScopeToken {
  Runtime* runtime = nullptr;
  Instance* instance = nullptr;
  bool alive = true;
};
}  // namespace detail

class Scope {
 public:
  Scope() = default;
  explicit Scope(std::shared_ptr<detail::ScopeToken> token) : token_(std::move(token)) {}

  // Starts `task` owned by this scope's instance. Once the instance has unmounted the task is
  // dropped unstarted, like any task of an unmounted component.
  void spawn(Task<void> task) const;
  bool alive() const { return token_ && token_->alive; }
  friend bool operator==(const Scope&, const Scope&) = default;

 private:
  std::shared_ptr<detail::ScopeToken> token_;
};

// The rendering component's scope (the same handle on every render).
Scope use_scope();

}  // namespace ui

namespace ui {

namespace detail {
template <class T>
Task<void> run_and_report(Task<T> work, std::function<void(T)> done) {
  done(co_await std::move(work));
}
}  // namespace detail

// Runs `work` on `scope` and awaits its result here. When the awaiting component unmounts first,
// `work` still runs to its end on the scope (its follow-up happens) and only the report is lost.
template <class T>
Task<T> run_on(Scope scope, Task<T> work) {
  co_return co_await from_callback<T>([&](std::function<void(T)> done) {
    scope.spawn(detail::run_and_report<T>(std::move(work), std::move(done)));
  });
}

}  // namespace ui
