// Accounts: registration, reading and updating one's own account.

#include "server/api/routes.hpp"
#include "server/api/support.hpp"
#include "server/api/waitlist_signup.hpp"
#include "server/store/users.hpp"

namespace api {

namespace {

template <class T>
void check_profile(const T& u) {
  check_email(u.email);
  check_optional_text("phone", u.phone);
  check_optional_text("street", u.street);
  check_optional_text("city", u.city);
  check_optional_text("state", u.state);
  check_optional_text("zip", u.zip);
  check_optional_text("country", u.country);
  check_optional_text("first_name", u.first_name);
  check_optional_text("middle_name", u.middle_name);
  check_optional_text("last_name", u.last_name);
}

// Another user's account answers exactly like a missing one.
std::int64_t own_account(Call& call) {
  auto me = call.require_user();
  if (call.path_id("id") != me) throw http::Error(404, "user not found");
  return me;
}

http::Response get_user(Call& call) {
  auto me = own_account(call);
  auto user = store::find_user(call.db(), me);
  if (!user) throw http::Error(404, "user not found");
  return json(200, *user);
}

http::Response update_user(Call& call) {
  auto me = own_account(call);
  auto update = call.body<records::UserForFullUpdate>();
  check_profile(update);
  auto& c = call.db();
  // A 409 tells whether an address has an account, so trying addresses is limited per user.
  // Every attempt to change the address counts, taken or not; saving the profile with the
  // address as it is does not.
  if (auto current = store::find_user(c, me);
      current && store::email_key(current->email) != store::email_key(update.email)) {
    auto& s = call.services;
    auto key = "email:" + std::to_string(me);
    if (s.email_changes.blocked(key))
      throw too_many("too many changes of the email address; try again later",
                     s.email_changes.retry_after(key));
    s.email_changes.record_failure(key);
  }
  store::Transaction tx(c);
  try {
    store::update_user(c, me, update);
  } catch (const store::Error& e) {
    if (e.kind() == store::ErrorKind::unique_violation)
      throw http::Error(409, "another account uses this email address");
    throw;
  }
  auto user = store::find_user(c, me);
  tx.commit();
  return json(200, *user);
}

http::Response create_user(Call& call) {
  auto invitation = signup_invitation(call);
  if (!invitation && !call.services.settings.open_registration)
    throw http::Error(403, "registration is closed; ask for an invitation");
  auto payload = call.body<records::UserForCreate>();
  check_profile(payload);
  check_password(payload.pwd_clear);
  auto& c = call.db();
  // With an invitation the token is judged first, so an address's account is only revealed
  // to someone holding a valid one.
  if (invitation) check_signup_invitation(call, *invitation);
  if (store::find_user_by_email(c, payload.email))
    throw http::Error(409, "an account with this email address exists");
  auto hash = auth::hash_password(payload.pwd_clear, call.services.settings.password_cost);
  store::Transaction tx(c);
  if (invitation) check_signup_invitation(call, *invitation);  // not used up meanwhile
  std::int64_t id;
  try {
    id = store::insert_user(c, payload, hash);
  } catch (const store::Error& e) {
    if (e.kind() == store::ErrorKind::unique_violation)
      throw http::Error(409, "an account with this email address exists");
    throw;
  }
  auto user = store::find_user(c, id);
  auto response = json(201, *user);
  if (invitation) {
    use_signup_invitation(call, *invitation, id);
    start_session(call, response, id);  // invited people land signed in
  }
  tx.commit();
  return response;
}

void install(http::Router& router, Services& services) {
  add(router, services, "GET", "/api/user/{id}", get_user);
  add(router, services, "PUT", "/api/user/{id}", update_user);
  add(router, services, "POST", "/api/user", create_user, http::Execution::worker_pool);
}

const RegisterRoutes registered{install};

}  // namespace

}  // namespace api
