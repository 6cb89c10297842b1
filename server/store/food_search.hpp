#pragma once
// Finding foods: the recipe editor's search over the food library and the user's own foods,
// and the user's own foods as the food library page lists them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/food.hpp"
#include "server/store/database.hpp"

namespace store {

inline constexpr std::size_t food_search_limit = 50;

// The words of a search: runs of letters and digits (any non-ASCII character counts as a
// letter), ASCII letters lower-cased, repeats dropped. "Salt & pepper" gives salt, pepper.
std::vector<std::string> search_words(std::string_view query);

// Foods whose title or description contains every word of the query (each word may be found
// in either), among the generic library and the foods made available to a client the user
// reaches. Best first: words in the title before words only in the description, words found
// at the start of a word before words found inside one, then shorter titles. At most
// food_search_limit foods; none for a query without words. A word of one or two characters
// in a query of only such words matches the start of a word (inside a word it would match
// nearly every food).
//
// The generic library is searched through its full-text indexes; the custom and component
// foods of the clients the user reaches are read and compared directly (a set bounded by the
// user's clients, not by how many foods all accounts keep). `scan` finds the same foods with a
// LIKE over the whole foods table instead; it exists to check the indexed search against it
// and to measure the difference.
enum class FoodSearchMethod { index, scan };
std::vector<records::Food> search_foods(Connection& c, std::int64_t user_id, std::string_view query,
                                        FoodSearchMethod method = FoodSearchMethod::index);

// The foods the user made (custom and component foods), newest first.
std::vector<records::Food> list_user_foods(Connection& c, std::int64_t user_id);

}  // namespace store
