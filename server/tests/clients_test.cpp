// Clients, the current diet, and who may reach what.

#include <gtest/gtest.h>

#include "records/codec.hpp"
#include "records/diet.hpp"
#include "records/food.hpp"
#include "records/identity.hpp"
#include "server/store/clients.hpp"
#include "server/tests/harness.hpp"

namespace {

// Drives the client endpoints end to end through test::Server: creating, listing, renaming and
// deleting clients, the cascade one deletion sets off, the current-diet and diet-with-division
// reads, and a table of status codes for each kind of caller. The helpers create clients over HTTP
// and read ids from the JSONID answers. add_active_diet writes a division and two diets straight
// into the database, so the diet read endpoints have data without any diet being posted. Each test
// builds its own Server, so nothing crosses between tests. The matrix test sends its rows in order
// against one shared set of records.
std::int64_t create_client(test::Client& c, const std::string& title) {
  // The title goes through test::json_string, so leading spaces or quotes reach the server inside
  // a proper JSON string.
  auto r = c.post("/api/client", "{\"title\":" + test::json_string(title) + "}");
  EXPECT_EQ(r.status, 201) << r.body;
  return records::read<records::JSONID>(r.body).value().id;
}

// The auth check answers with the caller's own id. The tests use that id for direct database
// writes and for grants.
std::int64_t user_id(test::Client& c) {
  return records::read<records::JSONID>(c.get("/api/auth/check").body).value().id;
}

// A division and an active diet for the client, written the way the diet endpoints will.
std::int64_t add_active_diet(store::Connection& db, std::int64_t client, std::int64_t user) {
  // The division is stored active, with two meals whose percentages add up to 100 (30 + 70). Its
  // id links both diets below.
  auto division =
      db.query_one(
            "INSERT INTO divisions (client_id, divisions, created_at, created_by, active) VALUES "
            "(?, ?, '2025-01-05T15:07:00Z', ?, 1) RETURNING id",
            {client,
             std::string("{\"meals\":[{\"name\":\"Breakfast\",\"percentage\":30.0},{\"name\":"
                         "\"Lunch\",\"percentage\":70.0}],\"snacks\":[]}"),
             user})
          ->integer(0);
  // An older, inactive diet on the same division. Listing all diets therefore yields two, while
  // only the active one counts as current.
  db.execute(
      "INSERT INTO diets (client_id, user_id, division_id, created_at, active, target_ratio, "
      "water, fiber, protein, carbs, kcal, fat) VALUES (?, ?, ?, '2025-01-01T08:00:00Z', 0, 3, "
      "1000, 10, 40, 20, 1500, 130)",
      {client, user, division});
  // The active diet has the later created_at and is the one returned. Its fiber of 12.5 and fat of
  // 150 are the values the read tests look for.
  return db
      .query_one(
          "INSERT INTO diets (client_id, user_id, division_id, created_at, active, target_ratio, "
          "water, fiber, protein, carbs, kcal, fat) VALUES (?, ?, ?, '2025-01-05T15:07:00Z', 1, "
          "4, 1200, 12.5, 45, 15, 1600, 150) RETURNING id",
          {client, user, division})
      ->integer(0);
}

TEST(Clients, CreateListRenameDelete) {
  test::Server s;
  auto ana = s.user_client("ana@example.com");
  // A user without clients gets an empty JSON array, not an error.
  EXPECT_EQ(ana.get("/api/client").body, "[]");

  auto anna = create_client(ana, "  Anna");  // kept as typed
  auto ben = create_client(ana, "Ben");
  // The expected vector fixes the order as Anna then Ben, which is the order of creation.
  auto list = records::read<std::vector<records::Client>>(ana.get("/api/client").body).value();
  EXPECT_EQ(list, (std::vector<records::Client>{{anna, "  Anna"}, {ben, "Ben"}}));

  // Renaming answers 200 with the updated record in the body.
  auto renamed = ana.put("/api/client/" + std::to_string(ben), "{\"title\":\"Benjamin\"}");
  EXPECT_EQ(renamed.status, 200);
  EXPECT_EQ(records::read<records::Client>(renamed.body).value(),
            (records::Client{ben, "Benjamin"}));

  // Deleting answers 204. A second delete of the same id answers 404, so the two calls give
  // different statuses.
  EXPECT_EQ(ana.del("/api/client/" + std::to_string(anna)).status, 204);
  list = records::read<std::vector<records::Client>>(ana.get("/api/client").body).value();
  EXPECT_EQ(list, (std::vector<records::Client>{{ben, "Benjamin"}}));
  EXPECT_EQ(ana.del("/api/client/" + std::to_string(anna)).status, 404);

  // Each body is refused with 400: an empty title, a title of spaces only, a non-string title and
  // a missing title.
  for (auto bad : {"{\"title\":\"\"}", "{\"title\":\"   \"}", "{\"title\":3}", "{}"})
    EXPECT_EQ(ana.post("/api/client", bad).status, 400) << bad;
  // A 201-character title is refused, so the length limit is 200 characters or less.
  EXPECT_EQ(ana.post("/api/client", "{\"title\":\"" + std::string(201, 'x') + "\"}").status, 400);
}

TEST(Clients, DeletingAClientRemovesEverythingThatBelongsToIt) {
  test::Server s;
  auto ana = s.user_client("ana@example.com");
  auto me = user_id(ana);
  auto gone = create_client(ana, "Gone");
  auto kept = create_client(ana, "Kept");
  auto& db = s.db();
  // The diet belongs to Gone, and the recipe below points at it, so both go when the client is
  // deleted.
  auto diet = add_active_diet(db, gone, me);
  auto recipe = db.query_one(
                      "INSERT INTO recipes (client_id, title, recipe_type, diet_id, created_at, "
                      "updated_at) VALUES (?, 'Porridge', 'meal', ?, 'x', 'x') RETURNING id",
                      {gone, diet})
                    ->integer(0);
  // Inserts a custom food owned by the caller directly and links it to each listed client. The
  // two-value insert into food_clients relies on that table's columns being food id, then client
  // id.
  auto food = [&](const std::string& title, std::vector<std::int64_t> clients) {
    auto id = db.query_one(
                    "INSERT INTO foods (food_type, user_id, source, title, category, subcategory, "
                    "carbs, protein, fat, fiber, water, kcal, last_updated, trust_level) VALUES "
                    "('Custom', ?, 'Client', ?, 'Other', 'Uncategorized', 0, 0, 1, 0, 0, 9, "
                    "'2025-01-01T00:00:00Z', 'UserCreated') RETURNING id",
                    {me, title})
                  ->integer(0);
    for (auto c : clients) db.execute("INSERT INTO food_clients VALUES (?, ?)", {id, c});
    return id;
  };
  auto own_food = food("only for Gone", {gone});
  auto shared_food = food("for both", {gone, kept});
  // Needs at least one Generic food to exist in a fresh database. No client owns it, so it must
  // survive the deletion.
  auto generic =
      db.query_one("SELECT id FROM foods WHERE food_type = 'Generic' LIMIT 1")->integer(0);
  // The recipe uses both the client-only food and the generic one. Its recipe_foods rows must go,
  // but only the client-only food may be removed.
  db.execute(
      "INSERT INTO recipe_foods (recipe_id, food_id, amount, step_size) VALUES (?, ?, 10, 1)",
      {recipe, own_food});
  db.execute(
      "INSERT INTO recipe_foods (recipe_id, food_id, amount, step_size) VALUES (?, ?, 10, 1)",
      {recipe, generic});
  // A change record for the recipe, which has to be removed along with the recipe.
  db.execute(
      "INSERT INTO recipe_changes (recipe_id, user_id, created_at, operations) VALUES (?, ?, 'x', "
      "'[]')",
      {recipe, me});
  // A pending invitation for Gone, so the deletion also has an invitations row to clear.
  db.execute(
      "INSERT INTO invitations (client_id, user_id, email, code_hash, created_at, expires_at) "
      "VALUES "
      "(?, ?, 'b@example.com', 'code-1', 'x', 'y')",
      {gone, me});
  auto bob = s.user_client("bob@example.com");
  // Bob gets access to Gone only, so the deletion has a client_access row to clear, and Bob's list
  // must end up empty.
  store::grant_access(db, gone, user_id(bob), std::nullopt);

  // ASSERT rather than EXPECT: the counts below mean nothing unless the delete succeeded.
  ASSERT_EQ(ana.del("/api/client/" + std::to_string(gone)).status, 204);

  // Prepends "SELECT 1 FROM" to a table-and-filter fragment and counts the matching rows, so 0
  // means every such row is gone.
  auto count = [&](const std::string& sql, std::int64_t id) {
    return db.query("SELECT 1 FROM " + sql, {id}).size();
  };
  EXPECT_EQ(count("clients WHERE id = ?", gone), 0u);
  EXPECT_EQ(count("diets WHERE client_id = ?", gone), 0u);
  EXPECT_EQ(count("divisions WHERE client_id = ?", gone), 0u);
  EXPECT_EQ(count("recipes WHERE client_id = ?", gone), 0u);
  EXPECT_EQ(count("recipe_foods WHERE recipe_id = ?", recipe), 0u);
  EXPECT_EQ(count("recipe_changes WHERE recipe_id = ?", recipe), 0u);
  EXPECT_EQ(count("invitations WHERE client_id = ?", gone), 0u);
  EXPECT_EQ(count("client_access WHERE client_id = ?", gone), 0u);
  // own_food was linked only to Gone, so it is deleted together with the client.
  EXPECT_EQ(count("foods WHERE id = ?", own_food), 0u);
  EXPECT_EQ(count("foods WHERE id = ?", shared_food), 1u);  // still used by Kept
  EXPECT_EQ(count("foods WHERE id = ?", generic), 1u);
  EXPECT_EQ(count("clients WHERE id = ?", kept), 1u);
  // Bob could reach only Gone, so after the deletion his list is an empty array.
  EXPECT_EQ(bob.get("/api/client").body, "[]");
}

TEST(CurrentDiet, EmptyWithoutAnActiveDietAndJoinedWithItsDivision) {
  test::Server s;
  auto ana = s.user_client("ana@example.com");
  auto client = create_client(ana, "Anna");
  auto base = "/api/client/" + std::to_string(client) + "/diet";
  // With no active diet, current=true answers an empty array rather than 404.
  EXPECT_EQ(ana.get(base + "?current=true").body, "[]");

  auto diet = add_active_diet(s.db(), client, user_id(ana));
  auto current = records::read<std::vector<records::Diet>>(ana.get(base + "?current=true").body);
  ASSERT_TRUE(current);
  ASSERT_EQ(current->size(), 1u);
  // Of the two diets add_active_diet writes, only the later, active one is returned.
  EXPECT_EQ(current->at(0).id, diet);
  EXPECT_TRUE(current->at(0).active);
  // 12.5 is exact in float, so a direct equality check holds.
  EXPECT_EQ(current->at(0).fiber, 12.5f);
  // created_at survives parsing and formatting as RFC 3339 unchanged.
  EXPECT_EQ(records::format_rfc3339(current->at(0).created_at), "2025-01-05T15:07:00Z");
  // Without current=true, both the inactive diet and the active one are listed.
  EXPECT_EQ(records::read<std::vector<records::Diet>>(ana.get(base).body).value().size(), 2u);

  // Fetching one diet by id returns it joined with its division, whose meals are parsed from the
  // stored JSON.
  auto joined =
      records::read<records::DietDivisionJoin>(ana.get(base + "/" + std::to_string(diet)).body);
  ASSERT_TRUE(joined);
  EXPECT_EQ(joined->fat, 150.0f);
  ASSERT_EQ(joined->division.meals.size(), 2u);
  EXPECT_EQ(joined->division.meals[1].name, "Lunch");
  EXPECT_EQ(joined->division.meals[1].percentage, 70.0f);

  // A diet id of another client is not reachable through this client.
  auto other = create_client(ana, "Other");
  EXPECT_EQ(
      ana.get("/api/client/" + std::to_string(other) + "/diet/" + std::to_string(diet)).status,
      404);
  // An unknown diet id under a client the caller can reach also answers 404.
  EXPECT_EQ(ana.get(base + "/999999").status, 404);
}

// Who may call what: every endpoint built here, for a caller without a session, a stranger
// (another account), a user the client was shared with, and the owner.
TEST(Authorisation, Matrix) {
  test::Server s;
  auto owner = s.user_client("owner@example.com");
  auto stranger = s.user_client("stranger@example.com");
  auto shared = s.user_client("shared@example.com");
  // A client with no session, used for the 401 column.
  auto anonymous = s.client();
  auto owner_id = user_id(owner);
  auto client = create_client(owner, "Anna");
  // This client exists only so the last row can delete it while every other row keeps using
  // client.
  auto doomed = create_client(owner, "To delete");
  // The shared user gets access to both clients, which is why shared sees 200 where the stranger
  // sees 404.
  store::grant_access(s.db(), client, user_id(shared), std::nullopt);
  store::grant_access(s.db(), doomed, user_id(shared), std::nullopt);
  auto diet = add_active_diet(s.db(), client, owner_id);
  auto c = std::to_string(client);
  auto profile = "{\"email\":\"owner@example.com\"}";
  // The division id is read back from the diet, so the diet and division bodies point at a
  // division that exists.
  auto division = std::to_string(
      s.db().query_one("SELECT division_id FROM diets WHERE id = ?", {diet})->integer(0));
  auto diet_body = "{\"division_id\":" + division +
                   ",\"active\":true,\"target_ratio\":3,\"water\":1000,\"fiber\":10,"
                   "\"protein\":40,\"carbs\":20,\"kcal\":1500,\"fat\":130}";
  auto division_body =
      R"({"divisions":{"meals":[{"name":"All day","percentage":100}],"snacks":[]}})";
  records::FoodForCreate new_food{.client_ids = {client}, .title = "Broth", .water = 0.95f};
  // Creates one food for client as the owner and returns its id as a string, ready to splice into
  // paths.
  auto owner_food = [&] {
    return std::to_string(
        records::read<records::JSONID>(owner.post("/api/food", records::write(new_food)).body)
            .value()
            .id);
  };
  // Two foods: the owner updates the first in the PUT row and deletes the second in the DELETE
  // row.
  auto food = owner_food();
  auto doomed_food = owner_food();
  // An update that tries to hand the food to the caller and raise its trust level.
  records::Food takeover{.id = 1,
                         .food_type = records::FoodType::Generic,
                         .user_id = user_id(stranger),
                         .source = records::FoodSource::Foundation,
                         .title = "Broth",
                         .water = 0.9f,
                         .trust_level = records::TrustLevel::QuorvelVerified};
  // A real invitation, so the revoke row acts on an id that exists.
  auto invitation = owner.post("/api/client/" + c + "/invitation", "{\"email\":\"x@example.com\"}");
  ASSERT_EQ(invitation.status, 201) << invitation.body;
  auto invitation_id = std::to_string(records::read<records::JSONID>(invitation.body).value().id);

  // The same requests for records that do not exist.
  const std::string none = "999999";
  // The same paths under a client id that does not exist, used for the stranger comparisons.
  const std::string nc = "/api/client/" + none;
  // A copy of new_food that names a client that does not exist. The stranger's POST /api/food is
  // compared against it, since /api/food has no client id in its path.
  records::FoodForCreate food_of_missing_client = new_food;
  food_of_missing_client.client_ids = {999999};

  // One request and the status each of the four callers must get. The missing_ fields drive the
  // stranger comparison.
  struct Row {
    std::string method, path, body;
    long anonymous, stranger, shared, owner;
    // The same request for a record that does not exist: the stranger must not be able to
    // tell the owner's record from it (same status, same body). Empty: nothing to compare.
    std::string missing_path = {};
    std::string missing_body = {};
  };
  // Order matters only for the last rows: the owner deletes last.
  const std::vector<Row> rows = {
      {"GET", "/version", "", 200, 200, 200, 200},
      {"GET", "/api/auth/check", "", 401, 200, 200, 200},
      {"GET", "/api/user/" + std::to_string(owner_id), "", 401, 404, 404, 200, "/api/user/" + none},
      {"PUT", "/api/user/" + std::to_string(owner_id), profile, 401, 404, 404, 200,
       "/api/user/" + none},
      {"GET", "/api/client", "", 401, 200, 200, 200},
      {"POST", "/api/client", "{\"title\":\"New\"}", 401, 201, 201, 201},
      {"PUT", "/api/client/" + c, "{\"title\":\"Anna B\"}", 401, 404, 200, 200, nc},
      {"GET", "/api/client/" + c + "/diet?current=true", "", 401, 404, 200, 200,
       nc + "/diet?current=true"},
      {"GET", "/api/client/" + c + "/diet/" + std::to_string(diet), "", 401, 404, 200, 200,
       nc + "/diet/" + std::to_string(diet)},
      {"GET", "/api/client/" + c + "/diet", "", 401, 404, 200, 200, nc + "/diet"},
      {"POST", "/api/client/" + c + "/diet", diet_body, 401, 404, 201, 201, nc + "/diet"},
      {"PUT", "/api/client/" + c + "/diet/" + std::to_string(diet) + "/active/true", "", 401, 404,
       200, 200, nc + "/diet/" + std::to_string(diet) + "/active/true"},
      {"GET", "/api/client/" + c + "/division", "", 401, 404, 200, 200, nc + "/division"},
      {"POST", "/api/client/" + c + "/division", division_body, 401, 404, 201, 201,
       nc + "/division"},
      {"PUT", "/api/client/" + c + "/division/" + division + "/active/true", "", 401, 404, 200, 200,
       nc + "/division/" + division + "/active/true"},
      {"POST", "/api/food", records::write(new_food), 401, 404, 201, 201, "/api/food",
       records::write(food_of_missing_client)},
      {"PUT", "/api/food/" + food, records::write(takeover), 401, 404, 404, 200,
       "/api/food/" + none},
      {"DELETE", "/api/food/" + doomed_food, "", 401, 404, 404, 204, "/api/food/" + none},
      {"GET", "/api/client/" + c + "/invitations", "", 401, 404, 200, 200, nc + "/invitations"},
      {"POST", "/api/client/" + c + "/invitation", "{\"email\":\"y@example.com\"}", 401, 404, 201,
       201, nc + "/invitation"},
      {"POST", "/api/invitation/" + invitation_id + "/revoke", "", 401, 404, 403, 200,
       "/api/invitation/" + none + "/revoke"},
      {"POST", "/api/client/" + c + "/invitation/redeem/NOSUCHCODE", "", 401, 404, 404, 404,
       nc + "/invitation/redeem/NOSUCHCODE"},
      {"DELETE", "/api/client/" + c + "/access/" + std::to_string(owner_id), "", 401, 404, 403, 403,
       nc + "/access/" + std::to_string(owner_id)},
      {"POST", "/api/alpha_interest", "", 201, 201, 201, 201},
      {"GET", "/api/alpha_interest?ip=true", "", 200, 200, 200, 200},
      {"DELETE", "/api/client/" + std::to_string(doomed), "", 401, 404, 403, 204, nc},
  };
  // The callers run in the order anonymous, stranger, shared, owner, so within a row the owner
  // acts last. For example, shared gets 403 on deleting doomed before the owner's 204 removes it.
  for (const auto& row : rows) {
    std::pair<test::Client*, long> callers[] = {{&anonymous, row.anonymous},
                                                {&stranger, row.stranger},
                                                {&shared, row.shared},
                                                {&owner, row.owner}};
    const char* names[] = {"anonymous", "stranger", "shared", "owner"};
    for (int i = 0; i < 4; ++i) {
      // An empty body is sent as no body at all rather than as an empty string.
      auto r = callers[i].first->request(row.method, row.path,
                                         row.body.empty() ? std::nullopt : std::optional(row.body));
      EXPECT_EQ(r.status, callers[i].second) << row.method << " " << row.path << " as " << names[i];
      // Every error status has to carry a JSON body with an "error" key.
      if (r.status >= 400) {
        EXPECT_NE(r.body.find("\"error\""), std::string::npos);
      }
      // Only for the stranger, and only on rows with a missing path: the request is sent again for
      // an id that does not exist. The status and body must match exactly, so the answer does not
      // reveal whether the owner's record exists.
      if (callers[i].first == &stranger && !row.missing_path.empty()) {
        auto body = row.missing_body.empty() ? row.body : row.missing_body;
        auto absent = stranger.request(row.method, row.missing_path,
                                       body.empty() ? std::nullopt : std::optional(body));
        EXPECT_EQ(r.status, absent.status) << row.method << " " << row.path;
        EXPECT_EQ(r.body, absent.body) << row.method << " " << row.path;
      }
    }
  }
  // The stranger's list never shows the owner's clients.
  auto visible = records::read<std::vector<records::Client>>(stranger.get("/api/client").body);
  // ASSERT that the list parses before looping over it.
  ASSERT_TRUE(visible);
  for (const auto& cl : *visible) EXPECT_NE(cl.id, client);
  // Even the owner's own update kept the owner, type, source and trust level.
  auto kept = s.db().query_one(
      "SELECT user_id, food_type, source, trust_level, water FROM foods WHERE id = ?",
      {std::stoll(food)});
  // The owner's PUT sent water 0.9, which was stored. The takeover body's owner, type, source and
  // trust level were ignored.
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->integer(0), owner_id);
  EXPECT_EQ(kept->text(1), "Custom");
  EXPECT_EQ(kept->text(2), "Client");
  EXPECT_EQ(kept->text(3), "UserCreated");
  // real() is read back as a double and cast to float, so the check is made at the precision of
  // the 0.9f that was sent.
  EXPECT_EQ(float(kept->real(4)), 0.9f);
}

}  // namespace
