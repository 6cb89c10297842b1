// The food search of the recipe editor: the settle rule on the virtual clock, what it lists, how
// failures pile up, adding a food, and answers that come too late.

#include <gtest/gtest.h>

#include "app/src/components/add_food.hpp"
#include "app/tests/fixture.hpp"
#include "records/records.hpp"

namespace app::testing {
namespace {

using records::Food;

// What a search or add that never reaches the service reports; the error lines quote it in
// parentheses.
const std::string refused = "Could not resolve host: service.invalid";

// A food with only id, title and a trust level set; its nutrition values stay at their defaults.
Food food(std::int64_t id, std::string title) {
  Food f;
  f.id = id;
  f.title = std::move(title);
  f.trust_level = records::TrustLevel::QuorvelVerified;
  return f;
}

// The JSON body a search answer carries.
std::string foods(const std::vector<Food>& list) {
  return records::write(list);
}

// Takes the query already encoded, so each test states the encoding it expects.
std::string search_path(std::string_view encoded) {
  return "/api/food?q=" + std::string(encoded);
}

// The search mounted on its own for recipe 5, which holds the foods given.
struct Search {
  AppHarness h;
  ui::testing::Renderer& r = h.r;
  // Counts calls of the change callback handed to the component; only a successful add bumps it.
  int changes = 0;

  // Each id becomes an ingredient row of recipe 5 with row id 100 + id, e.g. food 2 gives row 102;
  // results for these foods are left out.
  explicit Search(std::vector<std::int64_t> in_recipe = {}) {
    std::vector<records::RecipeFoodJoin> ingredients;
    for (auto id : in_recipe) {
      records::RecipeFoodJoin row;
      row.id = 100 + id;
      row.recipe_id = 5;
      row.food_id = id;
      ingredients.push_back(row);
    }
    r.mount(ui::component(&AddFood, AddFoodProps{5, ingredients, [this] { ++changes; }}));
  }
  void type(std::string_view text) { r.input("input.search-input", text); }
  // Waiting exactly SEARCH_SETTLE after the last keystroke is what lets the search go out.
  void settle_query(std::string_view text) {
    type(text);
    r.advance(SEARCH_SETTLE);
  }
  // Only GET requests, so adds, which are POSTs, never count as searches.
  std::vector<std::string> searches() {
    std::vector<std::string> out;
    for (const auto& req : h.service.requests()) {
      if (req.method == Method::Get) out.push_back(req.path);
    }
    return out;
  }
  std::vector<std::string> titles() {
    std::vector<std::string> out;
    for (auto& t : r.find_all(".search-results > .food-result strong")) out.push_back(t.text());
    return out;
  }
  // Whether a line of the component (not the results) reads `text`.
  bool shows(std::string_view text) {
    for (auto& line : r.find_all(".add-food > div")) {
      if (line.text() == text) return true;
    }
    return false;
  }
  std::vector<std::string> errors() {
    std::vector<std::string> out;
    for (auto& e : r.find_all(".add-food > div.error-message")) out.push_back(e.text());
    return out;
  }
};

// Each keystroke restarts the wait: keystrokes 200 ms apart send nothing, and one millisecond
// short of SEARCH_SETTLE after "egg" still nothing; later time sends no repeat.
TEST(AddFood, SendsOneSearchOnceTheQueryHasSettled) {
  Search s;
  s.h.service.on(Method::Get, search_path("egg"), 200, foods({food(1, "Egg")}));
  EXPECT_EQ(s.r.text(".add-food > h4"), "Add Food to Recipe");
  EXPECT_EQ(s.r.attr(".search-container > input.search-input", "placeholder"),
            "Search for foods...");
  s.type("e");
  s.r.advance(std::chrono::milliseconds(200));
  s.type("eg");
  s.r.advance(std::chrono::milliseconds(200));
  s.type("egg");
  s.r.advance(SEARCH_SETTLE - std::chrono::milliseconds(1));
  EXPECT_TRUE(s.searches().empty());
  s.r.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(s.searches(), std::vector<std::string>{search_path("egg")});
  EXPECT_EQ(s.titles(), std::vector<std::string>{"Egg"});
  s.r.advance(std::chrono::seconds(2));
  EXPECT_EQ(s.searches().size(), 1u);
}

// The query goes out percent-encoded and untrimmed: spaces become %20, non-ASCII letters their
// UTF-8 bytes, and %, /, ? and # are escaped too.
TEST(AddFood, TheQueryIsSentAsTypedAndEncoded) {
  const std::pair<const char*, const char*> cases[] = {
      {"salt & pepper", "salt%20%26%20pepper"},
      {" egg ", "%20egg%20"},
      {"crème", "cr%C3%A8me"},
      {"50%/a?b#c", "50%25%2Fa%3Fb%23c"},
  };
  for (const auto& [typed, encoded] : cases) {
    SCOPED_TRACE(typed);
    Search s;
    s.h.service.on(Method::Get, search_path(encoded), 200, "[]");
    s.settle_query(typed);
    EXPECT_EQ(s.searches(), std::vector<std::string>{search_path(encoded)});
  }
}

// After results are shown, a query of spaces sends nothing and removes the list; only the heading
// and the Clear button's text remain.
TEST(AddFood, ABlankQuerySendsNothingAndHidesTheResults) {
  Search s;
  s.h.service.on(Method::Get, search_path("egg"), 200, foods({food(1, "Egg")}));
  s.settle_query("egg");
  ASSERT_TRUE(s.r.exists(".search-results"));
  s.settle_query("   ");
  s.r.advance(std::chrono::seconds(1));
  EXPECT_EQ(s.searches().size(), 1u);
  EXPECT_FALSE(s.r.exists(".search-results"));
  EXPECT_EQ(s.r.text(".add-food"), "Add Food to RecipeClear");
}

// Foods already in the recipe are dropped, a description shows only when present, and nutrition
// shows one decimal: 0.81 fat reads 0.8, 7.17 kcal reads 7.2.
TEST(AddFood, ResultRowsAndWhatIsLeftOut) {
  Food butter = food(1, "Butter");
  butter.description = "Salted";
  butter.trust_level = records::TrustLevel::LabelDataOnly;
  butter.carbs = 0.006f;
  butter.protein = 0.0085f;
  butter.fat = 0.81f;
  butter.kcal = 7.17f;
  Food ghee = food(2, "Ghee");
  Food lard = food(3, "Lard");
  {
    Search s({2});
    s.h.service.on(Method::Get, search_path("fat"), 200, foods({butter, ghee, lard}));
    s.settle_query("fat");
    EXPECT_EQ(s.titles(), (std::vector<std::string>{"Butter", "Lard"}));
    auto first = s.r.find_all(".search-results > .food-result > .food-result-header")[0];
    EXPECT_EQ(first.find("div > .food-title-with-trust > div.trust-indicator").attr("class"),
              "trust-indicator trust-label-data-only");
    EXPECT_EQ(first.find("div.food-result-description").text(), "Salted");
    EXPECT_EQ(first.find("div.food-result-nutrition").text(),
              "Carbs: 0.0g | Protein: 0.0g | Fat: 0.8g | Kcal: 7.2");
    EXPECT_EQ(first.find("button.btn.btn-primary.btn-sm").text(), "Add");
    EXPECT_EQ(s.r.count(".food-result-description"), 1u);
  }
  {
    // When every result is already in the recipe, no list renders and "No foods found" shows
    // instead.
    Search s({1, 2});
    s.h.service.on(Method::Get, search_path("b"), 200, foods({butter, ghee}));
    s.settle_query("b");
    EXPECT_FALSE(s.r.exists(".search-results"));
    EXPECT_TRUE(s.shows("No foods found"));
  }
}

// Error lines pile up across failed searches (no answer, non-2xx, undecodable body) and a
// successful search clears them all.
TEST(AddFood, FailedSearchesPileUpUntilOneSucceeds) {
  Search s;
  const std::string not_foods = R"([{"id":1}])";
  s.h.service.fail(Method::Get, search_path("a"), refused);
  s.h.service.on(Method::Get, search_path("b"), 404, "");
  s.h.service.on(Method::Get, search_path("c"), 200, not_foods);
  s.h.service.on(Method::Get, search_path("d"), 200, foods({food(4, "Dill")}));
  for (auto q : {"a", "b", "c"}) s.settle_query(q);
  EXPECT_EQ(s.errors(), (std::vector<std::string>{
                            "Network Error: Error searching for foods (" + refused + ")",
                            "Generic Error: Search failed: HTTP 404 Not Found",
                            "Generic Error: Failed to parse search results",
                        }));
  EXPECT_TRUE(s.shows("No foods found"));
  s.settle_query("d");
  EXPECT_TRUE(s.errors().empty());
  EXPECT_EQ(s.titles(), std::vector<std::string>{"Dill"});

  // A new failure after the success starts the pile from one line; Clear then empties the errors,
  // the field and the empty-result note.
  s.settle_query("a");
  ASSERT_EQ(s.errors().size(), 1u);
  s.r.click_text(".search-container button.btn.btn-secondary", "Clear");
  EXPECT_TRUE(s.errors().empty());
  EXPECT_EQ(s.r.value("input.search-input"), "");
  EXPECT_FALSE(s.shows("No foods found"));
}

// While a held answer is outstanding the component reads "Searching..."; the empty answer then
// turns it into "No foods found".
TEST(AddFood, SearchingShowsWhileTheAnswerIsOnItsWay) {
  Search s;
  s.h.service.on(Method::Get, search_path("egg"), 200, "[]", held);
  s.settle_query("egg");
  EXPECT_TRUE(s.shows("Searching..."));
  s.h.release();
  EXPECT_FALSE(s.shows("Searching..."));
  EXPECT_TRUE(s.shows("No foods found"));
}

// Add posts one AddFood operation of 1 gram for recipe 5, notifies the change callback, and clears
// the search.
TEST(AddFood, AddingSendsOneGramAndStartsOver) {
  Search s;
  s.h.service.on(Method::Get, search_path("ghee"), 200, foods({food(7, "Ghee")}));
  s.settle_query("ghee");
  s.h.service.on(Method::Post, "/api/recipe/5/delta", 200, "{}");
  s.r.click_text("button", "Add");
  records::DeltaOperation op;
  op.operation_type = records::OperationType::AddFood;
  op.food_id = 7;
  op.amount = 1.0f;
  auto sent = s.h.service.requests_to(Method::Post, "/api/recipe/5/delta");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, records::write(records::DeltaForCreate{5, {op}}));
  // The amount is written with a decimal point, as 1.0, not as an integer.
  EXPECT_NE(sent[0].body->find(R"("amount":1.0)"), std::string::npos);
  EXPECT_EQ(s.changes, 1);
  EXPECT_EQ(s.r.value("input.search-input"), "");
  EXPECT_FALSE(s.r.exists(".search-results"));
  // The Add button went with the results: the field asks for the focus, anew on each add.
  EXPECT_EQ(s.r.attr("input.search-input", "autofocus"), "1");
  s.settle_query("ghee");
  s.r.click_text("button", "Add");
  EXPECT_EQ(s.r.attr("input.search-input", "autofocus"), "2");
}

// Failed adds pile up their error lines too, but keep the query and results, skip the change
// callback and leave autofocus unset.
TEST(AddFood, AFailedAddKeepsTheSearch) {
  Search s;
  s.h.service.on(Method::Get, search_path("ghee"), 200, foods({food(7, "Ghee")}));
  s.settle_query("ghee");
  s.h.service.fail_once(Method::Post, "/api/recipe/5/delta", refused);
  s.r.click_text("button", "Add");
  s.h.service.on_once(Method::Post, "/api/recipe/5/delta", 400, "");
  s.r.click_text("button", "Add");
  EXPECT_EQ(s.errors(), (std::vector<std::string>{
                            "Network Error: Error adding food to recipe (" + refused + ")",
                            "Generic Error: Failed to add food: HTTP 400 Bad Request",
                        }));
  EXPECT_EQ(s.r.value("input.search-input"), "ghee");
  EXPECT_EQ(s.titles(), std::vector<std::string>{"Ghee"});
  EXPECT_EQ(s.changes, 0);
  EXPECT_FALSE(s.r.attr("input.search-input", "autofocus"));
}

// Mended: an answer is applied only while its query is still the one in the field.
TEST(AddFood, ALateAnswerNeverReplacesNewerResultsOrAClearedSearch) {
  {
    // The answer for "egg" is held while "eggs" is answered at once, so the older answer lands
    // after the newer results.
    Search s;
    s.h.service.on(Method::Get, search_path("egg"), 200, foods({food(1, "Egg")}), held);
    s.h.service.on(Method::Get, search_path("eggs"), 200, foods({food(2, "Eggs, scrambled")}));
    s.settle_query("egg");
    s.settle_query("eggs");
    EXPECT_EQ(s.titles(), std::vector<std::string>{"Eggs, scrambled"});
    s.h.release();  // the answer for "egg" arrives last
    EXPECT_EQ(s.titles(), std::vector<std::string>{"Eggs, scrambled"});
    EXPECT_FALSE(s.shows("Searching..."));
  }
  {
    // Clear while a search is pending drops "Searching..." at once, and the answer that follows
    // shows neither results nor errors.
    Search s;
    s.h.service.on(Method::Get, search_path("egg"), 200, foods({food(1, "Egg")}), held);
    s.settle_query("egg");
    s.r.click_text("button", "Clear");
    EXPECT_FALSE(s.shows("Searching..."));
    s.h.release();
    EXPECT_FALSE(s.r.exists(".search-results"));
    EXPECT_TRUE(s.errors().empty());
  }
  {
    // A failure for an abandoned query leaves no error line either.
    Search s;
    // Both answers are held and released together; the failure for "egg" is discarded and the
    // empty answer for "ham" is applied.
    s.h.service.fail(Method::Get, search_path("egg"), refused, held);
    s.h.service.on(Method::Get, search_path("ham"), 200, "[]", held);
    s.settle_query("egg");
    s.settle_query("ham");
    EXPECT_TRUE(s.shows("Searching..."));
    s.h.release();
    EXPECT_TRUE(s.errors().empty());
    EXPECT_TRUE(s.shows("No foods found"));
    EXPECT_FALSE(s.shows("Searching..."));
  }
}

}  // namespace
}  // namespace app::testing
