// Sharing a client: sending, listing, revoking and redeeming invitations, and ending a share.
//
// Who may do what (docs/api.md keeps the same table): the owner and the users a client was
// shared with may send and list its invitations; the owner may revoke any pending one, a
// shared user only those they sent; anyone signed in may redeem a code they were given. The
// owner may end anyone's share, a shared user only their own; nobody can end the owner's.

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>

#include "records/date_time.hpp"
#include "server/api/routes.hpp"
#include "server/api/support.hpp"
#include "server/auth/crypto.hpp"
#include "server/store/clients.hpp"
#include "server/store/invitations.hpp"
#include "server/store/mail_queue.hpp"
#include "server/store/users.hpp"

namespace api {

namespace {

using records::InvitationStatus;

constexpr std::size_t code_bytes = 20;  // 160 bits

records::DateTime instant(std::int64_t unix_seconds) {
  return records::DateTime{std::chrono::seconds{unix_seconds}};
}

// A pending invitation past its expiry is expired, whatever its row says.
records::Invitation as_shown(records::Invitation inv, std::int64_t now) {
  if (inv.status == InvitationStatus::Pending && inv.expires_at <= instant(now))
    inv.status = InvitationStatus::Expired;
  return inv;
}

std::string trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return std::string(s);
}

std::string invitation_mail(const std::string& inviter, std::int64_t client_id,
                            const std::string& code, records::DateTime expires) {
  // The client's name stays out of the mail: it is usually a patient's name.
  return inviter + " shared a client with you in Quorvel.\n\n" +
         "Invitation code: " + std::to_string(client_id) + "-" + code + "\n\n" +
         "To accept, sign in to Quorvel, open the Clients page while no client is selected and\n"
         "enter the whole code (with the number and the hyphen in front) under \"Redeem\n"
         "Invitation\". The code works once and expires on " +
         records::format_date(expires) +
         " (UTC).\n\n"
         "If you did not expect this, ignore this message: nothing is shared until the code is\n"
         "redeemed.\n";
}

http::Response send(Call& call) {
  auto me = call.require_user();
  auto client_id = call.path_id("id");
  call.require_client(me, client_id);
  auto payload = call.body<records::InvitationForCreate>();
  check_email(payload.email);
  auto email = trimmed(payload.email);
  auto& s = call.services;
  // Every invitation sends mail to an address of the caller's choosing.
  auto key = "invite:" + std::to_string(me);
  if (s.invitations_sent.blocked(key))
    throw too_many("too many invitations sent; try again later",
                   s.invitations_sent.retry_after(key));
  auto& c = call.db();
  if (auto user = store::find_user_by_email(c, email);
      user && store::client_role(c, user->user.id, client_id))
    throw http::Error(422, "this address already has access to the client");
  s.invitations_sent.record_failure(key);

  auto code = auth::random_code(code_bytes);
  auto now = s.now();
  auto expires = now + s.settings.invitation_lifetime.count();
  store::Transaction tx(c);
  auto id =
      store::insert_invitation(c, client_id, me, email, auth::token_digest(code), now, expires);
  auto inviter = store::find_user(c, me);
  store::enqueue_mail(c, email, "A client was shared with you in Quorvel",
                      invitation_mail(inviter ? inviter->email : "A Quorvel user", client_id, code,
                                      instant(expires)));
  auto created = store::find_invitation(c, id);
  tx.commit();
  s.mail_queued();
  return json(201, as_shown(*created, now));
}

http::Response list(Call& call) {
  auto me = call.require_user();
  auto client_id = call.path_id("id");
  call.require_client(me, client_id);
  auto now = call.services.now();
  auto invitations = store::list_invitations(call.db(), client_id);
  for (auto& inv : invitations) inv = as_shown(std::move(inv), now);
  return json(200, invitations);
}

http::Response revoke(Call& call) {
  auto me = call.require_user();
  auto id = call.path_id("id");
  auto& c = call.db();
  auto now = call.services.now();
  store::Transaction tx(c);
  auto inv = store::find_invitation(c, id);
  // An invitation of a client the caller cannot reach answers like a missing one.
  if (!inv) throw http::Error(404, "invitation not found");
  auto role = store::client_role(c, me, inv->client_id);
  if (!role) throw http::Error(404, "invitation not found");
  if (*role == store::ClientRole::shared && inv->user_id != me)
    throw http::Error(403, "only the client's owner or the inviting user may revoke it");
  if (as_shown(*inv, now).status != InvitationStatus::Pending)
    throw http::Error(409, "only a pending invitation can be revoked");
  store::revoke_invitation(c, id);
  auto revoked = store::find_invitation(c, id);
  tx.commit();
  return json(200, as_shown(*revoked, now));
}

http::Response redeem(Call& call) {
  auto me = call.require_user();
  auto& s = call.services;
  auto account_key = "redeem:" + std::to_string(me);
  auto address_key = "redeem-from:" + call.request.remote_address;
  if (s.account_failures.blocked(account_key) || s.address_failures.blocked(address_key))
    throw too_many("too many failed redemptions; try again later",
                   std::max(s.account_failures.retry_after(account_key),
                            s.address_failures.retry_after(address_key)));
  // A revoked, expired, used or unknown code, or one for another client, all answer alike.
  auto refuse = [&] {
    s.account_failures.record_failure(account_key);
    s.address_failures.record_failure(address_key);
    return http::Error(404, "invitation code not found or has expired");
  };
  auto client_text = call.request.param("cid").value_or("");
  std::int64_t client_id = 0;
  auto [end, ec] =
      std::from_chars(client_text.data(), client_text.data() + client_text.size(), client_id);
  if (ec != std::errc{} || end != client_text.data() + client_text.size()) throw refuse();
  // Codes are base32: typing them in lower case is no mistake.
  std::string code(call.request.param("code").value_or(""));
  std::transform(code.begin(), code.end(), code.begin(),
                 [](unsigned char ch) { return char(std::toupper(ch)); });

  auto& c = call.db();
  auto now = s.now();
  store::Transaction tx(c);
  auto inv = store::find_invitation_by_code(c, auth::token_digest(code));
  if (!inv || inv->client_id != client_id ||
      as_shown(*inv, now).status != InvitationStatus::Pending)
    throw refuse();
  if (store::client_role(c, me, client_id))
    throw http::Error(409, "you already have access to this client");
  store::grant_access(c, client_id, me, inv->id);
  store::accept_invitation(c, inv->id, me, now);
  auto client = store::find_client(c, client_id);
  tx.commit();
  s.account_failures.reset(account_key);
  return json(200, *client);
}

http::Response end_share(Call& call) {
  auto me = call.require_user();
  auto client_id = call.path_id("id");
  auto user_id = call.path_id("user_id");
  auto role = call.require_client(me, client_id);
  auto& c = call.db();
  store::Transaction tx(c);
  auto owner = c.query_one("SELECT owner_id FROM clients WHERE id = ?", {client_id})->integer(0);
  if (user_id == owner) throw http::Error(403, "the owner's access cannot be removed");
  if (role == store::ClientRole::shared && user_id != me)
    throw http::Error(403, "only the owner may remove another user's access");
  if (c.execute("DELETE FROM client_access WHERE client_id = ? AND user_id = ?",
                {client_id, user_id}) == 0)
    throw http::Error(404, "that user has no access to this client");
  tx.commit();
  return http::Response::no_content();
}

void install(http::Router& router, Services& services) {
  add(router, services, "POST", "/api/client/{id}/invitation", send);
  add(router, services, "GET", "/api/client/{id}/invitations", list);
  add(router, services, "POST", "/api/invitation/{id}/revoke", revoke);
  add(router, services, "POST", "/api/client/{cid}/invitation/redeem/{code}", redeem);
  add(router, services, "DELETE", "/api/client/{id}/access/{user_id}", end_share);
}

const RegisterRoutes registered{install};

}  // namespace

}  // namespace api
