#pragma once
// A write started by a button: busy while it runs, the error of its last attempt, and the run.
//
//   auto save = ui::use_action<Error>();
//   ... ui::on_click([=] { save.run(rename(id, title.peek())); })   // Task<std::optional<Error>>
//   ... ui::disabled(save.busy.get()), save.busy.get() ? "Saving..." : "Save"
//   ... if (auto e = save.error.get()) ui::el("div", ui::cls("error"), e->display())
//
// The task returns the error to show, or none on success; it runs on the component that calls
// run() and ends with it.

#include <optional>
#include <utility>

#include "ui/runtime.hpp"
#include "ui/task.hpp"

namespace ui {

template <class E>
struct Action {
  Signal<bool> busy;
  Signal<std::optional<E>> error;

  // Clears the error and sets busy, then runs `work`. A run asked for while one is in flight is
  // ignored: a double click must not send the write twice.
  void run(Task<std::optional<E>> work) const {
    if (busy.peek()) return;
    busy.set(true);
    error.set(std::nullopt);
    spawn(drive(*this, std::move(work)));
  }
  // Sets the error without running anything (a check that failed before any request).
  void fail(E e) const { error.set(std::move(e)); }
  friend bool operator==(const Action&, const Action&) = default;

 private:
  static Task<void> drive(Action self, Task<std::optional<E>> work) {
    std::optional<E> failure = co_await std::move(work);
    if (failure) self.error.set(std::move(failure));
    self.busy.set(false);
  }
};

template <class E>
Action<E> use_action() {
  return Action<E>{use_signal(false), use_signal<std::optional<E>>(std::nullopt)};
}

}  // namespace ui
