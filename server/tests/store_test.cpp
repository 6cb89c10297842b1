// Storage pieces below the HTTP layer: migrations, the seed table, routing, the limiter.

#include <gtest/gtest.h>

#include "server/auth/rate_limit.hpp"
#include "server/http/router.hpp"
#include "server/store/database.hpp"
#include "server/store/migrations.hpp"
#include "server/store/seed_foods.hpp"
#include "server/tests/harness.hpp"

namespace {

// A fresh database file for each test, so migration counts start from zero.
TEST(Store, MigrationsApplyOnceAndEnforceForeignKeys) {
  test::TempDir dir;
  auto db = store::open_database("sqlite:" + (dir.path() / "q.db").string());
  // The first run returns how many migrations it applied, which should be all of them for sqlite;
  // the second run applies none.
  EXPECT_EQ(db->migrate(), int(store::migrations_for("sqlite").size()));
  EXPECT_EQ(db->migrate(), 0);
  auto& c = db->connection();
  EXPECT_EQ(c.query_one("PRAGMA journal_mode")->text(0), "wal");
  EXPECT_EQ(c.query_one("PRAGMA foreign_keys")->integer(0), 1);
  EXPECT_EQ(c.query_one("PRAGMA synchronous")->integer(0), 2);  // FULL
  try {
    // The database is fresh, so no user with this owner_id exists and the foreign key must reject
    // the row.
    c.execute("INSERT INTO clients (owner_id, title, created_at) VALUES (12345, 'x', 'y')");
    // Reached only if execute did not throw.
    FAIL() << "a client without its owner was stored";
  } catch (const store::Error& e) {
    EXPECT_EQ(e.kind(), store::ErrorKind::foreign_key_violation);
  }
}

TEST(Store, TransactionsRollBackUnlessCommitted) {
  test::TempDir dir;
  auto db = store::open_database("sqlite:" + (dir.path() / "q.db").string());
  db->migrate();
  auto& c = db->connection();
  {
    // The transaction is never committed, so leaving the scope must roll back the insert.
    store::Transaction tx(c);
    c.execute(
        "INSERT INTO users (email, email_key, password_hash, created_at, updated_at) VALUES "
        "('a@b.c', 'a@b.c', 'h', 'x', 'x')");
  }
  // query_one gives an empty result when no row exists.
  EXPECT_FALSE(c.query_one("SELECT 1 FROM users"));
}

TEST(Store, SeedFoodsLoadOnceAsPerGramValues) {
  test::TempDir dir;
  auto db = store::open_database("sqlite:" + (dir.path() / "q.db").string());
  db->migrate();
  auto& c = db->connection();
  // Returns the number of rows added; loading the same table again adds none.
  int added = store::load_seed_foods(c, store::builtin_seed_foods());
  EXPECT_GT(added, 500);
  EXPECT_EQ(store::load_seed_foods(c, store::builtin_seed_foods()), 0);
  EXPECT_EQ(c.query_one("SELECT count(*) FROM foods")->integer(0), added);

  // Every food is a generic, lab-verified foundation food with sane per-gram values.
  auto odd = c.query(
      "SELECT title FROM foods WHERE food_type <> 'Generic' OR source <> 'Foundation' OR "
      "trust_level <> 'IndependentLabVerified' OR carbs < 0 OR protein < 0 OR fat < 0 OR "
      "fiber < 0 OR water < 0 OR carbs + protein + fat + water > 1.05 OR kcal > 9.5 OR "
      "fiber > carbs OR (kcal = 0 AND protein + fat + carbs > 0)");
  // The streamed message is evaluated only on failure, so front() runs only when rows exist.
  EXPECT_TRUE(odd.empty()) << odd.front().text(0);

  // Butter-like fat: mostly fat per gram and about 9 kcal per gram of fat.
  auto oil = c.query_one(
      "SELECT fat, kcal, json_extract(data, '$.code') FROM foods WHERE category = 'FatsAndOils' "
      "ORDER BY fat DESC LIMIT 1");
  ASSERT_TRUE(oil);
  EXPECT_GT(oil->real(0), 0.95);
  // About 9 kcal per gram of fat, within 0.6: fat 0.99 allows kcal from 8.31 to 9.51.
  EXPECT_NEAR(oil->real(1), oil->real(0) * 9, 0.6);
  EXPECT_FALSE(oil->text(2).empty());  // the table's own code is kept
}

TEST(Router, MatchesPlaceholdersAndReportsOtherMethods) {
  http::Router router;
  auto respond = [](std::string text) {
    return [text](http::Request&) { return http::Response::json(200, text); };
  };
  router.add("GET", "/api/client", respond("list"));
  router.add("PUT", "/api/client/{id}", respond("rename"));
  router.add("DELETE", "/api/client/{id}", respond("delete"));
  router.add("GET", "/api/client/{client_id}/diet/{diet_id}", respond("diet"));

  struct Case {
    std::string method, path, body;
    std::string allow;
  };
  // An empty body means no route should match. allow then lists the methods registered for the
  // path: a GET on /api/client/7 gives "PUT, DELETE" in the order they were added.
  for (const auto& k : std::vector<Case>{
           {"GET", "/api/client", "list", ""},
           {"PUT", "/api/client/7", "rename", ""},
           {"GET", "/api/client/7/diet/9", "diet", ""},
           {"GET", "/api/client/7", "", "PUT, DELETE"},
           {"GET", "/api/client/", "", ""},  // an empty segment fills no placeholder
           {"GET", "/api/client/7/diet", "", ""},
           {"GET", "/api/clients", "", ""},
       }) {
    http::Request r;
    r.method = k.method;
    r.path = k.path;
    auto m = router.match(r);
    if (k.body.empty()) {
      EXPECT_EQ(m.route, nullptr) << k.path;
      EXPECT_EQ(m.allow, k.allow) << k.path;
    } else {
      ASSERT_NE(m.route, nullptr) << k.path;
      EXPECT_EQ(http::invoke(*m.route, r).body, k.body);
    }
  }
  http::Request r;
  r.method = "GET";
  r.path = "/api/client/7/diet/9";
  // Matching also stores the placeholder values in the request under their names.
  router.match(r);
  EXPECT_EQ(r.param("client_id"), "7");
  EXPECT_EQ(r.param("diet_id"), "9");
}

TEST(Router, AThrowingHandlerBecomesAnErrorAnswer) {
  http::Router router;
  router.add("GET", "/a",
             [](http::Request&) -> http::Response { throw http::Error(409, "taken \"x\""); });
  router.add("GET", "/b",
             [](http::Request&) -> http::Response { throw std::runtime_error("boom"); });
  http::Request a;
  a.method = "GET";
  a.path = "/a";
  // An http::Error keeps its status, and its message is JSON-escaped into the error body.
  auto ra = http::invoke(*router.match(a).route, a);
  EXPECT_EQ(ra.status, 409);
  EXPECT_EQ(ra.body, "{\"error\":\"taken \\\"x\\\"\"}");
  http::Request b;
  b.method = "GET";
  b.path = "/b";
  // Any other exception becomes a 500 answer.
  auto rb = http::invoke(*router.match(b).route, b);
  EXPECT_EQ(rb.status, 500);
  EXPECT_EQ(rb.body.find("boom"), std::string::npos);  // internals stay in the log
}

TEST(Request, CookiesAndQueryParameters) {
  http::Request r;
  // Spaces around a cookie value are trimmed when it is read.
  r.headers = {{"cookie", "a=1; quorvel_session=tok ; b=2"}};
  // Percent escapes and + are decoded in the query. A key without = reads as an empty string, and
  // an absent key reads as nullopt.
  r.query = "current=true&q=caf%C3%A9+au+lait&flag";
  EXPECT_EQ(r.cookie("quorvel_session"), "tok");
  EXPECT_EQ(r.cookie("missing"), std::nullopt);
  EXPECT_EQ(r.query_param("current"), "true");
  EXPECT_EQ(r.query_param("q"), "caf\xC3\xA9 au lait");
  EXPECT_EQ(r.query_param("flag"), "");
  EXPECT_EQ(r.query_param("none"), std::nullopt);
}

TEST(FailureLimiter, BlocksAfterTheLimitUntilTheWindowPasses) {
  // Three failures within 60 seconds block a key.
  auth::FailureLimiter limiter(3, std::chrono::seconds(60));
  auto t0 = auth::FailureLimiter::Clock::now();
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(limiter.blocked("k", t0));
    limiter.record_failure("k", t0);
  }
  // Still blocked after 59 seconds and free after 61. Other keys are counted separately, and reset
  // clears a key at once.
  EXPECT_TRUE(limiter.blocked("k", t0 + std::chrono::seconds(59)));
  EXPECT_FALSE(limiter.blocked("other", t0));
  EXPECT_FALSE(limiter.blocked("k", t0 + std::chrono::seconds(61)));
  limiter.record_failure("k", t0);
  limiter.reset("k");
  EXPECT_FALSE(limiter.blocked("k", t0));
}

}  // namespace
