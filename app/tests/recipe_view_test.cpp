// The recipe editor: its three loads, the warning for a recipe of an older diet, the ingredient
// area in each state, the sidebar, and the reloads the children ask for.

#include <gtest/gtest.h>

#include "app/tests/fixture.hpp"
#include "records/records.hpp"

namespace app::testing {
namespace {

using records::Diet;
using records::DietDivisionJoin;
using records::Recipe;
using records::RecipeFoodJoin;
using records::RecipeType;

// The transport message the fake service reports for a failed send. Error texts must end with it
// verbatim.
const std::string refused = "Could not resolve host: service.invalid";
const records::Client ann{1, "Ann"};

records::DateTime at(std::string_view text) {
  return *records::parse_rfc3339(text);
}

// Diet 3 is served both as the client's current diet and at /diet/3. A recipe whose diet_id is not
// 3 is treated as belonging to another diet. Its division holds three meals and one snack.
DietDivisionJoin active_diet() {
  DietDivisionJoin d;
  d.id = 3;
  d.client_id = 1;
  d.division_id = 4;
  d.created_at = at("2025-03-01T10:00:00Z");
  d.active = true;
  d.target_ratio = 3;
  d.fat = 150;
  d.division.meals = {{"Breakfast", 30}, {"Lunch", 40}, {"Dinner", 30}};
  d.division.snacks = {{"Snack", 10}};
  return d;
}

// Diet 2's created_at is the date the warning adds once /diet/2 has loaded.
Diet older_diet() {
  Diet d;
  d.id = 2;
  d.client_id = 1;
  d.division_id = 4;
  d.created_at = at("2025-01-05T15:07:00Z");
  return d;
}

// The default diet_id of 3 matches the active diet. nullopt models a recipe tied to no diet.
Recipe lunch(std::optional<std::int64_t> diet_id = 3, RecipeType type = RecipeType::meal) {
  Recipe r;
  r.id = 5;
  r.client_id = 1;
  r.title = "Lunch";
  r.recipe_type = type;
  r.diet_id = diet_id;
  return r;
}

// The food id is ten times the row id, so a row is never mistaken for its food by id.
RecipeFoodJoin row(std::int64_t id, std::string title, float amount) {
  RecipeFoodJoin f;
  f.id = id;
  f.recipe_id = 5;
  f.food_id = id * 10;
  f.title = std::move(title);
  f.amount = amount;
  f.step_size = 1;
  return f;
}

// The warning reads warning_start, then ", created on <date>" when the recipe's diet is known,
// then warning_end.
const std::string warning_start = "⚠ This recipe is associated with a previously active diet";
const std::string warning_end = ". Update to the active diet to see the current target macros.";

// The editor of recipe 5, for client Ann, with or without an active diet.
struct Editor {
  AppHarness h;
  ui::testing::Renderer& r = h.r;

  // Every answer is registered before open(), so each load at mount finds one. /diet/2 is served
  // even without an active diet. The foods list starts empty until serve_foods replaces it.
  explicit Editor(bool with_active_diet = true) {
    h.signed_in();
    h.serve_clients({ann});
    if (with_active_diet) {
      h.service.on(
          Method::Get, "/api/client/1/diet?current=true", 200,
          records::write(std::vector<Diet>{active_diet().into_diet(RecipeType::component)}));
      h.service.on(Method::Get, "/api/client/1/diet/3", 200, records::write(active_diet()));
    }
    h.service.on(Method::Get, "/api/client/1/diet/2", 200, records::write(older_diet()));
    serve_foods({});
  }
  void serve_recipe(const Recipe& recipe) {
    h.service.on(Method::Get, "/api/recipe/5", 200, records::write(recipe));
  }
  void serve_foods(const std::vector<RecipeFoodJoin>& rows) {
    h.service.on(Method::Get, "/api/recipe/5/food", 200, records::write(rows));
  }
  // Mounts the whole app at /recipe/5, so the recipe, foods and diet loads all go through the
  // app's routing.
  void open() { h.mount_app("/recipe/5"); }
  // Counts GET requests to an exact path since the harness started, which tells a full reload from
  // a partial one.
  std::size_t loads(std::string_view path) {
    return h.service.requests_to(Method::Get, path).size();
  }
  // Whether the page has built a macro panel afresh since the first `batches` edit batches.
  bool panel_built_since(std::size_t batches) {
    // Only batches from index `batches` on are scanned. A batch containing the class pair for
    // "recipe-macros" is taken as a freshly built panel.
    const auto& all = r.host().batches;
    for (std::size_t i = batches; i < all.size(); ++i) {
      if (all[i].find(R"("class","recipe-macros"])") != std::string::npos) return true;
    }
    return false;
  }
  std::vector<std::string> row_titles() {
    std::vector<std::string> out;
    // Only titles in the content area are collected, not those in the sidebar's search results.
    for (auto& t : r.find_all(".recipe-content > .food-item span.food-title")) {
      out.push_back(t.text());
    }
    return out;
  }
};

// The warning appears only with an active diet, for a non-component recipe whose diet_id is not 3.
// The date is added only when that diet loads; diet 9 answers 404 and gets the plain text. The
// sidebar always has two children: the panel (or a plain notice without an active diet, or
// component-info for a component) and the food search.
TEST(RecipeView, DietStatusWarningAndSidebarPanel) {
  struct Case {
    const char* name;
    bool active;
    Recipe recipe;
    std::optional<std::string> warning;
    std::string panel;  // what the sidebar holds before the food search
  };
  auto component = lunch(2, RecipeType::component);
  component.finished_grams = 180.5f;
  const Case cases[] = {
      {"recipe of the active diet", true, lunch(3), std::nullopt, "div.recipe-macros"},
      {"recipe of an older diet", true, lunch(2),
       warning_start + ", created on January 05, 2025" + warning_end, "div.recipe-macros"},
      {"recipe of no diet", true, lunch(std::nullopt), warning_start + warning_end,
       "div.recipe-macros"},
      {"recipe of a diet that cannot be loaded", true, lunch(9), warning_start + warning_end,
       "div.recipe-macros"},
      {"a snack of an older diet", true, lunch(2, RecipeType::snack),
       warning_start + ", created on January 05, 2025" + warning_end, "div.recipe-macros"},
      {"no active diet", false, lunch(2), std::nullopt, "div"},
      {"a component never warns", true, component, std::nullopt, "div.component-info"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Editor e(c.active);
    // Diet 9 is registered in every case so the "cannot be loaded" case meets a 404 rather than an
    // unregistered path.
    e.h.service.on(Method::Get, "/api/client/1/diet/9", 404, R"({"error":"not found"})");
    e.serve_recipe(c.recipe);
    e.open();
    // Opening the page adds its stylesheet to the document head.
    EXPECT_NE(e.r.head_html().find("/assets/styling/recipe.css"), std::string::npos);
    EXPECT_EQ(e.r.exists("div#recipe > div.diet-status-warning"), c.warning.has_value());
    if (c.warning) {
      EXPECT_EQ(e.r.text(".diet-status-warning > .warning-content > span"), *c.warning);
      EXPECT_EQ(e.r.text(".warning-content > button.btn.btn-sm.btn-primary"),
                "Update to Current Diet");
    }
    auto sidebar = e.r.find_all("div#recipe > .recipe-layout > .recipe-sidebar > *");
    ASSERT_EQ(sidebar.size(), 2u);
    EXPECT_TRUE(e.r.exists(".recipe-sidebar > " + c.panel));
    EXPECT_TRUE(sidebar[1].has_class("add-food"));
    if (!c.active) {
      EXPECT_EQ(sidebar[0].text(), "No diet set to compare macros against");
    }
  }
}

TEST(RecipeView, ComponentBox) {
  // Runs once with a finished weight and once without.
  for (std::optional<float> grams : {std::optional<float>(180.5f), std::optional<float>()}) {
    Editor e;
    auto recipe = lunch(3, RecipeType::component);
    recipe.finished_grams = grams;
    e.serve_recipe(recipe);
    e.open();
    std::vector<std::string> lines;
    for (auto& el : e.r.find_all(".component-info > *")) lines.push_back(el.text());
    std::vector<std::string> expected = {"Component Recipe"};
    // The weight line appears only when finished_grams is set, printed with one decimal and a g.
    if (grams) expected.push_back("Finished Weight: 180.5g");
    expected.push_back("This recipe creates a component food that can be used in other recipes.");
    EXPECT_EQ(lines, expected);
  }
}

// Rows keep the service's order (Ghee before Egg), and one open makes exactly one request to each
// of the two paths.
TEST(RecipeView, HeadingRowsAndTheirOrder) {
  Editor e;
  e.serve_recipe(lunch(3, RecipeType::snack));
  e.serve_foods({row(2, "Ghee", 20), row(1, "Egg", 50)});
  e.open();
  EXPECT_EQ(e.r.text(".recipe-page-header > h1"), "Lunch");
  EXPECT_EQ(e.r.text(".recipe-page-header > .recipe-page-type"), "🍪 Snack");
  EXPECT_EQ(e.row_titles(), (std::vector<std::string>{"Ghee", "Egg"}));
  EXPECT_EQ(e.loads("/api/recipe/5"), 1u);
  EXPECT_EQ(e.loads("/api/recipe/5/food"), 1u);
}

// The heading takes the focus when the page opens and again after each ingredient delete (its
// row, where the focus was, is gone); other saves leave the focus where it is.
TEST(RecipeView, AnIngredientDeleteMovesTheFocusToTheHeading) {
  Editor e;
  e.serve_recipe(lunch(3));
  e.serve_foods({row(1, "Egg", 100), row(2, "Ghee", 50)});
  e.open();
  // Reads the heading's autofocus value. A new value after a delete is what makes the page move
  // the focus again.
  auto heading_focus = [&] { return e.r.attr(".recipe-page-header > h1", "autofocus"); };
  EXPECT_EQ(heading_focus(), "");
  e.h.service.on(Method::Post, "/api/recipe/5/delta", 200, "{}");
  e.r.find_all(".food-item")[0].find("button.btn-expand").click();
  // Saving a row without deleting it leaves the heading's autofocus value unchanged.
  e.r.find_all(".food-item")[0].find("button.btn-success").click();
  EXPECT_EQ(heading_focus(), "");
  // The foods answer is replaced before the delete, so the reload that follows returns only Egg.
  e.serve_foods({row(1, "Egg", 100)});
  e.r.find_all(".food-item")[1].find("button.btn-expand").click();
  e.r.find_all(".food-item")[1].find("button.btn-danger").click();
  EXPECT_EQ(e.row_titles(), std::vector<std::string>{"Egg"});
  EXPECT_EQ(heading_focus(), "1");
}

// The first block's update succeeds: the recipe is fetched again with diet 3 and the warning goes.
// The second block's update fails: the recipe is still reloaded, the dated warning stays and no
// error box appears.
TEST(RecipeView, UpdateToCurrentDietReloadsTheRecipeWhateverTheOutcome) {
  {
    Editor e;
    e.serve_recipe(lunch(2));
    e.open();
    e.h.service.on(Method::Put, "/api/recipe/5/diet_id/3", 200, "{}");
    e.serve_recipe(lunch(3));
    e.r.click_text("button", "Update to Current Diet");
    EXPECT_EQ(e.h.service.requests_to(Method::Put, "/api/recipe/5/diet_id/3").size(), 1u);
    EXPECT_EQ(e.loads("/api/recipe/5"), 2u);
    EXPECT_FALSE(e.r.exists(".diet-status-warning"));
    // Only the recipe was reloaded.
    EXPECT_EQ(e.loads("/api/recipe/5/food"), 1u);
  }
  {
    Editor e;
    e.serve_recipe(lunch(2));
    e.open();
    // fail() makes every PUT to this path fail to send.
    e.h.service.fail(Method::Put, "/api/recipe/5/diet_id/3", refused);
    e.r.click_text("button", "Update to Current Diet");
    EXPECT_EQ(e.loads("/api/recipe/5"), 2u);
    EXPECT_EQ(e.r.text(".warning-content > span"),
              warning_start + ", created on January 05, 2025" + warning_end);
    EXPECT_FALSE(e.r.exists("div.error"));
  }
}

TEST(RecipeView, TheWarningShowsWhileTheRecipeDietLoads) {
  Editor e;
  e.serve_recipe(lunch(2));
  // Re-registers /diet/2 as held, so the recipe arrives before its diet does.
  e.h.service.on(Method::Get, "/api/client/1/diet/2", 200, records::write(older_diet()), held);
  e.open();
  EXPECT_EQ(e.r.text(".warning-content > span"), warning_start + warning_end);
  e.h.release();
  EXPECT_EQ(e.r.text(".warning-content > span"),
            warning_start + ", created on January 05, 2025" + warning_end);
}

// The expected message is produced by the same codec as the page's, so the test follows whatever
// the decoder says. A foods failure keeps the header but drops the rows and search. A recipe
// failure drops the header but still shows rows and search. The recipe 404 case leaves the area's
// text unchecked. No case shows the warning or the panel.
TEST(RecipeView, IngredientAreaStates) {
  const std::string not_a_list = R"({"error":"boom"})";
  auto decoded = records::read<std::vector<RecipeFoodJoin>>(not_a_list);
  ASSERT_FALSE(decoded);
  struct Case {
    const char* name;
    std::function<void(Editor&)> script;
    std::string area;  // text of div#recipe
    bool recipe_loads;
    bool rows_and_search;
  };
  const Case cases[] = {
      {"an error answer for the foods",
       [&](Editor& e) { e.h.service.on(Method::Get, "/api/recipe/5/food", 500, not_a_list); },
       "Error: " + decoded.error().message, true, false},
      {"the foods could not be asked for",
       [](Editor& e) { e.h.service.fail(Method::Get, "/api/recipe/5/food", refused); },
       "Failed to load the recipe's foods: " + refused, true, false},
      {"the recipe could not be asked for",
       [](Editor& e) { e.h.service.fail(Method::Get, "/api/recipe/5", refused); },
       "Failed to load the recipe: " + refused, false, true},
      {"the recipe does not decode",
       [](Editor& e) { e.h.service.on(Method::Get, "/api/recipe/5", 404, "{}"); }, "", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Editor e;
    e.serve_recipe(lunch(3));
    e.serve_foods({row(1, "Egg", 50)});
    c.script(e);
    e.open();
    EXPECT_FALSE(e.r.exists(".diet-status-warning"));
    EXPECT_EQ(e.r.exists(".recipe-page-header"), c.recipe_loads);
    EXPECT_EQ(e.r.exists(".recipe-content > .food-item"), c.rows_and_search);
    EXPECT_EQ(e.r.exists(".recipe-sidebar > .add-food"), c.rows_and_search);
    EXPECT_FALSE(e.r.exists(".recipe-macros"));
    if (!c.area.empty()) {
      auto text = e.r.text("div#recipe");
      EXPECT_EQ(text.substr(0, c.area.size()), c.area) << text;
    }
    if (c.rows_and_search) {
      // Without a recipe the sidebar holds only the food search.
      EXPECT_EQ(e.r.count(".recipe-sidebar > *"), 1u);
    }
  }
  Editor loading;
  loading.serve_recipe(lunch(3));
  // Holding the foods answer keeps the whole recipe area at "Loading...", even though the recipe
  // itself has arrived.
  loading.h.service.on(Method::Get, "/api/recipe/5/food", 200, "[]", held);
  loading.open();
  EXPECT_EQ(loading.r.text("div#recipe"), "Loading...");
  loading.h.release();
  EXPECT_TRUE(loading.r.exists(".recipe-layout > .recipe-content"));
  // An empty list still builds the layout: an empty content area, with the panel in the sidebar.
  EXPECT_EQ(loading.r.count(".recipe-content > *"), 0u);
  EXPECT_TRUE(loading.r.exists(".recipe-sidebar > .recipe-macros"));
}

// The panel is keyed by the total weight: a reload that changes the total builds it afresh, one
// that keeps it updates the same panel. Rows keep their own state across reloads.
TEST(RecipeView, ChildrenReloadTheIngredientsAndThePanelFollowsTheTotal) {
  Editor e;
  e.serve_recipe(lunch(3));
  e.serve_foods({row(1, "Egg", 100), row(2, "Ghee", 50)});
  e.open();
  ASSERT_TRUE(e.panel_built_since(0));
  // Batches counted now mark the start of the window that panel_built_since scans.
  auto before = e.r.host().batches.size();
  e.h.service.on(Method::Post, "/api/recipe/5/delta", 200, "{}");

  // Grams moved between two foods: same total.
  e.serve_foods({row(1, "Egg", 120), row(2, "Ghee", 30)});
  // The second row is edited to 30 but never saved, while the first row is saved at 120. This
  // shows that unsaved edits in another row survive the reload.
  e.r.find_all(".food-item")[1].find("button.btn-expand").click();
  e.r.find_all(".food-item")[1].find(".food-properties input.amount-input").input("30");
  e.r.find_all(".food-item")[0].find("button.btn-expand").click();
  e.r.find_all(".food-item")[0].find(".food-properties input.amount-input").input("120");
  e.r.find_all(".food-item")[0].find("button.btn-success").click();
  EXPECT_EQ(e.loads("/api/recipe/5/food"), 2u);
  EXPECT_FALSE(e.panel_built_since(before));
  EXPECT_EQ(e.r.find_all(".food-controls > span")[0].text(), "Amount: 120");
  // The other row is still open with its own edit.
  EXPECT_EQ(e.r.find(".food-properties input.amount-input").value(), "30");

  // A food added through the search: the total changes.
  RecipeFoodJoin added = row(3, "Lard", 1);
  e.serve_foods({row(1, "Egg", 120), row(2, "Ghee", 30), added});
  records::Food lard;
  lard.id = added.food_id;
  lard.title = "Lard";
  e.h.service.on(Method::Get, "/api/food?q=lard", 200, records::write(std::vector{lard}));
  e.r.input("input.search-input", "lard");
  // Advances the renderer's clock so the delayed search request goes out before results are looked
  // for.
  e.r.advance(std::chrono::milliseconds(333));
  e.r.click_text(".food-result button", "Add");
  EXPECT_EQ(e.loads("/api/recipe/5/food"), 3u);
  EXPECT_EQ(e.row_titles(), (std::vector<std::string>{"Egg", "Ghee", "Lard"}));
  EXPECT_EQ(e.r.find_all(".food-controls > span").back().text(), "Amount: 1");
  EXPECT_TRUE(e.panel_built_since(before));
  // Adding a food reloads only the foods, never the recipe itself.
  EXPECT_EQ(e.loads("/api/recipe/5"), 1u);
}

}  // namespace
}  // namespace app::testing
