// Clients: list, create, rename, delete.

#include "server/api/routes.hpp"
#include "server/api/support.hpp"
#include "server/store/clients.hpp"

namespace api {

namespace {

// Refuses a title that is empty or only spaces, tabs and line breaks (find_first_not_of then gives
// npos), and one over 200 bytes, since size() counts bytes.
void check_title(const std::string& title) {
  bool blank = title.find_first_not_of(" \t\r\n") == std::string::npos;
  if (blank) throw http::Error(400, "the client name is empty");
  if (title.size() > 200) throw http::Error(400, "the client name is longer than 200 characters");
}

http::Response list(Call& call) {
  // The list is scoped by the signed-in user's id, so each caller gets only what the store links
  // to that id.
  return json(200, store::list_clients(call.db(), call.require_user()));
}

http::Response create(Call& call) {
  auto me = call.require_user();
  auto payload = call.body<records::ClientForCreate>();
  // Validating before the transaction opens means a bad title never starts a write.
  check_title(payload.title);  // kept as typed: leading blanks are the user's choice
  auto& c = call.db();
  store::Transaction tx(c);
  auto id = store::insert_client(c, me, payload.title);
  tx.commit();
  return json(201, records::JSONID{id});
}

http::Response rename(Call& call) {
  auto me = call.require_user();
  auto id = call.path_id("id");
  // The returned role is ignored, so any user with access, owner or shared, may rename.
  call.require_client(me, id);
  auto payload = call.body<records::ClientForFullUpdate>();
  check_title(payload.title);
  auto& c = call.db();
  store::Transaction tx(c);
  store::rename_client(c, id, payload.title);
  tx.commit();
  // The answer is built from the path id and the sent title rather than read back from the store.
  return json(200, records::Client{id, payload.title});
}

http::Response remove(Call& call) {
  auto me = call.require_user();
  auto id = call.path_id("id");
  // Those a client was shared with work on it; deleting it is for its owner alone.
  if (call.require_client(me, id) != store::ClientRole::owner)
    throw http::Error(403, "only the client's owner may delete it");
  auto& c = call.db();
  store::Transaction tx(c);
  store::delete_client(c, id);
  tx.commit();
  return http::Response::no_content();
}

void install(http::Router& router, Services& services) {
  add(router, services, "GET", "/api/client", list);
  add(router, services, "POST", "/api/client", create);
  add(router, services, "PUT", "/api/client/{id}", rename);
  add(router, services, "DELETE", "/api/client/{id}", remove);
}

// Constructing this static object hands install to the route registry.
const RegisterRoutes registered{install};

}  // namespace

}  // namespace api
