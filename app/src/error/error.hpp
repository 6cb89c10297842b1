#pragma once
// The error a form keeps in its error cell. Only its display text is ever shown.

#include <string>
#include <variant>

#include "net/http.hpp"

namespace app {

class Error {
 public:
  struct Login {
    std::string cause;  // the HTTP client's description
    std::string feedback;
    friend bool operator==(const Login&, const Login&) = default;
  };
  struct Network {
    std::string cause;  // the HTTP client's description
    std::string feedback;
    friend bool operator==(const Network&, const Network&) = default;
  };
  struct Generic {
    std::string message;
    friend bool operator==(const Generic&, const Generic&) = default;
  };

  // The cause is usually a transport failure; a login answer that cannot be decoded uses the
  // decoder's description instead.
  static Error login(std::string cause, std::string feedback) {
    return Error(Login{std::move(cause), std::move(feedback)});
  }
  static Error login(const net::TransportError& cause, std::string feedback) {
    return login(cause.description, std::move(feedback));
  }
  static Error network(std::string cause, std::string feedback) {
    return Error(Network{std::move(cause), std::move(feedback)});
  }
  static Error network(const net::TransportError& cause, std::string feedback) {
    return network(cause.description, std::move(feedback));
  }
  static Error generic(std::string message) { return Error(Generic{std::move(message)}); }

  const std::variant<Login, Network, Generic>& kind() const { return kind_; }

  // "LoginError: {cause} (feedback: {feedback})", "Network Error: {feedback} ({cause})",
  // "Generic Error: {message}".
  std::string display() const;

  friend bool operator==(const Error&, const Error&) = default;

 private:
  explicit Error(std::variant<Login, Network, Generic> kind) : kind_(std::move(kind)) {}
  std::variant<Login, Network, Generic> kind_;
};

}  // namespace app
