/*
 * Implements the per-request helpers: finding the signed-in user from the session cookie, reading
 * path ids, checking client access, wrapping handlers so store errors become HTTP answers, and
 * starting or ending sessions with their cookies. A Call caches its user lookup, so repeated
 * require_user calls reach the session table once per request. start_session and end_session both
 * look up the session named by the incoming cookie and delete it before setting a fresh or cleared
 * cookie. The check functions throw 400 errors for the account endpoints.
 */
#include "server/api/support.hpp"

#include <charconv>

#include "server/auth/crypto.hpp"
#include "server/mail/mailer.hpp"
#include "server/store/sessions.hpp"

namespace api {

// Without a dispatcher nothing is woken; the queued mail waits in the database.
void Services::mail_queued() {
  if (mailer) mailer->notify();
}

std::int64_t Services::now() const {
  return settings.clock ? settings.clock() : store::now_unix();
}

namespace {

// Touching a session on every request would turn every read into a write; a few minutes of
// slack on the idle limit is harmless.
constexpr std::int64_t touch_interval = 300;

std::optional<std::string> session_token(const http::Request& request) {
  auto value = request.cookie(session_cookie);
  // An empty cookie or one over 128 bytes counts as no session and never reaches the database.
  if (!value || value->empty() || value->size() > 128) return std::nullopt;
  return std::string(*value);
}

std::string cookie_header(const Call& call, std::string_view value, std::int64_t max_age) {
  std::string c = std::string(session_cookie) + "=" + std::string(value) +
                  "; Path=/; HttpOnly; SameSite=Lax; Max-Age=" + std::to_string(max_age);
  if (call.request.secure || call.services.settings.secure_cookies) c += "; Secure";
  return c;
}

}  // namespace

std::string number_text(float value) {
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  // to_chars writes no terminator, so the text ends at result.ptr.
  return std::string(buffer, result.ptr);
}

std::optional<std::int64_t> Call::user() {
  if (user_) return *user_;
  // The cache is filled with "no user" before the lookup, so every early return below leaves it
  // set and a second call answers none without querying again.
  user_ = std::optional<std::int64_t>{};
  auto token = session_token(request);
  if (!token) return std::nullopt;
  auto& c = db();
  auto session = store::find_session(c, auth::token_digest(*token));
  if (!session) return std::nullopt;
  auto now = store::now_unix();
  auto idle = services.settings.session_idle.count();
  // With idle 86400, last_seen_at 1000 and now 87400, the gap equals the limit, so the session is
  // deleted on the spot rather than left for the sweep.
  if (now >= session->expires_at || now - session->last_seen_at >= idle) {
    store::delete_session(c, session->id);
    return std::nullopt;
  }
  // last_seen_at is rewritten only after 300 seconds, so it may lag the real last request by up to
  // that much.
  if (now - session->last_seen_at >= touch_interval) store::touch_session(c, session->id, now);
  user_ = session->user_id;
  return session->user_id;
}

std::int64_t Call::require_user() {
  auto id = user();
  if (!id) throw http::Error(401, "not signed in");
  return *id;
}

std::int64_t Call::path_id(std::string_view name) {
  auto text = request.param(name);
  std::int64_t value = 0;
  if (!text || text->empty()) throw http::Error(404, "not found");
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  // Rejects trailing text such as "12a", overflow, "0" and negatives, all as 404 like an unknown
  // id.
  if (ec != std::errc{} || end != text->data() + text->size() || value <= 0)
    throw http::Error(404, "not found");
  return value;
}

store::ClientRole Call::require_client(std::int64_t user_id, std::int64_t client_id) {
  auto role = store::client_role(db(), user_id, client_id);
  if (!role) throw http::Error(404, "client not found");
  return *role;
}

void add(http::Router& router, Services& services, std::string method, std::string pattern,
         CallHandler handler, http::Execution execution) {
  router.add(
      std::move(method), std::move(pattern),
      [&services, handler = std::move(handler)](http::Request& request) {
        Call call(services, request);
        try {
          return handler(call);
        } catch (const store::Error& e) {
          switch (e.kind()) {
            case store::ErrorKind::unique_violation:
              throw http::Error(409, "already exists");
            case store::ErrorKind::busy:
              throw http::Error(503, "the database is busy; try again");
            default:
              // Other store errors pass through unchanged.
              throw;
          }
        }
      },
      execution);
}

void start_session(Call& call, http::Response& response, std::int64_t user_id) {
  auto& c = call.db();
  // A sign-in replaces the session the request came with, if any.
  if (auto old = session_token(call.request)) {
    // A session token that matches nothing is ignored and the new session is created anyway.
    if (auto s = store::find_session(c, auth::token_digest(*old))) store::delete_session(c, s->id);
  }
  auto token = auth::random_token(32);
  auto now = store::now_unix();
  auto lifetime = call.services.settings.session_absolute.count();
  store::insert_session(c, auth::token_digest(token), user_id, now, now + lifetime,
                        call.request.remote_address);
  // Sessions nobody ends explicitly would pile up; each sign-in sweeps the expired ones.
  store::delete_expired_sessions(c, now, call.services.settings.session_idle.count());
  response.headers.emplace_back("Set-Cookie", cookie_header(call, token, lifetime));
}

void end_session(Call& call, http::Response& response) {
  if (auto token = session_token(call.request)) {
    auto& c = call.db();
    if (auto s = store::find_session(c, auth::token_digest(*token)))
      store::delete_session(c, s->id);
  }
  response.headers.emplace_back("Set-Cookie", cookie_header(call, "", 0));
}

http::Error too_many(const std::string& message, std::chrono::seconds retry_after) {
  // A zero or negative wait is raised to 1, so the header never says Retry-After: 0.
  auto seconds = std::max<std::int64_t>(retry_after.count(), 1);
  return http::Error(429, message, {{"Retry-After", std::to_string(seconds)}});
}

void check_email(std::string_view email) {
  // Leading and trailing whitespace is trimmed before the checks, but only the view is trimmed;
  // the caller's stored text is untouched.
  while (!email.empty() && std::isspace(static_cast<unsigned char>(email.front())))
    email.remove_prefix(1);
  while (!email.empty() && std::isspace(static_cast<unsigned char>(email.back())))
    email.remove_suffix(1);
  auto at = email.find('@');
  // "a@b" passes (size 3, @ at 1); "@b.c" fails because at is 0, and "a@b@c" fails on the second
  // @.
  bool ok = email.size() >= 3 && email.size() <= 254 && at != std::string_view::npos && at > 0 &&
            at + 1 < email.size() && email.find('@', at + 1) == std::string_view::npos;
  for (unsigned char ch : email)
    if (ch <= 0x20 || ch == 0x7f || ch == '<' || ch == '>' || ch == ',') ok = false;
  if (!ok) throw http::Error(400, "invalid email address");
}

void check_password(std::string_view password) {
  // Lengths are counted in bytes, so a multi-byte character counts several times.
  if (password.size() < 6) throw http::Error(400, "the password needs at least 6 characters");
  if (password.size() > 128) throw http::Error(400, "the password is longer than 128 characters");
}

void check_optional_text(std::string_view field, const std::optional<std::string>& value) {
  if (value && value->size() > 200)
    throw http::Error(400, std::string(field) + " is longer than 200 characters");
}

}  // namespace api
