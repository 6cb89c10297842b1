#pragma once
// Transport-neutral request and response: handlers never see Beast types, so only the
// server's own translation unit pays for the Beast headers.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace http {

struct Request {
  std::string method;  // upper case, as sent
  std::string target;  // path and query, as sent
  std::string path;    // decoded path without the query
  std::string query;   // raw query text after '?', empty when none
  std::vector<std::pair<std::string, std::string>> headers;  // names lower case
  std::string body;
  // The client's address: the connection's peer, or the address a trusted proxy forwarded.
  // Limits and records use this one.
  std::string remote_address;
  std::string peer_address;  // the other end of the connection
  bool secure = false;       // arrived over TLS

  // Filled by the router from the matched pattern ("{id}" segments).
  std::vector<std::pair<std::string, std::string>> params;

  std::optional<std::string_view> header(std::string_view lower_name) const;
  std::optional<std::string_view> param(std::string_view name) const;
  // Decoded value of a query parameter; none when absent.
  std::optional<std::string> query_param(std::string_view name) const;
  // Value of one cookie from the Cookie header.
  std::optional<std::string_view> cookie(std::string_view name) const;
};

struct Response {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;

  static Response json(int status, std::string body);
  static Response error(int status, std::string_view message);
  static Response no_content();
};

// Thrown by handlers to answer with an error status and {"error": message}, plus any headers
// given (Retry-After on a 429).
class Error : public std::runtime_error {
 public:
  Error(int status, const std::string& message,
        std::vector<std::pair<std::string, std::string>> headers = {})
      : std::runtime_error(message), status_(status), headers_(std::move(headers)) {}
  int status() const { return status_; }
  const std::vector<std::pair<std::string, std::string>>& headers() const { return headers_; }

 private:
  int status_;
  std::vector<std::pair<std::string, std::string>> headers_;
};

// Standard reason phrase of a status code ("Not Found").
std::string_view reason(int status);
// {"error": "..."} with the message escaped as a JSON string.
std::string error_body(std::string_view message);
// Percent-decoding of a URL component; none when an escape is malformed.
std::optional<std::string> percent_decode(std::string_view text, bool plus_is_space);

// A request with its method and target as sent, the query split off and the path decoded. A
// malformed escape leaves the path as sent; it then matches no route (404).
Request request_for(std::string_view method, std::string_view target);

}  // namespace http
