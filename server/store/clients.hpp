#pragma once
// Clients and who may reach them. Every client-scoped query starts from client_role(): a
// user reaches a client only as its owner or as a user it was shared with.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "records/identity.hpp"
#include "server/store/database.hpp"

namespace store {

enum class ClientRole { owner, shared };

std::optional<ClientRole> client_role(Connection& c, std::int64_t user_id, std::int64_t client_id);
// Clients the user owns or was given access to, oldest first.
std::vector<records::Client> list_clients(Connection& c, std::int64_t user_id);
std::optional<records::Client> find_client(Connection& c, std::int64_t client_id);
std::int64_t insert_client(Connection& c, std::int64_t owner_id, std::string_view title);
void rename_client(Connection& c, std::int64_t client_id, std::string_view title);
// Deletes the client with everything that belongs to it: diets, divisions, recipes, their
// foods and history, invitations, access grants, and the custom foods no other client uses.
void delete_client(Connection& c, std::int64_t client_id);
void grant_access(Connection& c, std::int64_t client_id, std::int64_t user_id,
                  std::optional<std::int64_t> invitation_id);

}  // namespace store
