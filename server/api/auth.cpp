// Sign-in, session check, logout and password reset.

#include "server/api/routes.hpp"
#include "server/api/support.hpp"
#include "server/auth/crypto.hpp"
#include "server/store/mail_queue.hpp"
#include "server/store/password_resets.hpp"
#include "server/store/sessions.hpp"
#include "server/store/users.hpp"

namespace api {

namespace {

// Verifying against this when the address is unknown makes a miss cost as long as a wrong
// password, so timing does not reveal which addresses have accounts.
const std::string& dummy_hash(const Settings& settings) {
  static const std::string hash =
      auth::hash_password("no account has this password", settings.password_cost);
  return hash;
}

constexpr int max_reset_attempts = 5;

http::Response login(Call& call) {
  auto payload = call.body<records::LoginPayload>();
  auto account_key = "account:" + store::email_key(payload.email);
  auto address_key = "address:" + call.request.remote_address;
  auto& s = call.services;
  if (s.account_failures.blocked(account_key) || s.address_failures.blocked(address_key))
    throw too_many("too many failed sign-ins; try again later",
                   std::max(s.account_failures.retry_after(account_key),
                            s.address_failures.retry_after(address_key)));

  auto found = store::find_user_by_email(call.db(), payload.email);
  bool ok = found ? auth::verify_password(found->password_hash, payload.pwd_clear)
                  : (auth::verify_password(dummy_hash(s.settings), payload.pwd_clear), false);
  if (!ok) {
    s.account_failures.record_failure(account_key);
    s.address_failures.record_failure(address_key);
    throw http::Error(401, "invalid email or password");
  }
  s.account_failures.reset(account_key);

  auto response = json(200, found->user);
  store::Transaction tx(call.db());
  start_session(call, response, found->user.id);
  tx.commit();
  return response;
}

http::Response check(Call& call) {
  return json(200, records::JSONID{call.require_user()});
}

http::Response logout(Call& call) {
  auto response = http::Response::no_content();
  end_session(call, response);
  return response;
}

std::string reset_mail_body(std::int64_t id, const std::string& code, std::int64_t minutes) {
  return "Someone asked to reset the password of your Quorvel account.\n\n"
         "Reset code ID: " +
         std::to_string(id) +
         "\n"
         "Reset code:    " +
         code +
         "\n\n"
         "Enter both on the password reset page of Quorvel together with your email address\n"
         "and a new password. The code works once and expires in " +
         std::to_string(minutes) +
         " minutes.\n\n"
         "If you did not ask for this, ignore this message: your password stays as it is.\n";
}

http::Response reset_request(Call& call) {
  auto payload = call.body<records::PasswordResetRequest>();
  check_email(payload.email);
  auto& s = call.services;
  auto email_key = "reset:" + store::email_key(payload.email);
  auto address_key = "reset-from:" + call.request.remote_address;
  // The same limits apply to every address, known or not, so a refusal reveals nothing.
  if (s.reset_requests.blocked(email_key) || s.address_failures.blocked(address_key))
    throw too_many("too many reset requests; try again later",
                   std::max(s.reset_requests.retry_after(email_key),
                            s.address_failures.retry_after(address_key)));
  s.reset_requests.record_failure(email_key);
  s.address_failures.record_failure(address_key);

  auto code = auth::random_token(32);
  auto now = s.now();
  auto lifetime = s.settings.reset_code_lifetime.count();
  auto& c = call.db();
  store::Transaction tx(c);
  auto user = store::find_user_by_email(c, payload.email);
  // Whether an address has an account must not show, not in the answer and not in how long it
  // takes: an unknown address gets the same work as a known one. Its code row is written too
  // (never redeemable, so the id sequence is shared), its mail is written and queued like a
  // real one, then taken back inside the same transaction, and the dispatcher is woken either
  // way. What remains different, the delivery itself, happens on the dispatcher's thread after
  // the answer.
  auto id = store::insert_reset_code(c, user ? std::optional(user->user.id) : std::nullopt,
                                     auth::token_digest(code), now, now + lifetime);
  auto mail = store::enqueue_mail(c, user ? user->user.email : payload.email,
                                  "Your Quorvel password reset code",
                                  reset_mail_body(id, code, lifetime / 60));
  if (!user) c.execute("DELETE FROM outgoing_mail WHERE id = ?", {mail});
  tx.commit();
  s.mail_queued();
  return json(200, records::JSONID{id});
}

http::Response reset_confirm(Call& call) {
  auto payload = call.body<records::PasswordResetConfirm>();
  check_password(payload.new_password);
  // Hash before taking the write lock: Argon2 takes a while and must not hold up writers.
  auto new_hash = auth::hash_password(payload.new_password, call.services.settings.password_cost);

  auto& c = call.db();
  store::Transaction tx(c);
  auto code = store::find_reset_code(c, payload.password_reset_code_id);
  if (!code) throw http::Error(404, "reset code not found");
  auto now = call.services.now();
  std::optional<records::User> user;
  if (code->user_id) user = store::find_user(c, *code->user_id);
  bool valid =
      user && !code->used_at && now < code->expires_at && code->attempts < max_reset_attempts &&
      store::email_key(user->email) == store::email_key(payload.email) &&
      auth::constant_time_equal(code->code_hash, auth::token_digest(payload.reset_code_plain_text));
  if (!valid) {
    store::count_reset_attempt(c, code->id);
    tx.commit();
    throw http::Error(401, "invalid or expired reset code");
  }
  store::set_password_hash(c, user->id, new_hash);
  store::mark_reset_code_used(c, code->id, now);
  store::void_reset_codes_of_user(c, user->id, now);
  // Whoever knew the old password is signed out everywhere.
  store::delete_sessions_of_user(c, user->id);
  auto response = json(200, *user);
  start_session(call, response, user->id);
  tx.commit();
  return response;
}

void install(http::Router& router, Services& services) {
  add(router, services, "POST", "/api/auth/login", login, http::Execution::worker_pool);
  add(router, services, "GET", "/api/auth/check", check);
  add(router, services, "POST", "/api/auth/logout", logout);
  add(router, services, "POST", "/api/auth/password-reset-request", reset_request);
  add(router, services, "POST", "/api/auth/password-reset-confirm", reset_confirm,
      http::Execution::worker_pool);
}

const RegisterRoutes registered{install};

}  // namespace

}  // namespace api
