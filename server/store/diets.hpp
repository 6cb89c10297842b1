#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "records/diet.hpp"
#include "server/store/database.hpp"

namespace store {

// A client's diets, newest first; only the active one when active_only.
std::vector<records::Diet> list_diets(Connection& c, std::int64_t client_id, bool active_only);
// One diet of the client joined with its division's meals and snacks.
std::optional<records::DietDivisionJoin> find_diet_with_division(Connection& c,
                                                                 std::int64_t client_id,
                                                                 std::int64_t diet_id);

std::optional<records::Diet> find_diet(Connection& c, std::int64_t client_id, std::int64_t diet_id);
// Stores a new diet; an active one replaces the client's active diet. Call inside a write
// transaction so the switch is seen whole or not at all.
std::int64_t insert_diet(Connection& c, std::int64_t client_id, std::int64_t user_id,
                         const records::DietForCreate& diet);
// Makes the diet the client's only active one. Call inside a write transaction.
void activate_diet(Connection& c, std::int64_t client_id, std::int64_t diet_id);

// Shared by the diet and division stores: stored instants back to records.
records::DateTime parse_stored_instant(const std::string& text);

}  // namespace store
