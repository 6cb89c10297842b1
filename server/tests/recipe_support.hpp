/*
 * Sets up data for recipe and food tests: clients and recipes go through the HTTP API, while
 * divisions, diets and foods are written straight into the database with fixed timestamps. The
 * helpers return plain integer ids for chaining. A test typically gets user_id, creates a client,
 * adds a diet or foods for it, creates a recipe, edits it with send_delta from op values, and
 * reads it back with recipe_foods. The recipe helpers mark failures with ADD_FAILURE and return
 * defaults. user_id and create_client instead throw bad_optional_access when a reply cannot be
 * read.
 */
#pragma once
// What the recipe and food search tests set up: clients, diets, foods and recipes, written
// through the endpoints where they exist and directly into the database where they do not.

#include <cstdint>
#include <string>
#include <vector>

#include "records/codec.hpp"
#include "records/identity.hpp"
#include "records/recipe.hpp"
#include "server/tests/harness.hpp"

namespace test {

inline std::int64_t user_id(Client& c) {
  // Reads the signed-in account's id from the session check reply.
  return records::read<records::JSONID>(c.get("/api/auth/check").body).value().id;
}

inline std::int64_t create_client(Client& c, const std::string& title) {
  auto r = c.post("/api/client", "{\"title\":" + json_string(title) + "}");
  return records::read<records::JSONID>(r.body).value().id;
}

// A division and a diet for the client; returns the diet's id.
inline std::int64_t add_diet(store::Connection& db, std::int64_t client, std::int64_t user,
                             bool active) {
  // The division holds a single Lunch meal at 100 percent, and its id is used by the diet row
  // below.
  auto division =
      db.query_one(
            "INSERT INTO divisions (client_id, divisions, created_at, created_by) VALUES "
            "(?, '{\"meals\":[{\"name\":\"Lunch\",\"percentage\":100.0}],\"snacks\":[]}', "
            "'2025-01-05T15:07:00Z', ?) RETURNING id",
            {client, user})
          ->integer(0);
  // active is stored as 1 or 0; every nutrient target is a fixed number.
  return db
      .query_one(
          "INSERT INTO diets (client_id, user_id, division_id, created_at, active, target_ratio, "
          "water, fiber, protein, carbs, kcal, fat) VALUES (?, ?, ?, '2025-01-05T15:07:00Z', ?, "
          "3, 1000, 10, 40, 20, 1500, 130) RETURNING id",
          {client, user, division, std::int64_t(active ? 1 : 0)})
      ->integer(0);
}

struct FoodValues {
  // Every value defaults to zero.
  double carbs = 0, protein = 0, fat = 0, fiber = 0, water = 0, kcal = 0;
};

// A custom food of `user`, available to `clients`.
inline std::int64_t add_food(store::Connection& db, std::int64_t user, const std::string& title,
                             std::vector<std::int64_t> clients, FoodValues v = {},
                             std::optional<std::string> description = std::nullopt) {
  auto id = db.query_one(
                  "INSERT INTO foods (food_type, user_id, source, title, description, category, "
                  "subcategory, carbs, protein, fat, fiber, water, kcal, last_updated, "
                  "trust_level) VALUES ('Custom', ?, 'Client', ?, ?, 'Other', 'Uncategorized', "
                  "?, ?, ?, ?, ?, ?, '2025-01-01T00:00:00Z', 'UserCreated') RETURNING id",
                  {user, title, store::opt(description), v.carbs, v.protein, v.fat, v.fiber,
                   v.water, v.kcal})
                ->integer(0);
  // Adds one food_clients row for each client id. An empty list leaves the food linked to no
  // client.
  for (auto c : clients) db.execute("INSERT INTO food_clients VALUES (?, ?)", {id, c});
  return id;
}

inline records::Recipe create_recipe(Client& c, std::int64_t client, const std::string& title,
                                     records::RecipeType type = records::RecipeType::meal,
                                     std::optional<float> finished_grams = std::nullopt) {
  records::RecipeForCreate r;
  r.client_id = client;
  r.title = title;
  r.recipe_type = type;
  r.finished_grams = finished_grams;
  auto reply = c.post("/api/recipe", records::write(r));
  auto recipe = records::read<records::Recipe>(reply.body);
  // A failed create is recorded without stopping the test and yields a default Recipe.
  if (reply.status != 201 || !recipe) ADD_FAILURE() << reply.status << " " << reply.body;
  return recipe.value_or(records::Recipe{});
}

inline records::DeltaOperation op(records::OperationType type, std::optional<std::int64_t> food,
                                  std::optional<float> amount = std::nullopt) {
  records::DeltaOperation o;
  o.operation_type = type;
  o.food_id = food;
  o.amount = amount;
  return o;
}

inline Reply send_delta(Client& c, std::int64_t recipe,
                        std::vector<records::DeltaOperation> operations) {
  // The recipe id goes both into the path and into the body.
  return c.post("/api/recipe/" + std::to_string(recipe) + "/delta",
                records::write(records::DeltaForCreate{recipe, std::move(operations)}));
}

inline std::vector<records::RecipeFoodJoin> recipe_foods(Client& c, std::int64_t recipe) {
  auto reply = c.get("/api/recipe/" + std::to_string(recipe) + "/food");
  auto rows = records::read<std::vector<records::RecipeFoodJoin>>(reply.body);
  // On a status or parse failure the test is marked failed and an empty list is returned.
  if (!rows) ADD_FAILURE() << reply.status << " " << reply.body;
  return rows.value_or(std::vector<records::RecipeFoodJoin>{});
}

// Every byte but the unreserved ones as %XX, as the application encodes a path segment.
inline std::string percent_encode(const std::string& text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char ch : text) {
    // Bytes are read as unsigned char, which keeps isalnum defined for values above 127 and keeps
    // the shifts below in 0..15.
    if (std::isalnum(ch) || ch == '-' || ch == '_' || ch == '.' || ch == '~') {
      out += char(ch);
    } else {
      out += '%';
      // Writes the high nibble, then the low one: a space (0x20) becomes %20, and the UTF-8 bytes
      // C3 A9 become %C3%A9.
      out += hex[ch >> 4];
      out += hex[ch & 15];
    }
  }
  return out;
}

}  // namespace test
