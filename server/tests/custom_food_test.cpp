// A user's own foods: what the service decides itself, the per-gram checks, who may change or
// delete a food, and deleting a food that recipes still use.

#include <gtest/gtest.h>

#include "records/codec.hpp"
#include "records/food.hpp"
#include "records/identity.hpp"
#include "server/store/clients.hpp"
#include "server/tests/harness.hpp"

namespace {

// Tests a user's own foods through /api/food: which fields the service sets itself on create and
// update, which client ids a food may list, the per-gram limits and their messages, the refusal to
// delete foods that recipes use, and that only the owner may change a food. butter_for builds a
// valid body with per-gram figures, and each test changes parts of it. stored_food reads a food's
// row straight from the database, to compare with what the API answered. Recipes and grants are
// set up with direct SQL or store calls.
std::int64_t create_client(test::Client& c, const std::string& title) {
  auto r = c.post("/api/client", "{\"title\":" + test::json_string(title) + "}");
  EXPECT_EQ(r.status, 201) << r.body;
  return records::read<records::JSONID>(r.body).value().id;
}

std::int64_t user_id(test::Client& c) {
  return records::read<records::JSONID>(c.get("/api/auth/check").body).value().id;
}

// A label's "per 100 g" figures, already divided by 100 as the form sends them.
records::FoodForCreate butter_for(std::vector<std::int64_t> clients) {
  // Water + protein + fat + carbs + fiber = 0.16 + 0.0085 + 0.81 + 0.006 + 0 = 0.9845 g per gram,
  // under the 1.05 limit. kcal 7.17 is under 9.5, so the body passes every check.
  records::FoodForCreate f;
  f.client_ids = std::move(clients);
  f.title = "Kitchen butter";
  f.description = "salted, from the hospital kitchen";
  f.carbs = 0.006f;
  f.protein = 0.0085f;
  f.fat = 0.81f;
  f.fiber = 0;
  f.water = 0.16f;
  f.kcal = 7.17f;
  return f;
}

// Counts every food, the seeded ones included, so tests compare before and after.
std::int64_t food_count(store::Connection& db) {
  return db.query_one("SELECT COUNT(*) FROM foods")->integer(0);
}

// The service's own copy of a food, as the owner's update answers it.
records::Food stored_food(test::Server& s, std::int64_t id) {
  // Reads only the columns the tests check. The other fields of the returned Food stay at their
  // defaults.
  auto row = s.db().query_one(
      "SELECT food_type, user_id, source, trust_level, title, fat, last_updated, "
      "source_recipe_id FROM foods WHERE id = ?",
      {id});
  EXPECT_TRUE(row);
  records::Food f;
  // The stored spellings are dereferenced as they are read, so each stored value must be a
  // spelling the records know.
  f.food_type = *records::from_spelling<records::FoodType>(row->text(0));
  // user_id and source_recipe_id may be NULL, so they are read as optionals.
  f.user_id = row->opt_integer(1);
  f.source = *records::from_spelling<records::FoodSource>(row->text(2));
  f.trust_level = *records::from_spelling<records::TrustLevel>(row->text(3));
  f.title = row->text(4);
  f.fat = float(row->real(5));
  f.last_updated = *records::parse_rfc3339(row->text(6));
  f.source_recipe_id = row->opt_integer(7);
  return f;
}

TEST(CustomFoods, TheServiceDecidesOwnerTypeSourceAndTrust) {
  test::Server s;
  auto ana = s.user_client("ana@example.com");
  auto bob = s.user_client("bob@example.com");
  auto me = user_id(ana);
  auto anna = create_client(ana, "Anna");
  auto ben = create_client(ana, "Ben");

  // A body that claims to be a verified generic food of the seed table.
  auto claim = butter_for({anna, ben, anna});
  // The type, source and trust level claimed here are all replaced on create.
  claim.food_type = records::FoodType::Generic;
  claim.source = records::FoodSource::Foundation;
  claim.trust_level = records::TrustLevel::QuorvelVerified;
  claim.data = records::JsonValue::parse(R"({"label":{"per":"100 g"}})");
  auto r = ana.post("/api/food", records::write(claim));
  ASSERT_EQ(r.status, 201) << r.body;
  auto id = records::read<records::JSONID>(r.body).value().id;

  auto stored = stored_food(s, id);
  EXPECT_EQ(stored.food_type, records::FoodType::Custom);
  EXPECT_EQ(stored.source, records::FoodSource::Client);
  EXPECT_EQ(stored.trust_level, records::TrustLevel::UserCreated);
  EXPECT_EQ(stored.user_id, me);
  EXPECT_EQ(stored.fat, 0.81f);  // per gram, as sent
  auto clients =
      s.db().query("SELECT client_id FROM food_clients WHERE food_id = ? ORDER BY 1", {id});
  ASSERT_EQ(clients.size(), 2u);  // the repeated id is stored once
  EXPECT_EQ(clients[0].integer(0), anna);
  EXPECT_EQ(clients[1].integer(0), ben);

  // The update changes the texts, category and nutrients; never the owner, type, source or
  // trust level, whatever the body says.
  records::Food update;
  // The update names Bob as owner, which must be ignored.
  update.id = id;
  update.food_type = records::FoodType::Generic;
  update.user_id = user_id(bob);
  update.source = records::FoodSource::Foundation;
  update.trust_level = records::TrustLevel::QuorvelVerified;
  update.title = "Butter (kitchen)";
  update.description = std::nullopt;
  update.category = records::FoodCategory::DairyAndAlternatives;
  update.subcategory = records::FoodSubcategory::Butter;
  update.carbs = 0.006f;
  update.protein = 0.0085f;
  update.fat = 0.8f;
  update.fiber = 0.01f;
  update.water = 0.16f;
  update.kcal = 7.1f;
  update.calcium_mg = 0.24f;
  // An old last_updated that the server replaces with its own time, as the check below confirms.
  update.last_updated = *records::parse_rfc3339("2000-01-01T00:00:00Z");
  r = ana.put("/api/food/" + std::to_string(id), records::write(update));
  ASSERT_EQ(r.status, 200) << r.body;
  auto answer = records::read<records::Food>(r.body).value();
  EXPECT_EQ(answer.id, id);
  EXPECT_EQ(answer.title, "Butter (kitchen)");
  // A null description in the update clears the stored one.
  EXPECT_FALSE(answer.description);
  EXPECT_EQ(answer.category, records::FoodCategory::DairyAndAlternatives);
  EXPECT_EQ(answer.subcategory, records::FoodSubcategory::Butter);
  EXPECT_EQ(answer.fiber, 0.01f);
  EXPECT_EQ(answer.calcium_mg, 0.24f);
  EXPECT_EQ(answer.food_type, records::FoodType::Custom);
  EXPECT_EQ(answer.source, records::FoodSource::Client);
  EXPECT_EQ(answer.trust_level, records::TrustLevel::UserCreated);
  EXPECT_EQ(answer.user_id, me);
  EXPECT_EQ(answer.data, claim.data);  // kept as first sent
  EXPECT_GT(answer.last_updated, update.last_updated);
  EXPECT_EQ(stored_food(s, id).trust_level, records::TrustLevel::UserCreated);

  EXPECT_EQ(ana.del("/api/food/" + std::to_string(id)).status, 204);
  // A second delete of the same id answers 404.
  EXPECT_EQ(ana.del("/api/food/" + std::to_string(id)).status, 404);
  // Deleting a food also removes its links to clients.
  EXPECT_EQ(s.db().query("SELECT 1 FROM food_clients WHERE food_id = ?", {id}).size(), 0u);
}

TEST(CustomFoods, EveryListedClientMustBeReachable) {
  test::Server s;
  auto ana = s.user_client("ana@example.com");
  auto bob = s.user_client("bob@example.com");
  auto anna = create_client(ana, "Anna");
  auto bobs = create_client(bob, "Bob's client");
  auto shared = create_client(bob, "Shared with Ana");
  // Ana reaches this client of Bob's through a grant, which is enough for her to list it on a
  // food.
  store::grant_access(s.db(), shared, user_id(ana), std::nullopt);
  auto before = food_count(s.db());

  // One unreachable or nonexistent id refuses the whole food with 404, even next to Ana's own
  // client.
  for (auto ids : std::vector<std::vector<std::int64_t>>{{anna, bobs}, {bobs}, {999999}}) {
    auto r = ana.post("/api/food", records::write(butter_for(ids)));
    EXPECT_EQ(r.status, 404) << r.body;
  }
  // None of the refused requests stored a food or part of one.
  EXPECT_EQ(food_count(s.db()), before);

  EXPECT_EQ(ana.post("/api/food", records::write(butter_for({anna, shared}))).status, 201);
  // A food listing no clients is accepted.
  EXPECT_EQ(ana.post("/api/food", records::write(butter_for({}))).status, 201);
  EXPECT_EQ(food_count(s.db()), before + 2);
}

TEST(CustomFoods, ImpossiblePerGramValuesAreRefusedWithTheReason) {
  test::Server s;
  auto ana = s.user_client("ana@example.com");
  auto anna = create_client(ana, "Anna");
  auto created = ana.post("/api/food", records::write(butter_for({anna})));
  ASSERT_EQ(created.status, 201);
  auto id = records::read<records::JSONID>(created.body).value().id;
  auto before = food_count(s.db());

  using Change = void (*)(records::FoodForCreate&);
  // One change to the valid body and the text the error body must contain.
  struct Case {
    Change change;
    std::string message;
  };
  // Each message is matched as a substring of the error body.
  const Case cases[] = {
      {[](auto& f) { f.title = ""; }, "title is empty"},
      {[](auto& f) { f.title = " \t "; }, "title is empty"},
      {[](auto& f) { f.fat = -0.1f; }, "fat is -0.1; nutrient values cannot be negative"},
      {[](auto& f) { f.water = -1; }, "water is -1"},
      {[](auto& f) { f.iron_mg = -2; }, "iron_mg is -2"},
      // A label's per-100 g figures typed as they are.
      {[](auto& f) {
         // Label figures as printed: fat 81 + water 0.16 + protein 0.0085 + carbs 0.006 = 81.1745,
         // reported as 81.17. In the next case, water 0.3 pushes the sum to 1.1245, over 1.05.
         f.fat = 81;
         f.kcal = 717;
       },
       "water + protein + fat + carbs + fiber is 81.17"},
      {[](auto& f) { f.water = 0.3f; }, "g per gram of food; no food holds more than 1.05 g"},
      {[](auto& f) { f.kcal = 9.6f; }, "kcal is 9.6 per gram of food; no food has more than 9.5"},
  };
  for (const auto& c : cases) {
    auto body = butter_for({anna});
    // The change is applied to a fresh valid body each time, so the cases do not build on one
    // another.
    c.change(body);
    auto r = ana.post("/api/food", records::write(body));
    EXPECT_EQ(r.status, 400) << r.body;
    EXPECT_NE(r.body.find(c.message), std::string::npos) << r.body;

    // The same values refused on update, and the stored food left as it was.
    records::Food update{.id = id,
                         .title = "Kitchen butter",
                         .carbs = 0.006f,
                         .protein = 0.0085f,
                         .fat = 0.81f,
                         .water = 0.16f,
                         .kcal = 7.17f};
    // Copies only the fields the cases change. The rest keep valid values, so only the case's
    // change can cause the refusal.
    update.title = body.title;
    update.fat = body.fat;
    update.water = body.water;
    update.kcal = body.kcal;
    update.iron_mg = body.iron_mg;
    r = ana.put("/api/food/" + std::to_string(id), records::write(update));
    EXPECT_EQ(r.status, 400) << r.body;
    EXPECT_NE(r.body.find(c.message), std::string::npos) << r.body;
    // A refused update leaves the stored row as it was.
    EXPECT_EQ(stored_food(s, id).fat, 0.81f);
    EXPECT_EQ(stored_food(s, id).title, "Kitchen butter");
  }
  // A number beyond 32-bit range never reaches storage either.
  auto r = ana.post("/api/food", R"({"food_type":"Custom","client_ids":[],"source":"Client",)"
                                 R"("title":"x","category":"Other","subcategory":"Uncategorized",)"
                                 R"("carbs":0,"protein":0,"fat":1e39,"fiber":0,"water":0,"kcal":0,)"
                                 R"("trust_level":"UserCreated"})");
  // 1e39 is above the largest float, so it is refused, and the error body quotes the number.
  EXPECT_EQ(r.status, 400);
  EXPECT_NE(r.body.find("1e39"), std::string::npos) << r.body;
  // Neither the refused creates nor the out-of-range one stored anything.
  EXPECT_EQ(food_count(s.db()), before);
}

TEST(CustomFoods, DeletingAFoodThatRecipesUseIsRefused) {
  test::Server s;
  auto ana = s.user_client("ana@example.com");
  auto anna = create_client(ana, "Anna");
  auto created = ana.post("/api/food", records::write(butter_for({anna})));
  ASSERT_EQ(created.status, 201);
  auto food = records::read<records::JSONID>(created.body).value().id;
  auto& db = s.db();
  // Inserts a recipe for Anna and links the food to it, so each call adds one use of the food.
  auto recipe = [&](const std::string& title) {
    auto id = db.query_one(
                    "INSERT INTO recipes (client_id, title, recipe_type, created_at, updated_at) "
                    "VALUES (?, ?, 'meal', 'x', 'x') RETURNING id",
                    {anna, title})
                  ->integer(0);
    db.execute(
        "INSERT INTO recipe_foods (recipe_id, food_id, amount, step_size) VALUES (?, ?, 10, 1)",
        {id, food});
    return id;
  };
  auto porridge = recipe("Porridge");
  recipe("Pancakes");

  auto path = "/api/food/" + std::to_string(food);
  auto r = ana.del(path);
  // 409 with the number of recipes in the message.
  EXPECT_EQ(r.status, 409);
  EXPECT_NE(r.body.find("used in 2 recipes"), std::string::npos) << r.body;
  db.execute("DELETE FROM recipe_foods WHERE recipe_id <> ?", {porridge});
  r = ana.del(path);
  EXPECT_EQ(r.status, 409);
  // With one use left, the message says "recipe" without the s. The semicolon keeps "recipes" from
  // matching.
  EXPECT_NE(r.body.find("used in 1 recipe;"), std::string::npos) << r.body;
  // The refused delete removed nothing, not even the food's link.
  EXPECT_EQ(db.query("SELECT 1 FROM recipe_foods WHERE food_id = ?", {food}).size(), 1u);

  db.execute("DELETE FROM recipe_foods");
  // Once no recipe uses the food, it deletes with 204.
  EXPECT_EQ(ana.del(path).status, 204);
  EXPECT_EQ(db.query("SELECT 1 FROM foods WHERE id = ?", {food}).size(), 0u);
}

TEST(CustomFoods, OnlyTheOwnerChangesOrDeletesAFood) {
  test::Server s;
  auto ana = s.user_client("ana@example.com");
  auto bob = s.user_client("bob@example.com");
  auto anna = create_client(ana, "Anna");
  // Bob reaches Anna's client, but the food stays Ana's.
  store::grant_access(s.db(), anna, user_id(bob), std::nullopt);
  auto created = ana.post("/api/food", records::write(butter_for({anna})));
  auto food = records::read<records::JSONID>(created.body).value().id;
  auto generic =
      s.db().query_one("SELECT id FROM foods WHERE food_type = 'Generic' LIMIT 1")->integer(0);

  // A partial body is enough; the refusal comes before its contents matter.
  records::Food update{.title = "Mine now", .fat = 0.5f};
  for (auto id : {food, generic}) {
    auto path = "/api/food/" + std::to_string(id);
    // Reaching the food's client is not enough. Bob gets 404 on Ana's food as on the generic one,
    // not 403.
    EXPECT_EQ(bob.put(path, records::write(update)).status, 404);
    EXPECT_EQ(bob.del(path).status, 404);
  }
  auto path = "/api/food/" + std::to_string(generic);
  EXPECT_EQ(ana.put(path, records::write(update)).status, 404);  // nobody owns the seed table
  EXPECT_EQ(ana.del(path).status, 404);
  // Nothing Bob sent changed Ana's food, and the generic food still exists.
  EXPECT_EQ(stored_food(s, food).title, "Kitchen butter");
  EXPECT_EQ(s.db().query("SELECT 1 FROM foods WHERE id = ?", {generic}).size(), 1u);
}

}  // namespace
