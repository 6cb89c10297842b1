// The closed-alpha waitlist: a visit creates an entry, the visitor fills it in.
//
// A visitor is recognised by a random cookie set at the first visit, never by network address:
// people behind one address (an office, a household) must never see each other's entries. The
// address is only recorded with the entry, and limits how many new entries one address makes.

#include <charconv>
#include <chrono>

#include "records/waitlist.hpp"
#include "server/api/routes.hpp"
#include "server/api/support.hpp"
#include "server/api/waitlist_signup.hpp"
#include "server/auth/crypto.hpp"
#include "server/store/waitlist.hpp"

namespace api {

namespace {

constexpr std::string_view visitor_cookie = "quorvel_visitor";
// 365 days in seconds: 365*24*60*60 = 31,536,000, used as the Max-Age.
constexpr std::int64_t visitor_cookie_age = 365LL * 24 * 60 * 60;

std::optional<std::string> visitor_token(const http::Request& request) {
  auto value = request.cookie(visitor_cookie);
  // Missing, empty and over-128-character cookies all count as no visitor.
  if (!value || value->empty() || value->size() > 128) return std::nullopt;
  return std::string(*value);
}

void set_visitor_cookie(Call& call, http::Response& response, std::string_view token) {
  // The path limits the cookie to the waitlist routes, and HttpOnly hides it from page scripts.
  std::string c = std::string(visitor_cookie) + "=" + std::string(token) +
                  "; Path=/api/alpha_interest; HttpOnly; SameSite=Lax; Max-Age=" +
                  std::to_string(visitor_cookie_age);
  if (call.request.secure || call.services.settings.secure_cookies) c += "; Secure";
  response.headers.emplace_back("Set-Cookie", std::move(c));
}

// IPv4 clients of a dual-stack listener show up as ::ffff:a.b.c.d; the plain form is the
// address people know.
std::string address_of(const http::Request& request) {
  std::string_view a = request.remote_address;
  if (a.starts_with("::ffff:") && a.find('.') != std::string_view::npos) a.remove_prefix(7);
  return std::string(a);
}

// The unsigned char cast keeps isspace defined for bytes above 127.
std::string trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return std::string(s);
}

// A cookie whose digest matches stored entries gets the first entry's id with 200 and a refreshed
// cookie; otherwise a new entry is created and its id is returned with 201.
http::Response visit(Call& call) {
  auto& s = call.services;
  auto& c = call.db();
  // A returning visitor keeps their entry instead of piling up new ones.
  if (auto token = visitor_token(call.request)) {
    auto entries = store::visitor_entries(c, auth::token_digest(*token));
    if (!entries.empty()) {
      auto response = json(200, records::JSONID{entries.front().id});
      set_visitor_cookie(call, response, *token);
      return response;
    }
  }
  auto address = address_of(call.request);
  auto key = "visit:" + address;
  // Keyed by address, so all new visitors behind one address share one limit.
  if (s.visits.blocked(key))
    throw too_many("too many new visits from this address; try again later",
                   s.visits.retry_after(key));
  // Every new entry goes through the failure counter, before the insert, so the limit counts
  // successful visits too.
  s.visits.record_failure(key);
  // Only the token's digest is stored; the raw token goes only into the cookie.
  auto token = auth::random_token(32);
  store::Transaction tx(c);
  auto id = store::insert_alpha_interest(c, address, auth::token_digest(token), s.now());
  tx.commit();
  auto response = json(201, records::JSONID{id});
  set_visitor_cookie(call, response, token);
  return response;
}

http::Response mine(Call& call) {
  // The parameter must be present as true, yet the lookup below still uses the cookie, not the
  // address.
  if (call.request.query_param("ip") != "true")
    throw http::Error(400, "only the caller's own entries can be listed (ip=true)");
  auto token = visitor_token(call.request);
  if (!token) return json(200, std::vector<records::AlphaInterest>{});
  return json(200, store::visitor_entries(call.db(), auth::token_digest(*token)));
}

http::Response fill(Call& call) {
  auto id = call.path_id("id");
  auto token = visitor_token(call.request);
  auto& c = call.db();
  auto entry = store::find_alpha_interest(c, id);
  // Someone else's entry answers exactly like a missing one.
  if (!entry || !token || !entry->visitor_hash ||
      !auth::constant_time_equal(*entry->visitor_hash, auth::token_digest(*token)))
    throw http::Error(404, "waitlist entry not found");
  // Ownership is checked before the body is parsed, so someone else's request gets no validation
  // errors either.
  auto form = call.body<records::AlphaInterestSubmission>();
  // check_email sees the untrimmed text; only after it passes is the stored email trimmed.
  check_email(form.email);
  form.email = trimmed(form.email);
  // The first name needs a non-space character, but it is stored untrimmed.
  if (trimmed(form.first_name).empty()) throw http::Error(400, "the first name is required");
  check_optional_text("first_name", form.first_name);
  check_optional_text("last_name", form.last_name);
  check_optional_text("phone", form.phone);
  if (form.message.size() > 4000)
    throw http::Error(400, "the message is longer than 4000 characters");
  // Checked after validation, so a bad form for an invited entry gets 400 rather than 409.
  if (entry->interest.status != records::AlphaInterestStatus::Pending)
    throw http::Error(409, "this entry was already invited");
  store::Transaction tx(c);
  store::submit_alpha_interest(c, id, form, call.services.now());
  auto filled = store::find_alpha_interest(c, id);
  tx.commit();
  // Admin notes are cleared before the entry goes back to the visitor, so they are written as
  // null.
  filled->interest.admin_notes.reset();
  return json(200, filled->interest);
}

void install(http::Router& router, Services& services) {
  add(router, services, "POST", "/api/alpha_interest", visit);
  add(router, services, "GET", "/api/alpha_interest", mine);
  add(router, services, "PUT", "/api/alpha_interest/{id}", fill);
}

const RegisterRoutes registered{install};

}  // namespace

// Returns nothing when neither query parameter is present; if either is present, both must be and
// the id must be a whole decimal integer, or the address's failure count rises and 403 follows.
std::optional<SignupInvitation> signup_invitation(Call& call) {
  auto id_text = call.request.query_param("alpha_interest_id");
  auto token = call.request.query_param("invitation_token");
  if (!id_text && !token) return std::nullopt;
  auto& s = call.services;
  const auto address_key = "signup-from:" + call.request.remote_address;
  // A blocked address is refused before anything is parsed.
  if (s.address_failures.blocked(address_key))
    throw too_many("too many failed sign-ups; try again later",
                   s.address_failures.retry_after(address_key));
  SignupInvitation invitation;
  const std::string text = id_text.value_or("");
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), invitation.entry_id);
  // An absent id leaves the text empty and fails to parse, and trailing text such as 12x leaves
  // end short of the text's end, so it fails too.
  if (!token || ec != std::errc{} || end != text.data() + text.size()) {
    s.address_failures.record_failure("signup-from:" + call.request.remote_address);
    throw http::Error(403, "this invitation is not valid");
  }
  invitation.token = *token;
  return invitation;
}

void check_signup_invitation(Call& call, const SignupInvitation& invitation) {
  auto& s = call.services;
  auto entry = store::find_alpha_interest(call.db(), invitation.entry_id);
  auto now = records::DateTime{std::chrono::seconds{s.now()}};
  // Valid only if the entry exists, is Invited, has no user yet, holds a token digest and an
  // invite time, is still within signup_token_lifetime of invited_at, and the digest matches in
  // constant time.
  bool valid = entry && entry->interest.status == records::AlphaInterestStatus::Invited &&
               !entry->interest.user_id && entry->token_hash && entry->interest.invited_at &&
               now < *entry->interest.invited_at + s.settings.signup_token_lifetime &&
               auth::constant_time_equal(*entry->token_hash, auth::token_digest(invitation.token));
  if (!valid) {
    s.address_failures.record_failure("signup-from:" + call.request.remote_address);
    throw http::Error(403, "this invitation is not valid");
  }
}

void use_signup_invitation(Call& call, const SignupInvitation& invitation, std::int64_t user_id) {
  // Does no checking of its own; check_signup_invitation holds the validity rules.
  store::accept_alpha_interest(call.db(), invitation.entry_id, user_id);
}

}  // namespace api
