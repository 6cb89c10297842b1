#pragma once
// Helpers every handler uses: the signed-in user, path ids, bodies as records, JSON answers,
// client access checks, and session cookies.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "records/codec.hpp"
#include "server/api/services.hpp"
#include "server/http/router.hpp"
#include "server/store/clients.hpp"
#include "server/store/database.hpp"

namespace api {

constexpr std::string_view session_cookie = "quorvel_session";

// One request being handled.
class Call {
 public:
  Call(Services& services, http::Request& request) : services(services), request(request) {}

  Services& services;
  http::Request& request;

  // The calling thread's database connection.
  store::Connection& db() { return services.db.connection(); }
  // The signed-in user's id, or none without a valid session.
  std::optional<std::int64_t> user();
  // The signed-in user's id; answers 401 without a valid session.
  std::int64_t require_user();
  // A path placeholder as a positive id; answers 404 when it is not one.
  std::int64_t path_id(std::string_view name);
  // The client the user may reach (owner or shared); answers 404 otherwise, so another
  // user's client is indistinguishable from a missing one.
  store::ClientRole require_client(std::int64_t user_id, std::int64_t client_id);

  template <class T>
  T body() {
    auto result = records::read<T>(request.body);
    if (!result) throw http::Error(400, "invalid request body: " + result.error().message);
    return std::move(*result);
  }

 private:
  std::optional<std::optional<std::int64_t>> user_;  // cached per request
};

template <class T>
http::Response json(int status, const T& record) {
  return http::Response::json(status, records::write(record));
}

// A number as error messages quote it: the shortest text that reads back as the same 32-bit
// value ("-0.5", "99.899994"), so the message shows what the service actually received.
std::string number_text(float value);

using CallHandler = std::function<http::Response(Call&)>;

// Registers a handler; database errors it throws become answers (a taken unique value 409,
// a database too busy 503, anything else 500).
void add(http::Router& router, Services& services, std::string method, std::string pattern,
         CallHandler handler, http::Execution execution = http::Execution::io_thread);

// Starts a new session for the user (a new token every time) and sets its cookie on the
// response. Call inside the write transaction that signs the user in.
void start_session(Call& call, http::Response& response, std::int64_t user_id);
// Ends the request's session, if any, and clears the cookie.
void end_session(Call& call, http::Response& response);

// Input checks shared by the account endpoints; each throws http::Error(400, why).
void check_email(std::string_view email);
void check_password(std::string_view password);
void check_optional_text(std::string_view field, const std::optional<std::string>& value);

// A 429 that says when to try again (Retry-After, in seconds), so the application can tell its
// user how long to wait.
http::Error too_many(const std::string& message, std::chrono::seconds retry_after);

}  // namespace api
