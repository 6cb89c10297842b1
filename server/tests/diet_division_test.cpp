// Diets and meal divisions: creating, listing, activating, refusing bad input, and one active
// diet per client under concurrent switches.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "records/codec.hpp"
#include "records/diet.hpp"
#include "records/identity.hpp"
#include "server/tests/harness.hpp"

namespace {

// Fails the test on any status but 201, and value() throws if the reply body does not parse as a
// JSONID.
std::int64_t create_client(test::Client& c, const std::string& title) {
  auto r = c.post("/api/client", "{\"title\":" + test::json_string(title) + "}");
  EXPECT_EQ(r.status, 201) << r.body;
  return records::read<records::JSONID>(r.body).value().id;
}

// Both arguments are already-joined JSON object text that is pasted raw between the brackets; an
// empty string gives an empty array, so division_body("") sends "meals":[] and "snacks":[].
std::string division_body(const std::string& meals, const std::string& snacks = "") {
  return "{\"divisions\":{\"meals\":[" + meals + "],\"snacks\":[" + snacks + "]}}";
}

// The percentage is pasted unquoted so callers can send number forms such as "50.0" or "1e39"
// exactly as written.
std::string meal(const std::string& name, const std::string& percentage) {
  return "{\"name\":" + test::json_string(name) + ",\"percentage\":" + percentage + "}";
}

// Unlike create_client it returns 0 when the body does not parse, so a failed creation is reported
// by the EXPECT and the test goes on rather than throwing.
std::int64_t created_id(const test::Reply& r) {
  EXPECT_EQ(r.status, 201) << r.body;
  auto id = records::read<records::JSONID>(r.body);
  return id ? id->id : 0;
}

// Water, fiber, protein, carbs and kcal are fixed. Only the division, the active flag, the ratio
// and the fat vary, so list entries can be told apart by ratio and fat.
std::string diet_body(std::int64_t division, bool active, float ratio = 3, float fat = 150) {
  records::DietForCreate d;
  d.division_id = division;
  d.active = active;
  d.target_ratio = ratio;
  d.water = 1200;
  d.fiber = 10;
  d.protein = 40;
  d.carbs = 20;
  d.kcal = 1500;
  d.fat = fat;
  return records::write(d);
}

// The query is appended unencoded, e.g. "?current=true" to ask for the active diet only.
std::vector<records::Diet> diets(test::Client& c, const std::string& base,
                                 const std::string& query = "") {
  auto r = c.get(base + "/diet" + query);
  EXPECT_EQ(r.status, 200) << r.body;
  return records::read<std::vector<records::Diet>>(r.body).value();
}

std::vector<records::Division> divisions(test::Client& c, const std::string& base) {
  auto r = c.get(base + "/division");
  EXPECT_EQ(r.status, 200) << r.body;
  return records::read<std::vector<records::Division>>(r.body).value();
}

// Works for any record with active and id fields (divisions and diets) and keeps the list's order.
std::vector<std::int64_t> active_ids(const auto& list) {
  std::vector<std::int64_t> out;
  for (const auto& item : list)
    if (item.active) out.push_back(item.id);
  return out;
}

TEST(Divisions, FirstIsActiveLaterOnesWaitUntilActivated) {
  test::Server s;
  auto ana = s.user_client("ana@example.com");
  auto client = create_client(ana, "Anna");
  auto base = "/api/client/" + std::to_string(client);
  EXPECT_EQ(ana.get(base + "/division").body, "[]");

  // 30 + 40 + 30 meals add up to 100. This is the client's first division.
  auto first = created_id(ana.post(
      base + "/division", division_body(meal("Breakfast", "30") + "," + meal("Lunch", "40") + "," +
                                        meal("Dinner", "30"))));
  // 50 meal plus 50 snack adds up to 100; the snack's "50.0" is expected back as 50.
  auto second = created_id(
      ana.post(base + "/division", division_body(meal("Breakfast", "50"), meal("Snack", "50.0"))));

  auto list = divisions(ana, base);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, second);  // newest first
  EXPECT_EQ(list[1].id, first);
  // Only the first division created becomes active on its own. The second waits until it is
  // activated.
  EXPECT_EQ(active_ids(list), std::vector<std::int64_t>{first});
  EXPECT_EQ(list[1].client_id, client);
  EXPECT_EQ(list[1].divisions.meals.size(), 3u);
  EXPECT_EQ(list[1].divisions.meals[1], (records::MealDivisionItem{"Lunch", 40}));
  EXPECT_EQ(list[0].divisions.snacks, (std::vector<records::MealDivisionItem>{{"Snack", 50}}));
  EXPECT_FALSE(list[0].archived);
  EXPECT_FALSE(list[0].archived_at);

  // The activation reply carries the updated division, not just a status.
  auto r = ana.put(base + "/division/" + std::to_string(second) + "/active/true", "");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_TRUE(records::read<records::Division>(r.body).value().active);
  EXPECT_EQ(active_ids(divisions(ana, base)), std::vector<std::int64_t>{second});
  // Activating the active one again changes nothing.
  EXPECT_EQ(ana.put(base + "/division/" + std::to_string(second) + "/active/true", "").status, 200);
  EXPECT_EQ(active_ids(divisions(ana, base)), std::vector<std::int64_t>{second});

  // Another client's division cannot be activated through this client, nor a missing one.
  auto other = create_client(ana, "Other");
  auto other_base = "/api/client/" + std::to_string(other);
  // `first` belongs to `client`, so reaching it under `other`'s path must be treated as not found.
  EXPECT_EQ(ana.put(other_base + "/division/" + std::to_string(first) + "/active/true", "").status,
            404);
  EXPECT_EQ(ana.put(base + "/division/999999/active/true", "").status, 404);
  EXPECT_EQ(active_ids(divisions(ana, base)), std::vector<std::int64_t>{second});
  EXPECT_EQ(divisions(ana, other_base).size(), 0u);
}

// The split rule is the division form's: meals then snacks summed in 32-bit floating point,
// within (strictly) 0.1 of 100.
TEST(Divisions, SplitRuleAndBadInput) {
  test::Server s;
  auto ana = s.user_client("ana@example.com");
  auto client = create_client(ana, "Anna");
  auto base = "/api/client/" + std::to_string(client);
  // An empty message means only the status is checked.
  struct Case {
    std::string body;
    long status;
    std::string message;  // part of the error text
  };
  // Rows with status 201 are stored in order. Three 33.3s summed in float come to 99.899994, more
  // than 0.1 short of 100, while 33.3 + 33.3 + 33.4 passes. 1e39 is beyond float range and is
  // echoed back in the error. A quoted "100" and a body without "snacks" fail decoding rather than
  // the split rule.
  const std::vector<Case> cases = {
      {division_body(meal("Breakfast", "50") + "," + meal("Dinner", "50")), 201, ""},
      {division_body(meal("Breakfast", "50") + "," + meal("Dinner", "49.9")), 201, ""},
      {division_body(meal("A", "50") + "," + meal("B", "50.1")), 201, ""},
      {division_body(meal("A", "33.3") + "," + meal("B", "33.3") + "," + meal("C", "33.4")), 201,
       ""},
      {division_body(meal("All day", "100")), 201, ""},
      {division_body(meal("Meals", "80"), meal("Snack", "20")), 201, ""},
      {division_body(meal("A", "33.3") + "," + meal("B", "33.3") + "," + meal("C", "33.3")), 400,
       "add up to 99.899994"},
      {division_body(meal("A", "50") + "," + meal("B", "50.2")), 400, "add up to 100.2"},
      {division_body(""), 400, "add up to 0"},
      {division_body(meal("Meals", "80"), meal("Snack", "30")), 400, "add up to 110"},
      {division_body(meal("", "50") + "," + meal("Dinner", "50")), 400, "meal 1 has an empty name"},
      {division_body(meal("Lunch", "100"), meal("  ", "0")), 400, "snack 1 has an empty name"},
      {division_body(meal("A", "110") + "," + meal("B", "-10")), 400, "negative percentage"},
      {division_body(meal("A", "1e39")), 400, "1e39"},
      {"{\"divisions\":{\"meals\":[{\"name\":\"A\",\"percentage\":\"100\"}],\"snacks\":[]}}", 400,
       "invalid request body"},
      {"{\"divisions\":{\"meals\":[]}}", 400, "snacks"},
  };
  // Counts the cases expected to be stored, to compare with what the listing holds afterwards.
  std::size_t stored = 0;
  for (const auto& c : cases) {
    auto r = ana.post(base + "/division", c.body);
    EXPECT_EQ(r.status, c.status) << c.body << " -> " << r.body;
    if (c.status == 201) ++stored;
    if (!c.message.empty()) {
      EXPECT_NE(r.body.find(c.message), std::string::npos) << r.body;
    }
  }
  auto list = divisions(ana, base);
  EXPECT_EQ(list.size(), stored);  // nothing of the refused ones was kept
  // Among all the stored divisions, only the first one created is active.
  EXPECT_EQ(active_ids(list).size(), 1u);
}

TEST(Diets, CreateListActivate) {
  test::Server s;
  auto ana = s.user_client("ana@example.com");
  auto client = create_client(ana, "Anna");
  auto base = "/api/client/" + std::to_string(client);
  EXPECT_EQ(ana.get(base + "/diet").body, "[]");
  auto division = created_id(ana.post(
      base + "/division", division_body(meal("Breakfast", "30") + "," + meal("Lunch", "70"))));

  // The first and second diets are created active and the third inactive. The second therefore
  // takes over from the first, and the third changes nothing.
  auto first = created_id(ana.post(base + "/diet", diet_body(division, true, 2.5f)));
  auto second = created_id(ana.post(base + "/diet", diet_body(division, true, 4.0f, 160)));
  auto third = created_id(ana.post(base + "/diet", diet_body(division, false, 3.0f)));

  auto list = diets(ana, base);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].id, third);  // newest first
  EXPECT_EQ(list[2].id, first);
  // A new active diet replaces the active one; an inactive one leaves it alone.
  EXPECT_EQ(active_ids(list), std::vector<std::int64_t>{second});
  EXPECT_EQ(list[1].target_ratio, 4.0f);
  EXPECT_EQ(list[1].fat, 160.0f);
  EXPECT_EQ(list[1].division_id, division);
  EXPECT_EQ(list[1].client_id, client);
  // The stored owner is the id that /api/auth/check reports for the same session.
  EXPECT_EQ(list[1].user_id,
            records::read<records::JSONID>(ana.get("/api/auth/check").body).value().id);

  // Fetching one diet returns it joined with its division's meal split.
  auto joined = records::read<records::DietDivisionJoin>(
      ana.get(base + "/diet/" + std::to_string(second)).body);
  ASSERT_TRUE(joined);
  EXPECT_TRUE(joined->active);
  EXPECT_EQ(joined->division.meals,
            (std::vector<records::MealDivisionItem>{{"Breakfast", 30}, {"Lunch", 70}}));

  auto r = ana.put(base + "/diet/" + std::to_string(first) + "/active/true", "");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(records::read<records::Diet>(r.body).value().id, first);
  EXPECT_EQ(active_ids(diets(ana, base)), std::vector<std::int64_t>{first});
  // With current=true only the active diet is listed, so after the switch it is the first diet.
  auto current = diets(ana, base, "?current=true");
  ASSERT_EQ(current.size(), 1u);
  EXPECT_EQ(current[0].id, first);

  // A missing diet, or one of another client, is not activated and changes nothing.
  auto other = create_client(ana, "Other");
  // The unknown id and the cross-client path must both give 404 and leave the first diet active.
  EXPECT_EQ(ana.put(base + "/diet/999999/active/true", "").status, 404);
  EXPECT_EQ(ana.put("/api/client/" + std::to_string(other) + "/diet/" + std::to_string(second) +
                        "/active/true",
                    "")
                .status,
            404);
  EXPECT_EQ(active_ids(diets(ana, base)), std::vector<std::int64_t>{first});
}

TEST(Diets, BadInputStoresNothing) {
  test::Server s;
  auto ana = s.user_client("ana@example.com");
  auto client = create_client(ana, "Anna");
  auto base = "/api/client/" + std::to_string(client);
  auto division = created_id(ana.post(base + "/division", division_body(meal("All day", "100"))));
  auto active = created_id(ana.post(base + "/diet", diet_body(division, true)));
  auto other = create_client(ana, "Other");
  auto other_division = created_id(ana.post("/api/client/" + std::to_string(other) + "/division",
                                            division_body(meal("All day", "100"))));

  // Decodes a valid diet_body into a DietForCreate, applies one change and re-encodes it. Each
  // case therefore differs from a valid body in a single field.
  auto with = [&](auto change) {
    records::DietForCreate d =
        records::read<records::DietForCreate>(diet_body(division, true)).value();
    change(d);
    return records::write(d);
  };
  struct Case {
    std::string body;
    std::string message;
  };
  const std::vector<Case> cases = {
      {with([](auto& d) { d.target_ratio = 0; }), "target_ratio must be above 0"},
      {with([](auto& d) { d.target_ratio = -1; }), "target_ratio must be above 0, got -1"},
      {with([](auto& d) { d.water = -5; }), "water cannot be negative, got -5"},
      {with([](auto& d) { d.fat = -0.5f; }), "fat cannot be negative"},
      {with([](auto& d) { d.kcal = -1; }), "kcal cannot be negative"},
      {diet_body(other_division, true), "is not one of this client's divisions"},
      {diet_body(999999, true), "is not one of this client's divisions"},
      {R"({"division_id":1,"active":true,"target_ratio":3,"water":1e39,"fiber":0,"protein":0,)"
       R"("carbs":0,"kcal":0,"fat":0})",
       "1e39"},
      {R"({"division_id":1,"active":true})", "invalid request body"},
  };
  for (const auto& c : cases) {
    auto r = ana.post(base + "/diet", c.body);
    EXPECT_EQ(r.status, 400) << c.body;
    EXPECT_NE(r.body.find(c.message), std::string::npos) << c.body << " -> " << r.body;
  }
  auto list = diets(ana, base);
  // Every refused case left the store as it was, with only the diet created before them, still
  // active.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].id, active);
  EXPECT_TRUE(list[0].active);
  EXPECT_EQ(diets(ana, "/api/client/" + std::to_string(other)).size(), 0u);
}

// Switches racing on one client: requests on both server threads activate and create diets
// while a reader keeps asking for the current one. Every switch must succeed, the reader must
// never see zero or two active diets, and exactly one is active at the end.
TEST(Diets, ConcurrentSwitchesLeaveExactlyOneActive) {
  test::Server s;
  auto ana = s.user_client("ana@example.com");
  auto client = create_client(ana, "Anna");
  auto base = "/api/client/" + std::to_string(client);
  auto division = created_id(ana.post(base + "/division", division_body(meal("All day", "100"))));
  // All six are created active, so one of them is active before the threads start.
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 6; ++i)
    ids.push_back(created_id(ana.post(base + "/diet", diet_body(division, true))));

  std::atomic<bool> done{false};
  std::atomic<int> failures{0}, bad_reads{0}, reads{0};
  std::thread reader([&] {
    // Each thread works on its own copy of the client rather than sharing one.
    auto c = ana;
    while (!done) {
      auto r = c.get(base + "/diet?current=true");
      auto current = records::read<std::vector<records::Diet>>(r.body);
      // A read is bad if the status is not 200, the body does not parse, or the list does not hold
      // exactly one diet.
      if (r.status != 200 || !current || current->size() != 1) ++bad_reads;
      ++reads;
    }
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w) {
    writers.emplace_back([&, w] {
      auto c = ana;
      for (int i = 0; i < 60; ++i) {
        test::Reply r;
        // Writer 3 creates a new active diet at i = 0, 10, …, 50, six in all, which is where
        // ids.size() + 6 comes from.
        if (w == 3 && i % 10 == 0) {
          r = c.post(base + "/diet", diet_body(division, true));
          if (r.status != 201) ++failures;
        } else {
          // (w * 7 + i) % 6 spreads the writers over different diets. For example, w = 1, i = 0
          // gives 7 % 6 = 1, so ids[1]; w = 2, i = 0 gives 14 % 6 = 2, so ids[2].
          auto id = ids[(w * 7 + i) % ids.size()];
          r = c.put(base + "/diet/" + std::to_string(id) + "/active/true", "");
          if (r.status != 200) ++failures;
        }
      }
    });
  }
  for (auto& t : writers) t.join();
  // Set only after every writer has joined, so the reader's loop spans all the switches.
  done = true;
  reader.join();

  EXPECT_EQ(failures, 0);
  EXPECT_EQ(bad_reads, 0) << "of " << reads << " reads";
  auto list = diets(ana, base);
  // The six diets created first plus the six created by writer 3, with none lost or duplicated.
  EXPECT_EQ(list.size(), ids.size() + 6);
  EXPECT_EQ(active_ids(list).size(), 1u);
}

}  // namespace
