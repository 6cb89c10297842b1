/*
 * Formats an Error as the text a form shows: std::visit picks one lambda per kind, and Overloaded
 * merges the three lambdas into a single callable.
 */
#include "app/src/error/error.hpp"

namespace app {
namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

}  // namespace

std::string Error::display() const {
  return std::visit(
      Overloaded{
          [](const Login& e) {
            return "LoginError: " + e.cause + " (feedback: " + e.feedback + ")";
          },
          [](const Network& e) { return "Network Error: " + e.feedback + " (" + e.cause + ")"; },
          [](const Generic& e) { return "Generic Error: " + e.message; },
      },
      kind_);
}

}  // namespace app
