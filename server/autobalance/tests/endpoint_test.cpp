// The endpoint over real HTTP against a temporary database: who may call it, and what it
// answers for a good, an unbalanceable and a malformed request.
#include <gtest/gtest.h>

#include "records/autobalance.hpp"
#include "records/codec.hpp"
#include "records/identity.hpp"
#include "server/autobalance/tests/foods.hpp"
#include "server/store/clients.hpp"
#include "server/tests/harness.hpp"

namespace {

using autobalance::testing::join;

// Reads the signed-in user's id from the auth check; value() throws if the body does not parse.
std::int64_t user_id(test::Client& c) {
  return records::read<records::JSONID>(c.get("/api/auth/check").body).value().id;
}

// Inserts the recipe straight into the database with fixed timestamps and returns the id from
// RETURNING.
std::int64_t add_recipe(store::Connection& db, std::int64_t client) {
  return db
      .query_one(
          "INSERT INTO recipes (client_id, title, recipe_type, created_at, updated_at) VALUES "
          "(?, 'Breakfast', 'meal', '2025-01-05T15:07:00Z', '2025-01-05T15:07:00Z') RETURNING id",
          {client})
      ->integer(0);
}

// Spinach is always locked, so row 3 must never appear among the changes. all_locked also locks
// Egg and Butter, leaving nothing to adjust.
records::AutobalanceRequest breakfast(bool all_locked = false) {
  records::AutobalanceRequest req;
  req.diet.target_ratio = 3;
  req.diet.kcal = 600;
  req.diet.protein = 20;
  req.diet.carbs = 6;
  req.diet.fat = 58;
  req.diet.fiber = 2;
  req.diet.water = 200;
  req.recipe_foods = {join(1, "Egg", 100, all_locked), join(2, "Butter", 15, all_locked),
                      join(3, "Spinach", 50, true)};
  return req;
}

TEST(AutobalanceEndpoint, OnlyUsersWithAccessToTheRecipesClient) {
  test::Server s;
  auto owner = s.user_client("owner@example.com");
  auto shared = s.user_client("shared@example.com");
  auto stranger = s.user_client("stranger@example.com");
  auto anonymous = s.client();
  const auto created = owner.post("/api/client", "{\"title\":\"Anna\"}");
  ASSERT_EQ(created.status, 201) << created.body;
  const auto client = records::read<records::JSONID>(created.body).value().id;
  // The second user gets access to the owner's client, so both of them may call the endpoint.
  store::grant_access(s.db(), client, user_id(shared), std::nullopt);
  const auto recipe = std::to_string(add_recipe(s.db(), client));
  const std::string body = records::write(breakfast());
  const std::string path = "/api/recipe/" + recipe + "/autobalance";

  // A stranger gets the same 404 as a recipe id that does not exist, while a caller who is not
  // signed in gets 401.
  EXPECT_EQ(anonymous.post(path, body).status, 401);
  EXPECT_EQ(stranger.post(path, body).status, 404);
  EXPECT_EQ(owner.post("/api/recipe/999999/autobalance", body).status, 404);
  // Owner and shared user get the same successful answer, with at least one change.
  for (test::Client* c : {&owner, &shared}) {
    const auto r = c->post(path, body);
    ASSERT_EQ(r.status, 200) << r.body;
    const auto answer = records::read<records::AutobalanceResponse>(r.body);
    ASSERT_TRUE(answer.has_value()) << r.body;
    EXPECT_TRUE(answer->success) << r.body;
    ASSERT_TRUE(answer->changes.has_value());
    EXPECT_FALSE(answer->changes->empty());
    for (const auto& change : *answer->changes) EXPECT_NE(change.recipe_food_id, 3) << "locked";
    // The final ratio must reach the diet's target of 3.
    EXPECT_GE(answer->final_ratio.value_or(0), 3.0);
  }
}

TEST(AutobalanceEndpoint, UnbalanceableIsAnAnswerAndMalformedIsRejected) {
  test::Server s;
  auto owner = s.user_client("owner@example.com");
  const auto created = owner.post("/api/client", "{\"title\":\"Anna\"}");
  const auto client = records::read<records::JSONID>(created.body).value().id;
  const std::string path =
      "/api/recipe/" + std::to_string(add_recipe(s.db(), client)) + "/autobalance";

  // An unbalanceable recipe is still a 200, with success false and the solver's "locked" reason.
  const auto locked = owner.post(path, records::write(breakfast(true)));
  ASSERT_EQ(locked.status, 200) << locked.body;
  const auto answer = records::read<records::AutobalanceResponse>(locked.body).value();
  EXPECT_FALSE(answer.success);
  EXPECT_NE(answer.error.value_or("").find("locked"), std::string::npos);

  auto bad = breakfast();
  // A zero step fails validation and gives a 400. Its body still parses as a response carrying the
  // "step size" message.
  bad.recipe_foods[1].step_size = 0;
  const auto rejected = owner.post(path, records::write(bad));
  EXPECT_EQ(rejected.status, 400);
  // Still an answer the macro panel reads: it shows "Optimization failed: " and the reason.
  const auto refusal = records::read<records::AutobalanceResponse>(rejected.body);
  ASSERT_TRUE(refusal.has_value()) << rejected.body;
  EXPECT_FALSE(refusal->success);
  EXPECT_NE(refusal->error.value_or("").find("step size"), std::string::npos) << rejected.body;

  auto no_share = breakfast();  // a snack share of a division without snacks
  // Zeroing the calorie, protein, carb and fat targets must be refused with a non-empty error.
  no_share.diet.kcal = no_share.diet.protein = no_share.diet.carbs = no_share.diet.fat = 0;
  const auto unshared = owner.post(path, records::write(no_share));
  EXPECT_EQ(unshared.status, 400);
  EXPECT_NE(records::read<records::AutobalanceResponse>(unshared.body).value().error.value_or(""),
            "");

  // A recipe without foods, and a body that is no request at all, are both 400.
  auto no_rows = breakfast();
  no_rows.recipe_foods.clear();
  EXPECT_EQ(owner.post(path, records::write(no_rows)).status, 400);
  EXPECT_EQ(owner.post(path, "{\"diet\":1}").status, 400);
}

}  // namespace
