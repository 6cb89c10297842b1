#pragma once
// A shared callable compared by identity: two copies of one Callback are equal, two Callbacks
// made from equal-looking lambdas are not. Props holding handlers can then be compared by value.
// One allocation per callable (the callable lives inside the shared block).

#include <memory>
#include <type_traits>
#include <utility>

namespace ui {

template <class Sig>
class Callback;

template <class R, class... A>
class Callback<R(A...)> {
  struct Base {
    virtual ~Base() = default;
    virtual R call(A... args) = 0;
  };
  template <class F>
  struct Impl final : Base {
    explicit Impl(F f) : f(std::move(f)) {}
    R call(A... args) override { return f(std::forward<A>(args)...); }
    F f;
  };

 public:
  Callback() = default;
  template <class F>
  requires(!std::is_same_v<std::decay_t<F>, Callback> && std::is_invocable_r_v<R, F&, A...>)
      Callback(F&& f)  // NOLINT: implicit on purpose, handlers are written as lambdas
      : f_(std::make_shared<Impl<std::decay_t<F>>>(std::forward<F>(f))) {}

  R operator()(A... args) const { return f_->call(std::forward<A>(args)...); }
  explicit operator bool() const { return f_ != nullptr; }

  friend bool operator==(const Callback& a, const Callback& b) { return a.f_ == b.f_; }

 private:
  std::shared_ptr<Base> f_;
};

}  // namespace ui
