// GET /api/food over real HTTP: the search's matching, order, limit and visibility, the index
// following every write to the foods table, and the user's own foods without a query.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "records/codec.hpp"
#include "records/food.hpp"
#include "server/store/clients.hpp"
#include "server/store/food_search.hpp"
#include "server/tests/harness.hpp"
#include "server/tests/recipe_support.hpp"

namespace {

std::vector<records::Food> get_foods(test::Client& c, const std::string& target) {
  auto reply = c.get(target);
  EXPECT_EQ(reply.status, 200) << target << ": " << reply.body;
  return records::read<std::vector<records::Food>>(reply.body)
      .value_or(std::vector<records::Food>{});
}

std::vector<records::Food> search(test::Client& c, const std::string& query) {
  return get_foods(c, "/api/food?q=" + test::percent_encode(query));
}

std::vector<std::string> titles(const std::vector<records::Food>& foods) {
  std::vector<std::string> out;
  for (const auto& f : foods) out.push_back(f.title);
  return out;
}

struct Library {
  test::Server s;
  test::Client ana = s.user_client("ana@example.com");
  std::int64_t me = test::user_id(ana);
  std::int64_t client = test::create_client(ana, "Anna");

  std::int64_t add(const std::string& title, std::optional<std::string> description = {}) {
    return test::add_food(s.db(), me, title, {client}, {}, std::move(description));
  }
};

TEST(FoodSearch, EveryWordMustMatchAndTheBestComeFirst) {
  Library lib;
  // Added in an order unlike the expected one, so the order comes from the ranking.
  lib.add("Other", "xzorbelx");             // inside a word of the description
  lib.add("Crisp azorbel");                 // inside a word of the title
  lib.add("Zorbel cream cheese");           // title, word start, long title
  lib.add("Plain", "with zorbel");          // word start in the description
  lib.add("Zorbel");                        // title, word start, shortest
  lib.add("ZORBEL MIX");                    // case does not matter
  lib.add("Cream", "zorbel of the house");  // one word in each place
  EXPECT_EQ(titles(search(lib.ana, "zorbel")),
            (std::vector<std::string>{"Zorbel", "ZORBEL MIX", "Zorbel cream cheese",
                                      "Crisp azorbel", "Cream", "Plain", "Other"}));
  // Every word, in the title or the description; punctuation separates words.
  EXPECT_EQ(titles(search(lib.ana, "zorbel cream")),
            (std::vector<std::string>{"Zorbel cream cheese", "Cream"}));
  EXPECT_EQ(titles(search(lib.ana, " CREAM,  & zorbel! ")),
            (std::vector<std::string>{"Zorbel cream cheese", "Cream"}));
  EXPECT_EQ(titles(search(lib.ana, "zorbel nothing")), std::vector<std::string>{});
  // A short word beside a longer one is looked for anywhere; alone, at the start of a word.
  EXPECT_EQ(titles(search(lib.ana, "zorbel ee")),
            (std::vector<std::string>{"Zorbel cream cheese"}));
  auto by_prefix = titles(search(lib.ana, "zo"));
  for (const auto& t : by_prefix) EXPECT_NE(t, "Crisp azorbel");
  EXPECT_NE(std::find(by_prefix.begin(), by_prefix.end(), "Plain"), by_prefix.end());

  for (const auto& nothing : {"", "   ", "&", "--"})
    EXPECT_EQ(get_foods(lib.ana, "/api/food?q=" + test::percent_encode(nothing)).size(), 0u)
        << nothing;
}

TEST(FoodSearch, FindsTheSeedTableAndStopsAtFifty) {
  Library lib;
  auto ghee = search(lib.ana, "GHEE");
  ASSERT_FALSE(ghee.empty());
  EXPECT_EQ(ghee[0].title, "Ghee");
  EXPECT_EQ(ghee[0].food_type, records::FoodType::Generic);
  EXPECT_EQ(ghee[0].fat, 1.0f);
  // "oil" as a word before "oil" inside "boiled".
  auto oil = titles(search(lib.ana, "oil"));
  auto whole_word = std::find(oil.begin(), oil.end(), "Coconut oil");
  auto inside = std::find_if(oil.begin(), oil.end(),
                             [](const std::string& t) { return t.find("boiled") != t.npos; });
  ASSERT_NE(whole_word, oil.end());
  ASSERT_NE(inside, oil.end());
  EXPECT_LT(whole_word, inside);

  for (int i = 60; i >= 1; --i) lib.add("Quaxel " + std::to_string(i));
  auto many = titles(search(lib.ana, "quaxel"));
  ASSERT_EQ(many.size(), store::food_search_limit);
  EXPECT_EQ(many.front(), "Quaxel 1");
  EXPECT_EQ(many[8], "Quaxel 9");
  EXPECT_EQ(many[9], "Quaxel 10");
  EXPECT_EQ(many.back(), "Quaxel 50");
}

TEST(FoodSearch, OnlyFoodsOfReachableClientsAndTheIndexFollowsEveryWrite) {
  Library lib;
  auto bob = lib.s.user_client("bob@example.com");
  auto bobs_client = test::create_client(bob, "Bob's client");
  auto bobs = test::add_food(lib.s.db(), test::user_id(bob), "Flibber pie", {bobs_client});
  auto unlisted = test::add_food(lib.s.db(), test::user_id(bob), "Flibber cake", {});
  EXPECT_EQ(titles(search(lib.ana, "flibber")), std::vector<std::string>{});
  EXPECT_EQ(titles(search(bob, "flibber")), (std::vector<std::string>{"Flibber pie"}));
  store::grant_access(lib.s.db(), bobs_client, lib.me, std::nullopt);
  EXPECT_EQ(titles(search(lib.ana, "flibber")), (std::vector<std::string>{"Flibber pie"}));

  // Renamed, described and deleted by plain SQL, the user's foods are found as they now are.
  auto& db = lib.s.db();
  db.execute("UPDATE foods SET title = 'Wobble pie', description = 'was flibber' WHERE id = ?",
             {bobs});
  EXPECT_EQ(titles(search(lib.ana, "wobble")), (std::vector<std::string>{"Wobble pie"}));
  EXPECT_EQ(titles(search(lib.ana, "flibber")), (std::vector<std::string>{"Wobble pie"}));
  db.execute("DELETE FROM foods WHERE id = ?", {bobs});
  db.execute("DELETE FROM foods WHERE id = ?", {unlisted});
  EXPECT_EQ(titles(search(lib.ana, "wobble")), std::vector<std::string>{});

  // So are library foods, through the triggers that keep the library's indexes current.
  auto generic = db.query_one(
                       "INSERT INTO foods (food_type, source, title, description, category, "
                       "subcategory, carbs, protein, fat, fiber, water, kcal, last_updated, "
                       "trust_level) VALUES ('Generic', 'Foundation', 'Quinzel', 'a grain', "
                       "'Other', 'Uncategorized', 0, 0, 0, 0, 0, 0, '2017-01-01T00:00:00Z', "
                       "'IndependentLabVerified') RETURNING id",
                       {})
                     ->integer(0);
  EXPECT_EQ(titles(search(bob, "quinz")), (std::vector<std::string>{"Quinzel"}));
  auto has = [&](const std::string& query, const std::string& title) {
    auto found = titles(search(bob, query));
    return std::find(found.begin(), found.end(), title) != found.end();
  };
  EXPECT_TRUE(has("qu", "Quinzel"));
  db.execute("UPDATE foods SET title = 'Zanther', description = NULL WHERE id = ?", {generic});
  EXPECT_EQ(titles(search(bob, "quinzel")), std::vector<std::string>{});
  EXPECT_EQ(titles(search(bob, "grain zanther")), std::vector<std::string>{});
  EXPECT_EQ(titles(search(bob, "anthe")).at(0), "Zanther");
  EXPECT_TRUE(has("za", "Zanther"));
  EXPECT_FALSE(has("qu", "Zanther"));
  db.execute("DELETE FROM foods WHERE id = ?", {generic});
  EXPECT_EQ(titles(search(bob, "zanther")), std::vector<std::string>{});
  for (const auto* index : {"food_search_text", "food_search_words"}) {
    // An external-content index that missed a write answers differently from its content.
    EXPECT_NO_THROW(db.execute("INSERT INTO " + std::string(index) + " (" + index +
                               ") VALUES ('integrity-check')"))
        << index;
  }
}

// The indexed search and a plain LIKE scan over the same foods agree on every query: what
// matches and in which order.
TEST(FoodSearch, TheIndexFindsWhatAScanFinds) {
  Library lib;
  const std::vector<std::string> words = {"oil",    "boiled", "coconut", "nut",    "peanut",
                                          "butter", "utter",  "egg",     "eggnog", "ham",
                                          "graham", "Ham",    "cream",   "ice",    "rice"};
  std::mt19937 rng(7);
  auto pick = [&] { return words[rng() % words.size()]; };
  store::Transaction tx(lib.s.db());  // one commit for all of them
  for (int i = 0; i < 400; ++i) {
    std::string title = pick() + " " + pick() + (i % 3 ? "" : "-" + pick());
    std::optional<std::string> description;
    if (i % 2) description = pick() + ", " + pick() + " " + std::to_string(i);
    lib.add(title, description);
  }
  tx.commit();
  auto& db = lib.s.db();
  for (const auto& q : {"oil", "OIL", "nut", "utter", "butter peanut", "egg nog", "ham", "am", "ha",
                        "n", "e g", "ic cream", "rice ice", "coconut boiled oil", "zzz"}) {
    SCOPED_TRACE(q);
    auto indexed = store::search_foods(db, lib.me, q);
    auto scanned = store::search_foods(db, lib.me, q, store::FoodSearchMethod::scan);
    EXPECT_EQ(titles(indexed), titles(scanned));
  }
}

TEST(FoodSearch, WithoutAQueryTheUsersOwnFoodsNewestFirst) {
  Library lib;
  lib.add("First");
  lib.add("Second");
  auto bob = lib.s.user_client("bob@example.com");
  test::add_food(lib.s.db(), test::user_id(bob), "Bob's", {lib.client});
  EXPECT_EQ(titles(get_foods(lib.ana, "/api/food")), (std::vector<std::string>{"Second", "First"}));
  EXPECT_EQ(titles(get_foods(bob, "/api/food")), (std::vector<std::string>{"Bob's"}));
}

}  // namespace
