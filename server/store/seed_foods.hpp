#pragma once

#include <string_view>

#include "server/store/database.hpp"

namespace store {

// The food composition table built into the server (JSON array of Food records).
std::string_view builtin_seed_foods();

// Adds the foods of a seed table that are not in the database yet (keyed by the table's own
// food code), in one transaction. Returns how many were added; 0 once loaded.
int load_seed_foods(Connection& c, std::string_view foods_json);

}  // namespace store
