#pragma once
// Invitations that share a client with another user. The code itself is never stored: only
// its SHA-256, so the records read back carry an empty `code`.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "records/invitation.hpp"
#include "server/store/database.hpp"

namespace store {

// Times are Unix seconds.
std::int64_t insert_invitation(Connection& c, std::int64_t client_id, std::int64_t user_id,
                               std::string_view email, std::string_view code_hash,
                               std::int64_t created_at, std::int64_t expires_at);
// Newest first, with the stored status (a pending one past its expiry still says Pending).
std::vector<records::Invitation> list_invitations(Connection& c, std::int64_t client_id);
std::optional<records::Invitation> find_invitation(Connection& c, std::int64_t id);
std::optional<records::Invitation> find_invitation_by_code(Connection& c,
                                                           std::string_view code_hash);
void revoke_invitation(Connection& c, std::int64_t id);
void accept_invitation(Connection& c, std::int64_t id, std::int64_t user_id, std::int64_t now);

}  // namespace store
