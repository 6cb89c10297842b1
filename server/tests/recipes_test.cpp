// Recipes over real HTTP: the recipe endpoints, deltas (every operation, every refusal, all
// or nothing), the change history, component foods, and who may call what.

#include <gtest/gtest.h>

#include "records/autobalance.hpp"
#include "records/codec.hpp"
#include "records/food.hpp"
#include "records/ratio.hpp"
#include "records/recipe.hpp"
#include "server/store/clients.hpp"
#include "server/tests/harness.hpp"
#include "server/tests/recipe_support.hpp"

namespace {

using records::OperationType;
using records::RecipeType;
using test::op;
using test::send_delta;

// Builds a recipe's endpoint path from its id, with rest appended as given, so a title placed in
// it must already be percent-encoded. For example, id 7 with "/delta" gives "/api/recipe/7/delta".
std::string path(const records::Recipe& r, const std::string& rest = "") {
  return "/api/recipe/" + std::to_string(r.id) + rest;
}

// Lists recipes for a raw query string such as "client_id=3&not_diet_id=5". A non-200 status is
// recorded as a failure but the test goes on, and a body that does not parse yields an empty
// vector, so later order checks fail instead of stopping the test.
std::vector<records::Recipe> list(test::Client& c, const std::string& query) {
  auto reply = c.get("/api/recipe?" + query);
  EXPECT_EQ(reply.status, 200) << reply.body;
  return records::read<std::vector<records::Recipe>>(reply.body)
      .value_or(std::vector<records::Recipe>{});
}

// Reduces recipes to their titles in list order, so one vector comparison checks both which
// recipes are listed and in what order.
std::vector<std::string> titles(const std::vector<records::Recipe>& recipes) {
  std::vector<std::string> out;
  for (const auto& r : recipes) out.push_back(r.title);
  return out;
}

TEST(Recipes, CreateListReadRenameRetypeMoveDelete) {
  test::Server s;
  auto ana = s.user_client("ana@example.com");
  auto client = test::create_client(ana, "Anna");
  // The last argument marks the diet active. This first diet is inactive and serves only as a
  // target for moving a recipe, while the second one is active and receives new meals and snacks.
  auto old_diet = test::add_diet(s.db(), client, test::user_id(ana), false);
  auto active = test::add_diet(s.db(), client, test::user_id(ana), true);

  // A meal or snack is made for the active diet; a component has none.
  auto lunch = test::create_recipe(ana, client, "Lunch");
  EXPECT_EQ(lunch.diet_id, active);
  EXPECT_EQ(lunch.client_id, client);
  // A component with a finished weight of 180.5 g, which is kept as sent. Components get no diet
  // even though an active diet exists.
  auto stock = test::create_recipe(ana, client, "Stock", RecipeType::component, 180.5f);
  EXPECT_EQ(stock.diet_id, std::nullopt);
  EXPECT_EQ(stock.finished_grams, 180.5f);
  auto snack = test::create_recipe(ana, client, "Snack", RecipeType::snack);

  auto c = "client_id=" + std::to_string(client);
  // The listing returns the client's recipes in creation order, whatever their type.
  EXPECT_EQ(titles(list(ana, c)), (std::vector<std::string>{"Lunch", "Stock", "Snack"}));
  // A single read must equal the created record field for field, diet and client included.
  EXPECT_EQ(records::read<records::Recipe>(ana.get(path(lunch)).body).value(), lunch);

  // Moving to another diet of the same client; the recipes not on the active diet are the
  // meals and snacks still to move (components have no diet).
  auto moved = ana.request("PUT", path(snack, "/diet_id/" + std::to_string(old_diet)));
  // ASSERT stops the test here, because the listing check below assumes the snack already sits on
  // the old diet.
  ASSERT_EQ(moved.status, 200) << moved.body;
  EXPECT_EQ(records::read<records::Recipe>(moved.body).value().diet_id, old_diet);
  // Only Snack is off the active diet. Lunch is on it, and Stock, a component, has no diet at all,
  // so not_diet_id leaves out diet-less recipes rather than counting them as "not on" the diet.
  EXPECT_EQ(titles(list(ana, c + "&not_diet_id=" + std::to_string(active))),
            (std::vector<std::string>{"Snack"}));
  auto other_client = test::create_client(ana, "Ben");
  auto foreign_diet = test::add_diet(s.db(), other_client, test::user_id(ana), true);
  // A diet that belongs to a different client is answered like a diet id that does not exist (404,
  // as on the next line), so a recipe cannot be moved across clients.
  EXPECT_EQ(ana.request("PUT", path(snack, "/diet_id/" + std::to_string(foreign_diet))).status,
            404);
  EXPECT_EQ(ana.request("PUT", path(snack, "/diet_id/999999")).status, 404);

  // Titles arrive percent-encoded in the path and are stored decoded, whatever they hold.
  std::string accented;  // 200 characters, 400 bytes
  for (int i = 0; i < 200; ++i) accented += "\xc3\xa9";
  // The titles cover, in turn, a slash and a question mark, a percent sign, hash and ampersand,
  // surrounding spaces (which are kept), and exactly 200 characters in both single-byte and
  // multi-byte form. Each must round-trip through both the reply and the listing.
  for (const std::string& title : {std::string("Lunch / day 2?"), std::string("100% #1 & more"),
                                   std::string("  Spaced  "), std::string(200, 'x'), accented}) {
    auto r = ana.request("PUT", path(lunch, "/title/" + test::percent_encode(title)));
    ASSERT_EQ(r.status, 200) << title << ": " << r.body;
    EXPECT_EQ(records::read<records::Recipe>(r.body).value().title, title);
    // Lunch stays first in the listing after each rename, so renaming does not reorder recipes.
    // at(0) throws if the list comes back empty.
    EXPECT_EQ(list(ana, c).at(0).title, title);
  }
  // The refused titles are empty, two encoded spaces (blank once decoded, unlike the spaced title
  // above), and 201 characters. The 400-byte title above passes, so the limit counts characters,
  // not bytes.
  for (const std::string& bad : {std::string(), std::string("%20%20"), std::string(201, 'x')}) {
    auto r = ana.request("PUT", path(lunch, "/title/" + bad));
    EXPECT_EQ(r.status, 400) << bad << ": " << r.body;
  }

  // Only known lowercase type names are accepted: "dessert" is unknown, and "Meal" fails on case
  // alone.
  auto retyped = ana.request("PUT", path(lunch, "/recipe_type/snack"));
  ASSERT_EQ(retyped.status, 200);
  EXPECT_EQ(records::read<records::Recipe>(retyped.body).value().recipe_type, RecipeType::snack);
  EXPECT_EQ(ana.request("PUT", path(lunch, "/recipe_type/dessert")).status, 400);
  EXPECT_EQ(ana.request("PUT", path(lunch, "/recipe_type/Meal")).status, 400);

  // Deletion answers 204 once. Afterwards both a read and a second delete give 404, and the
  // listing loses only Lunch.
  EXPECT_EQ(ana.del(path(lunch)).status, 204);
  EXPECT_EQ(ana.get(path(lunch)).status, 404);
  EXPECT_EQ(ana.del(path(lunch)).status, 404);
  EXPECT_EQ(titles(list(ana, c)), (std::vector<std::string>{"Stock", "Snack"}));
}

TEST(Recipes, BadRequestsAreRefused) {
  test::Server s;
  auto ana = s.user_client("ana@example.com");
  auto client = test::create_client(ana, "Anna");
  // Builds a create body around the client id. fields must be JSON members without surrounding
  // braces, giving for example {"client_id":3,"title":"A","recipe_type":"meal"}.
  auto create = [&](const std::string& fields) {
    return ana.post("/api/recipe", "{\"client_id\":" + std::to_string(client) + "," + fields + "}")
        .status;
  };
  // Refused in turn: a blank title, 201 characters, an unknown type, a negative finished weight, a
  // default step of 0, and a default minimum of 20 above a default maximum of 10.
  EXPECT_EQ(create("\"title\":\"  \",\"recipe_type\":\"meal\""), 400);
  EXPECT_EQ(create("\"title\":\"" + std::string(201, 'x') + "\",\"recipe_type\":\"meal\""), 400);
  EXPECT_EQ(create("\"title\":\"A\",\"recipe_type\":\"dessert\""), 400);
  EXPECT_EQ(create("\"title\":\"A\",\"recipe_type\":\"component\",\"finished_grams\":-1"), 400);
  EXPECT_EQ(create("\"title\":\"A\",\"recipe_type\":\"component\",\"finished_grams\":100,"
                   "\"default_step_size\":0"),
            400);
  EXPECT_EQ(create("\"title\":\"A\",\"recipe_type\":\"component\",\"finished_grams\":100,"
                   "\"default_min_grams\":20,\"default_max_grams\":10"),
            400);
  // A meal keeps none of a component's fields, whatever was sent.
  EXPECT_EQ(create("\"title\":\"A\",\"recipe_type\":\"meal\",\"finished_grams\":-1"), 201);
  // The meal above was created (201) despite finished_grams -1, because that field is dropped for
  // meals rather than validated. The stored value reads back as absent.
  EXPECT_EQ(list(ana, "client_id=" + std::to_string(client)).at(0).finished_grams, std::nullopt);

  // Listing needs client_id: a missing or non-numeric value gives 400, an unknown client gives
  // 404, and creating for an unknown client is likewise 404.
  EXPECT_EQ(ana.get("/api/recipe").status, 400);
  EXPECT_EQ(ana.get("/api/recipe?client_id=abc").status, 400);
  EXPECT_EQ(ana.get("/api/recipe?client_id=999999").status, 404);
  EXPECT_EQ(ana.post("/api/recipe",
                     "{\"client_id\":999999,\"title\":\"A\",\"recipe_type\":"
                     "\"meal\"}")
                .status,
            404);
}

// A fixture shared by the delta and component tests: one server, one signed-in user, one client,
// three foods linked to that client, and an empty meal. Members initialise in declaration order,
// so s must precede ana, and ana must precede every member that calls through it.
struct Kitchen {
  test::Server s;
  test::Client ana = s.user_client("ana@example.com");
  std::int64_t me = test::user_id(ana);
  std::int64_t client = test::create_client(ana, "Anna");
  // The six numbers are per-gram values in the order carbs, protein, fat, fiber, water, kcal, as
  // the component test reads them back through the foods table columns.
  std::int64_t butter =
      test::add_food(s.db(), me, "Butter", {client}, {0.01, 0.01, 0.8, 0, 0.16, 7.2});
  std::int64_t egg = test::add_food(s.db(), me, "Egg", {client}, {0.01, 0.13, 0.1, 0, 0.75, 1.4});
  std::int64_t spinach =
      test::add_food(s.db(), me, "Spinach", {client}, {0.04, 0.03, 0.004, 0.02, 0.9, 0.2});
  records::Recipe meal = test::create_recipe(ana, client, "Breakfast");

  // Reads a recipe's change history and reduces each stored change to its operation type names,
  // each followed by a space, such as "AddFood AddFood UpdateFoodAmt ". Along the way, every entry
  // must name this user and this recipe and carry an RFC 3339 timestamp.
  std::vector<std::string> history(const records::Recipe& r) {
    auto reply = ana.get(path(r, "/delta"));
    EXPECT_EQ(reply.status, 200);
    std::vector<std::string> out;
    auto parsed = records::JsonValue::parse(reply.body);
    for (const auto& change : parsed) {
      EXPECT_EQ(change["user_id"], me);
      EXPECT_EQ(change["recipe_id"], r.id);
      EXPECT_TRUE(records::parse_rfc3339(change["created_at"].get<std::string>()));
      std::string ops;
      for (const auto& o : change["operations"])
        ops += o["operation_type"].get<std::string>() + " ";
      out.push_back(ops);
    }
    return out;
  }
};

TEST(Deltas, EveryOperationTypeAppliesAndIsKeptAsHistory) {
  Kitchen k;
  // One delta adds egg and butter, then changes the butter. Operations apply in order within the
  // delta, so butter ends at 15 g, not 1 g.
  auto added =
      send_delta(k.ana, k.meal.id,
                 {op(OperationType::AddFood, k.egg, 100), op(OperationType::AddFood, k.butter, 1),
                  op(OperationType::UpdateFoodAmt, k.butter, 15)});
  ASSERT_EQ(added.status, 200) << added.body;
  auto rows = test::recipe_foods(k.ana, k.meal.id);
  ASSERT_EQ(rows.size(), 2u);  // in the order added
  EXPECT_EQ(rows[0].food_id, k.egg);
  EXPECT_EQ(rows[0].amount, 100.0f);
  EXPECT_EQ(rows[0].title, "Egg");
  // Each row joins the food's own record, so the title and per-gram protein come from the food. A
  // newly added row is unlocked with a step size of 1.
  EXPECT_EQ(rows[0].protein, 0.13f);
  EXPECT_FALSE(rows[0].locked);
  EXPECT_EQ(rows[0].step_size, 1.0f);
  EXPECT_EQ(rows[1].food_id, k.butter);
  EXPECT_EQ(rows[1].amount, 15.0f);
  // The answer is the recipe's foods as they now are.
  EXPECT_EQ(records::read<std::vector<records::RecipeFoodJoin>>(added.body).value(), rows);

  // A constraints change for butter. The fields set below are sent as the row's new lock, step and
  // limits.
  auto limits = op(OperationType::UpdateRecipeFoodConstraints, k.butter);
  limits.locked = true;
  limits.step_size = 0.5f;
  limits.min_grams = 5;
  limits.max_grams = 30;
  ASSERT_EQ(send_delta(k.ana, k.meal.id, {limits}).status, 200);
  rows = test::recipe_foods(k.ana, k.meal.id);
  EXPECT_TRUE(rows[1].locked);
  EXPECT_EQ(rows[1].step_size, 0.5f);
  EXPECT_EQ(rows[1].min_grams, 5.0f);
  EXPECT_EQ(rows[1].max_grams, 30.0f);
  // Changing the constraints leaves the amount untouched, even though 15 g lies inside the new 5
  // to 30 g limits anyway.
  EXPECT_EQ(rows[1].amount, 15.0f);
  // The row editor sends every limit: an absent minimum or maximum removes it.
  limits.min_grams.reset();
  limits.max_grams.reset();
  ASSERT_EQ(send_delta(k.ana, k.meal.id, {limits}).status, 200);
  rows = test::recipe_foods(k.ana, k.meal.id);
  EXPECT_EQ(rows[1].min_grams, std::nullopt);
  EXPECT_EQ(rows[1].max_grams, std::nullopt);

  // A verification changes nothing but is remembered with who and when.
  auto before = test::recipe_foods(k.ana, k.meal.id);
  // Verified names no food here, so op receives nullopt in place of a food id.
  ASSERT_EQ(send_delta(k.ana, k.meal.id, {op(OperationType::Verified, std::nullopt)}).status, 200);
  EXPECT_EQ(test::recipe_foods(k.ana, k.meal.id), before);

  // Removing egg leaves butter as the only row, so the remaining row keeps its place and data.
  ASSERT_EQ(send_delta(k.ana, k.meal.id, {op(OperationType::RemoveFood, k.egg)}).status, 200);
  rows = test::recipe_foods(k.ana, k.meal.id);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].food_id, k.butter);

  // An empty delta (an autobalance proposal without changes) is accepted and changes nothing.
  ASSERT_EQ(send_delta(k.ana, k.meal.id, {}).status, 200);

  // There are five stored changes, one per non-empty delta, in send order, each keeping all its
  // operations in sent order. The empty delta above added no entry.
  EXPECT_EQ(k.history(k.meal), (std::vector<std::string>{
                                   "AddFood AddFood UpdateFoodAmt ", "UpdateRecipeFoodConstraints ",
                                   "UpdateRecipeFoodConstraints ", "Verified ", "RemoveFood "}));
}

TEST(Deltas, BadOperationsAreRefusedByNameAndNothingIsApplied) {
  Kitchen k;
  // The meal starts with egg at 100 g and butter at 10 g, so the cases below can name foods that
  // are present (egg, butter) and absent (spinach).
  ASSERT_EQ(
      send_delta(k.ana, k.meal.id,
                 {op(OperationType::AddFood, k.egg, 100), op(OperationType::AddFood, k.butter, 10)})
          .status,
      200);
  auto other_client = test::create_client(k.ana, "Ben");
  // A food linked only to another client of the same user. Adding it to this client's recipe is
  // refused just as an unknown food id is.
  auto elsewhere = test::add_food(k.s.db(), k.me, "Ben's bread", {other_client});
  // Builds a constraints change for butter with only the step and both limits set, leaving the
  // lock absent.
  auto limits = [&](std::optional<float> step, std::optional<float> min, std::optional<float> max) {
    auto o = op(OperationType::UpdateRecipeFoodConstraints, k.butter);
    o.step_size = step;
    o.min_grams = min;
    o.max_grams = max;
    return o;
  };
  auto adding = [&](std::int64_t food, float step) {
    auto o = op(OperationType::AddFood, food, 10);
    o.step_size = step;
    return o;
  };
  // A valid update placed before or after a bad operation shows that the refusal reports the bad
  // one's position (such as "Operation 2 of 3") and that the valid ones are not applied either.
  const auto fine = op(OperationType::UpdateFoodAmt, k.egg, 120);

  struct Case {
    std::vector<records::DeltaOperation> ops;
    std::string message;  // part of the error text
  };
  // Each message is a substring expected in the error text. The text names the operation's
  // position, count and type, then the food by title when it is known, or by id when it is not.
  // The last case shows that amounts are capped at 100000 g.
  const std::vector<Case> cases = {
      {{op(OperationType::AddFood, 999999, 10)}, "Operation 1 of 1 (AddFood): food 999999 does"},
      {{op(OperationType::AddFood, elsewhere, 10)}, "food " + std::to_string(elsewhere)},
      {{fine, op(OperationType::AddFood, k.egg, 10)},
       "Operation 2 of 2 (AddFood): \"Egg\" is "
       "already in this recipe"},
      {{op(OperationType::AddFood, k.spinach, std::nullopt)}, "gives no amount"},
      {{op(OperationType::AddFood, k.spinach, -1)}, "the amount -1 g is negative"},
      {{adding(k.spinach, 0)}, "step size must be above 0"},
      {{op(OperationType::RemoveFood, k.spinach)},
       "Operation 1 of 1 (RemoveFood): \"Spinach\" is not in this recipe"},
      {{fine, op(OperationType::UpdateFoodAmt, k.spinach, 10), fine},
       "Operation 2 of 3 (UpdateFoodAmt): \"Spinach\" is not"},
      {{op(OperationType::UpdateFoodAmt, k.egg, -0.5f)}, "the amount -0.5 g is negative"},
      {{op(OperationType::UpdateFoodAmt, k.egg, std::nullopt)}, "gives no amount"},
      {{op(OperationType::UpdateFoodAmt, std::nullopt, 10)}, "names no food"},
      {{fine, limits(0, std::nullopt, std::nullopt)},
       "Operation 2 of 2 (UpdateRecipeFoodConstraints): the step size must be above 0"},
      {{limits(-1, std::nullopt, std::nullopt)}, "step size must be above 0"},
      {{limits(1, -2, std::nullopt)}, "the minimum -2 g is negative"},
      {{limits(1, std::nullopt, -2)}, "the maximum -2 g is negative"},
      {{limits(1, 20, 10)}, "the minimum 20 g is above the maximum 10 g"},
      {{op(OperationType::Verified, k.spinach)}, "(Verified): \"Spinach\" is not in this recipe"},
      {{op(OperationType::UpdateFoodAmt, k.egg, 200000)}, "above 100000 g"},
  };
  // Rows and history are captured once before the loop. Every refused case must leave the rows
  // exactly as captured, which shows that a delta applies all or nothing.
  const auto before = test::recipe_foods(k.ana, k.meal.id);
  const auto history = k.history(k.meal);
  for (const auto& c : cases) {
    auto r = send_delta(k.ana, k.meal.id, c.ops);
    EXPECT_EQ(r.status, 400) << c.message;
    // A body without an error field reads as an empty string, so the substring check then fails
    // rather than stopping the test.
    auto error = records::JsonValue::parse(r.body, nullptr, false).value("error", "");
    EXPECT_NE(error.find(c.message), std::string::npos) << r.body;
    EXPECT_EQ(test::recipe_foods(k.ana, k.meal.id), before) << c.message;
  }

  // The body must be for the recipe in the path, and a batch has a size limit.
  auto wrong = records::write(records::DeltaForCreate{k.meal.id + 1, {fine}});
  auto r = k.ana.post(path(k.meal, "/delta"), wrong);
  EXPECT_EQ(r.status, 400);
  EXPECT_NE(r.body.find("is for recipe"), std::string::npos) << r.body;
  std::vector<records::DeltaOperation> many(501, fine);
  r = send_delta(k.ana, k.meal.id, many);
  EXPECT_EQ(r.status, 400);
  EXPECT_NE(r.body.find("at most 500 operations"), std::string::npos) << r.body;
  EXPECT_EQ(send_delta(k.ana, k.meal.id, std::vector(500, fine)).status, 200);
  // A body with a recipe id but no operations field is refused with 400, unlike the empty
  // operations list accepted earlier.
  EXPECT_EQ(k.ana.post(path(k.meal, "/delta"), "{\"recipe_id\":1}").status, 400);

  // Nothing of the refused deltas reached the history either.
  EXPECT_EQ(k.history(k.meal).size(), history.size() + 1);
}

TEST(ComponentRecipes, TheirFoodFollowsEveryChangeAndBringsItsDefaults) {
  Kitchen k;
  // Built as a full record so the default lock, step and limits can be set. A meal row that uses
  // this component's food receives these defaults, as checked further down.
  records::RecipeForCreate sauce;
  sauce.client_id = k.client;
  sauce.title = "Butter sauce";
  sauce.recipe_type = RecipeType::component;
  sauce.finished_grams = 200;
  sauce.default_locked = true;
  sauce.default_step_size = 5;
  sauce.default_min_grams = 10;
  sauce.default_max_grams = 50;
  auto created = k.ana.post("/api/recipe", records::write(sauce));
  ASSERT_EQ(created.status, 201) << created.body;
  auto component = records::read<records::Recipe>(created.body).value();

  // Finds the food mirrored from a recipe through source_recipe_id. The column indexes used below
  // follow the SELECT: 0 id, 1 title, 2 carbs, 3 protein, 4 fat, 5 fiber, 6 water, 7 kcal, 8
  // food_type.
  auto food_of = [&](std::int64_t recipe) {
    auto row = k.s.db().query_one(
        "SELECT id, title, carbs, protein, fat, fiber, water, kcal, food_type FROM foods WHERE "
        "source_recipe_id = ?",
        {recipe});
    EXPECT_TRUE(row.has_value());
    return *row;
  };
  auto food = food_of(component.id);
  const auto sauce_food = food.integer(0);
  // Creating the component creates its food straight away, typed Component, with zero fat while
  // the recipe is still empty.
  EXPECT_EQ(food.text(8), "Component");
  EXPECT_EQ(food.real(4), 0.0);  // an empty recipe

  ASSERT_EQ(send_delta(k.ana, component.id,
                       {op(OperationType::AddFood, k.butter, 100),
                        op(OperationType::AddFood, k.spinach, 150)})
                .status,
            200);
  // Totals over the finished weight: 100 g butter and 150 g spinach make 200 g of sauce.
  food = food_of(component.id);
  // Per-gram values are recipe totals over the finished 200 g. For example, carbs are (1 + 6) /
  // 200 = 0.035, and kcal are (720 + 30) / 200 = 3.75, which is why kcal gets the wider tolerance.
  EXPECT_NEAR(food.real(2), (100 * 0.01 + 150 * 0.04) / 200, 1e-6);
  EXPECT_NEAR(food.real(3), (100 * 0.01 + 150 * 0.03) / 200, 1e-6);
  EXPECT_NEAR(food.real(4), (100 * 0.8 + 150 * 0.004) / 200, 1e-6);
  EXPECT_NEAR(food.real(5), (150 * 0.02) / 200, 1e-6);
  EXPECT_NEAR(food.real(6), (100 * 0.16 + 150 * 0.9) / 200, 1e-6);
  EXPECT_NEAR(food.real(7), (100 * 7.2 + 150 * 0.2) / 200, 1e-5);

  ASSERT_EQ(
      send_delta(k.ana, component.id, {op(OperationType::UpdateFoodAmt, k.butter, 50)}).status,
      200);
  // An amount change recomputes the food: fat becomes (40 + 0.6) / 200 = 0.203. A rename of the
  // recipe likewise renames the food.
  EXPECT_NEAR(food_of(component.id).real(4), (50 * 0.8 + 150 * 0.004) / 200, 1e-6);
  ASSERT_EQ(k.ana.request("PUT", path(component, "/title/Green%20sauce")).status, 200);
  EXPECT_EQ(food_of(component.id).text(1), "Green sauce");

  // Used in a meal, the food brings the component's lock, step and limits.
  ASSERT_EQ(send_delta(k.ana, k.meal.id, {op(OperationType::AddFood, sauce_food, 20)}).status, 200);
  auto rows = test::recipe_foods(k.ana, k.meal.id);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].food_type, records::FoodType::Component);
  EXPECT_TRUE(rows[0].locked);
  EXPECT_EQ(rows[0].step_size, 5.0f);
  EXPECT_EQ(rows[0].min_grams, 10.0f);
  EXPECT_EQ(rows[0].max_grams, 50.0f);

  // A component inside a component: a change to the inner one reaches the outer food too.
  auto dish = test::create_recipe(k.ana, k.client, "Dish base", RecipeType::component, 100);
  ASSERT_EQ(send_delta(k.ana, dish.id, {op(OperationType::AddFood, sauce_food, 100)}).status, 200);
  ASSERT_EQ(
      send_delta(k.ana, component.id, {op(OperationType::UpdateFoodAmt, k.butter, 150)}).status,
      200);
  // With butter at 150 g, sauce fat is (120 + 0.6) / 200 = 0.603 per gram. The dish food holds 100
  // g of sauce over 100 g finished, so it reads the same 0.603, showing the change reached two
  // levels.
  const double sauce_fat = (150 * 0.8 + 150 * 0.004) / 200;
  EXPECT_NEAR(food_of(component.id).real(4), sauce_fat, 1e-6);
  EXPECT_NEAR(food_of(dish.id).real(4), sauce_fat * 100 / 100, 1e-6);
  // ... and neither may end up inside itself.
  auto r =
      send_delta(k.ana, component.id, {op(OperationType::AddFood, food_of(dish.id).integer(0), 1)});
  EXPECT_EQ(r.status, 400);
  EXPECT_NE(r.body.find("is made from this recipe"), std::string::npos) << r.body;
  EXPECT_EQ(send_delta(k.ana, component.id, {op(OperationType::AddFood, sauce_food, 1)}).status,
            400);

  // While other recipes use it, the component stays a component and is not deleted.
  r = k.ana.del(path(component));
  EXPECT_EQ(r.status, 409);
  EXPECT_NE(r.body.find("used in 2 other recipes"), std::string::npos) << r.body;
  EXPECT_EQ(k.ana.request("PUT", path(component, "/recipe_type/meal")).status, 409);
  ASSERT_EQ(send_delta(k.ana, k.meal.id, {op(OperationType::RemoveFood, sauce_food)}).status, 200);
  ASSERT_EQ(send_delta(k.ana, dish.id, {op(OperationType::RemoveFood, sauce_food)}).status, 200);
  EXPECT_EQ(k.ana.del(path(component)).status, 204);
  // Deleting the component also deleted its mirrored food row.
  EXPECT_FALSE(k.s.db().query_one("SELECT 1 FROM foods WHERE id = ?", {sauce_food}));
  // A dish that stops being a component takes its food with it.
  EXPECT_EQ(k.ana.request("PUT", path(dish, "/recipe_type/meal")).status, 200);
  EXPECT_FALSE(k.s.db().query_one("SELECT 1 FROM foods WHERE source_recipe_id = ?", {dish.id}));
}

// The macro panel's road: the rows as the recipe editor loads them go to the autobalance, the
// proposal comes back as one delta of new amounts, and the reloaded rows read exactly the
// ratio the answer announced.
TEST(AutobalanceRoundTrip, AppliedProposalReadsAsItsFinalRatio) {
  test::Server s;
  auto ana = s.user_client("ana@example.com");
  auto client = test::create_client(ana, "Anna");
  auto meal = test::create_recipe(ana, client, "Breakfast");
  // Looks up a food by exact title among Generic foods already present in a fresh server's
  // database. The result is dereferenced, so these titles must exist there.
  auto seed = [&](const std::string& title) {
    return s.db()
        .query_one("SELECT id FROM foods WHERE title = ? AND food_type = 'Generic'", {title})
        ->integer(0);
  };
  ASSERT_EQ(send_delta(ana, meal.id,
                       {op(OperationType::AddFood, seed("Egg, poultry, whole, raw"), 100),
                        op(OperationType::AddFood, seed("Spinach"), 50),
                        op(OperationType::AddFood, seed("Ghee"), 5)})
                .status,
            200);
  // Recomputes the ratio from the rows as loaded: per-gram values times amounts, summed in float
  // and passed to ketogenic_ratio. Summing in float is what makes the exact equality checks below
  // meaningful.
  auto panel_ratio = [](const std::vector<records::RecipeFoodJoin>& rows) {
    float carbs = 0, protein = 0, fat = 0, fiber = 0;
    for (const auto& r : rows) {
      carbs += r.amount * r.carbs;
      protein += r.amount * r.protein;
      fat += r.amount * r.fat;
      fiber += r.amount * r.fiber;
    }
    return records::ketogenic_ratio(fat, protein, carbs, fiber);
  };

  // The diet targets sent with the request: a ratio of 3, plus kcal and gram targets. The rows
  // sent are those the editor would load.
  records::AutobalanceRequest request;
  request.diet.target_ratio = 3;
  request.diet.kcal = 600;
  request.diet.protein = 20;
  request.diet.carbs = 6;
  request.diet.fat = 58;
  request.diet.fiber = 2;
  request.recipe_foods = test::recipe_foods(ana, meal.id);
  // The starting mix of 100 g egg, 50 g spinach and 5 g ghee is below a ratio of 1, so the
  // balancer must move amounts to reach 3.
  ASSERT_LT(panel_ratio(request.recipe_foods), 1.0f);
  auto reply = ana.post(path(meal, "/autobalance"), records::write(request));
  ASSERT_EQ(reply.status, 200) << reply.body;
  auto answer = records::read<records::AutobalanceResponse>(reply.body).value();
  ASSERT_TRUE(answer.success) << reply.body;
  ASSERT_TRUE(answer.changes && !answer.changes->empty());
  ASSERT_TRUE(answer.final_ratio && answer.iterations);

  // Each proposed change becomes one UpdateFoodAmt, and all of them are sent in a single delta,
  // which also records them as one history entry.
  std::vector<records::DeltaOperation> apply;
  for (const auto& change : *answer.changes)
    apply.push_back(op(OperationType::UpdateFoodAmt, change.food_id, change.new_grams));
  ASSERT_EQ(send_delta(ana, meal.id, apply).status, 200);
  auto ratio = panel_ratio(test::recipe_foods(ana, meal.id));
  // Equal in both float and double: the stored amounts must reproduce the announced ratio exactly,
  // and the announced double must itself be a value that a float can hold.
  EXPECT_EQ(ratio, static_cast<float>(*answer.final_ratio));
  EXPECT_EQ(static_cast<double>(ratio), *answer.final_ratio);
  // The applied proposal also reaches the target of 3.
  EXPECT_GE(ratio, 3.0f);

  // Every row locked: no proposal, the reason in words and the ratio as it stands.
  auto rows = test::recipe_foods(ana, meal.id);
  // Locks every row in one delta, sending only the lock on each constraints operation.
  std::vector<records::DeltaOperation> lock;
  for (const auto& r : rows) {
    auto o = op(OperationType::UpdateRecipeFoodConstraints, r.food_id);
    o.locked = true;
    lock.push_back(o);
  }
  ASSERT_EQ(send_delta(ana, meal.id, lock).status, 200);
  request.recipe_foods = test::recipe_foods(ana, meal.id);
  reply = ana.post(path(meal, "/autobalance"), records::write(request));
  ASSERT_EQ(reply.status, 200) << reply.body;
  answer = records::read<records::AutobalanceResponse>(reply.body).value();
  // With every row locked, the reply is still 200, but success is false, and final_ratio is the
  // ratio of the unchanged rows computed above.
  EXPECT_FALSE(answer.success);
  EXPECT_EQ(answer.error, "Every food in this recipe is locked, so there is nothing to adjust.");
  EXPECT_EQ(answer.final_ratio, static_cast<double>(ratio));
}

// Who may call what: every recipe and food endpoint, for a caller without a session, a stranger,
// a user the client was shared with, and the owner.
TEST(Authorisation, RecipeAndFoodEndpoints) {
  test::Server s;
  auto owner = s.user_client("owner@example.com");
  auto stranger = s.user_client("stranger@example.com");
  auto shared = s.user_client("shared@example.com");
  auto anonymous = s.client();
  auto owner_id = test::user_id(owner);
  auto client = test::create_client(owner, "Anna");
  // Shares the client with a third user, which is what gives that user access in the rows below.
  store::grant_access(s.db(), client, test::user_id(shared), std::nullopt);
  auto diet = test::add_diet(s.db(), client, owner_id, true);
  auto food = test::add_food(s.db(), owner_id, "Ghee blend", {client});
  auto recipe = test::create_recipe(owner, client, "Lunch");
  auto doomed = test::create_recipe(owner, client, "To delete");
  auto r = "/api/recipe/" + std::to_string(recipe.id);
  auto c = std::to_string(client);
  auto create = "{\"client_id\":" + c + ",\"title\":\"New\",\"recipe_type\":\"meal\"}";
  // Wraps one operation into a delta body for the owner's recipe.
  auto delta = [&](records::DeltaOperation o) {
    return records::write(records::DeltaForCreate{recipe.id, {o}});
  };

  const std::string missing = "/api/recipe/999999";
  const auto missing_create = "{\"client_id\":999999,\"title\":\"New\",\"recipe_type\":\"meal\"}";
  // An empty autobalance request: both the shared user and the owner get 400 for it, while the
  // stranger gets 404 as for any record it cannot see.
  const auto autobalance = records::write(records::AutobalanceRequest{});

  // One request, with the expected status for each caller in the order anonymous, stranger, shared
  // user, owner.
  struct Row {
    std::string method, path, body;
    long anonymous, stranger, shared, owner;
    // The same request for a record that does not exist: the stranger must not be able to
    // tell the owner's record from it (same status, same body). Empty: nothing to compare.
    std::string missing_path = {};
    std::string missing_body = {};
  };
  // In order: the shared user adds the food, the owner's add then finds it there (400).
  const std::vector<Row> rows = {
      {"GET", "/api/recipe?client_id=" + c, "", 401, 404, 200, 200, "/api/recipe?client_id=999999"},
      {"GET", "/api/recipe?client_id=" + c + "&not_diet_id=" + std::to_string(diet), "", 401, 404,
       200, 200, "/api/recipe?client_id=999999&not_diet_id=" + std::to_string(diet)},
      {"POST", "/api/recipe", create, 401, 404, 201, 201, "/api/recipe", missing_create},
      {"GET", r, "", 401, 404, 200, 200, missing},
      {"PUT", r + "/title/Dinner", "", 401, 404, 200, 200, missing + "/title/Dinner"},
      {"PUT", r + "/recipe_type/snack", "", 401, 404, 200, 200, missing + "/recipe_type/snack"},
      {"PUT", r + "/diet_id/" + std::to_string(diet), "", 401, 404, 200, 200,
       missing + "/diet_id/" + std::to_string(diet)},
      {"POST", r + "/delta", delta(op(OperationType::AddFood, food, 10)), 401, 404, 200, 400,
       missing + "/delta"},
      {"GET", r + "/food", "", 401, 404, 200, 200, missing + "/food"},
      {"GET", r + "/delta", "", 401, 404, 200, 200, missing + "/delta"},
      {"POST", r + "/autobalance", autobalance, 401, 404, 400, 400, missing + "/autobalance"},
      {"GET", "/api/food?q=ghee", "", 401, 200, 200, 200},
      {"GET", "/api/food", "", 401, 200, 200, 200},
      {"DELETE", "/api/recipe/" + std::to_string(doomed.id), "", 401, 404, 204, 404, missing},
  };
  // Rows run in order and callers run in order within each row, sharing state. The shared user's
  // AddFood succeeds, so the owner's identical one then finds the food present (400). The shared
  // user deletes the doomed recipe (204), so the owner's delete then gets 404.
  for (const auto& row : rows) {
    // Callers are in the same order as the expected-status fields of Row and as the names used in
    // failure messages.
    std::pair<test::Client*, long> callers[] = {{&anonymous, row.anonymous},
                                                {&stranger, row.stranger},
                                                {&shared, row.shared},
                                                {&owner, row.owner}};
    const char* names[] = {"anonymous", "stranger", "shared", "owner"};
    for (int i = 0; i < 4; ++i) {
      // An empty body string is sent as no body at all.
      auto reply = callers[i].first->request(
          row.method, row.path, row.body.empty() ? std::nullopt : std::optional(row.body));
      EXPECT_EQ(reply.status, callers[i].second)
          << row.method << " " << row.path << " as " << names[i] << ": " << reply.body;
      // Every refusal, including 401 and 404, must carry a JSON error field.
      if (reply.status >= 400) {
        EXPECT_NE(reply.body.find("\"error\""), std::string::npos);
      }
      // For the stranger, the same request against a record that does not exist must give an
      // identical status and body, so a 404 does not reveal whether the owner's record exists.
      // Food search rows have no missing path and are skipped.
      if (callers[i].first == &stranger && !row.missing_path.empty()) {
        auto body = row.missing_body.empty() ? row.body : row.missing_body;
        auto absent = stranger.request(row.method, row.missing_path,
                                       body.empty() ? std::nullopt : std::optional(body));
        EXPECT_EQ(reply.status, absent.status) << row.method << " " << row.path;
        EXPECT_EQ(reply.body, absent.body) << row.method << " " << row.path;
      }
    }
  }
  // The stranger's search never shows the owner's custom food; the shared user's does.
  auto found = [&](test::Client& who) {
    // Searches for "blend" and checks that the first hit is the owner's custom food. A body that
    // does not parse or an empty result counts as not found.
    auto foods = records::read<std::vector<records::Food>>(who.get("/api/food?q=blend").body);
    return foods && !foods->empty() && foods->front().id == food;
  };
  // The stranger's search succeeds (200, as above) but must not include a food linked only to a
  // client it has no access to.
  EXPECT_FALSE(found(stranger));
  EXPECT_TRUE(found(shared));
  EXPECT_TRUE(found(owner));
}

}  // namespace
