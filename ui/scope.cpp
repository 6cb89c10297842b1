/*
 * Scope handles start tasks on the instance that rendered `use_scope`; a shared token is flagged
 * dead by that instance's cleanup, so later spawns on it are dropped.
 */
#include "ui/scope.hpp"

namespace ui {

void Scope::spawn(Task<void> task) const {
  if (!alive()) return;  // `task` is destroyed unstarted
  token_->runtime->start_on(*token_->instance, std::move(task));
}

Scope use_scope() {
  Runtime& rt = Runtime::current();
  auto& token = use_hook([&rt] {
    return std::make_shared<detail::ScopeToken>(
        detail::ScopeToken{&rt, &rt.rendering_instance(), true});
  });
  use_cleanup([token] { token->alive = false; });
  return Scope(token);
}

}  // namespace ui
