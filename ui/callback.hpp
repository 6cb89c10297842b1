#pragma once
// A shared callable compared by identity: two copies of one Callback are equal, two Callbacks
// made from equal-looking lambdas are not. Props holding handlers can then be compared by value.

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace ui {

template <class Sig>
class Callback;

template <class R, class... A>
class Callback<R(A...)> {
 public:
  Callback() = default;
  template <class F>
  requires(!std::is_same_v<std::decay_t<F>, Callback> && std::is_invocable_r_v<R, F&, A...>)
      Callback(F&& f)  // NOLINT: implicit on purpose, handlers are written as lambdas
      : f_(std::make_shared<std::function<R(A...)>>(std::forward<F>(f))) {}

  R operator()(A... args) const { return (*f_)(std::forward<A>(args)...); }
  explicit operator bool() const { return f_ != nullptr; }

  friend bool operator==(const Callback& a, const Callback& b) { return a.f_ == b.f_; }

 private:
  std::shared_ptr<std::function<R(A...)>> f_;
};

}  // namespace ui
