#pragma once
// Writes to the foods a user keeps for their clients (custom foods). Which clients may use a
// food is kept in food_clients; the full-text index follows the foods table by itself.

#include <cstdint>
#include <optional>
#include <vector>

#include "records/food.hpp"
#include "server/store/database.hpp"

namespace store {

// The food when `user_id` owns it; none for another user's food, a generic one, or no food.
std::optional<records::Food> find_owned_food(Connection& c, std::int64_t user_id,
                                             std::int64_t food_id);
// Stores `food` as given (the caller has decided owner, type, source and trust level), stamps
// last_updated, and makes it available to `client_ids`.
std::int64_t insert_custom_food(Connection& c, const records::Food& food,
                                const std::vector<std::int64_t>& client_ids);
// Replaces what a user may change: title, description, category, subcategory and the
// nutrient values; stamps last_updated.
void update_custom_food(Connection& c, std::int64_t food_id, const records::Food& food);
// The number of recipes that hold the food.
std::int64_t recipes_using_food(Connection& c, std::int64_t food_id);
void delete_custom_food(Connection& c, std::int64_t food_id);

}  // namespace store
