#pragma once
// A client's meal divisions. At most one per client is active (a unique partial index
// enforces it); writers switch the active one inside their own transaction.

#include <cstdint>
#include <optional>
#include <vector>

#include "records/diet.hpp"
#include "server/store/database.hpp"

namespace store {

// A client's divisions, newest first.
std::vector<records::Division> list_divisions(Connection& c, std::int64_t client_id);
std::optional<records::Division> find_division(Connection& c, std::int64_t client_id,
                                               std::int64_t division_id);
bool has_active_division(Connection& c, std::int64_t client_id);
std::int64_t insert_division(Connection& c, std::int64_t client_id, std::int64_t user_id,
                             const records::DivisionConfig& config, bool active);
// Makes the division the client's only active one. Call inside a write transaction.
void activate_division(Connection& c, std::int64_t client_id, std::int64_t division_id);

}  // namespace store
