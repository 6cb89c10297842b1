#pragma once
// Runtime checks. A check fails when the application misuses the runtime (a handle used after
// its owner unmounted, hooks out of order, updates that never settle): from then on the state of
// that page cannot be trusted, but nothing outside it is touched. So a failed check throws
// ui::CheckFailure, and the host core (ui/host_core.hpp) ends that page's instance at the edge
// of the event loop while every other instance of the process carries on. In tests it fails the
// test that caused it.

#include <stdexcept>

namespace ui {

class CheckFailure : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

namespace detail {
[[noreturn]] void fail(const char* what);
}  // namespace detail

}  // namespace ui
