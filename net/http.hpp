#pragma once
// Vocabulary of the HTTP client: what a request is, what comes back, and the one interface
// that both the real client and test doubles implement.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace net {

enum class Method { Get, Post, Put, Delete };

// One header field: name and value ("Retry-After", "120").
using Header = std::pair<std::string, std::string>;

std::string_view method_name(Method method);

struct Request {
  Method method = Method::Get;
  // Absolute URL. Characters a URL cannot hold (a blank, say) may be left in: the client's URL
  // parser escapes them.
  std::string url;
  // When present, sent as the body with the JSON content type.
  std::optional<std::string> json_body;

  static Request get(std::string url) { return {Method::Get, std::move(url), std::nullopt}; }
  static Request del(std::string url) { return {Method::Delete, std::move(url), std::nullopt}; }
  static Request post(std::string url, std::optional<std::string> json = std::nullopt) {
    return {Method::Post, std::move(url), std::move(json)};
  }
  static Request put(std::string url, std::optional<std::string> json = std::nullopt) {
    return {Method::Put, std::move(url), std::move(json)};
  }

  friend bool operator==(const Request&, const Request&) = default;
};

struct Response {
  int status = 0;
  std::string body;
  // The answer's header fields in the order received, names in lower case.
  std::vector<Header> headers = {};

  bool ok() const;  // 200 to 299
  // The value of the first field of that name (compared without case); none when absent.
  std::optional<std::string_view> header(std::string_view name) const;
  friend bool operator==(const Response&, const Response&) = default;
};

// The request never produced a status: refused connection, unknown host, TLS failure, a URL
// that cannot be parsed. The description is the transport library's own wording, shown to
// users as the cause of a failure.
struct TransportError {
  std::string description;
  friend bool operator==(const TransportError&, const TransportError&) = default;
};

using Outcome = base::Result<Response, TransportError>;
using Completion = std::function<void(Outcome)>;

// Anything that can carry a request. Implementations say on which thread `done` runs.
class Transport {
 public:
  virtual ~Transport() = default;
  virtual void send(Request request, Completion done) = 0;
};

bool is_success(int status);

// Standard reason phrase ("Not Found"), empty for codes without one.
std::string_view reason_phrase(int status);

// The status as users read it: code, blank, reason phrase ("404 Not Found"); just the code when
// the code has no standard phrase.
std::string status_text(int status);

}  // namespace net
