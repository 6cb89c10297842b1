// The meal-division section: the 32-bit validity rule of the form, creating, activating and
// copying divisions, the load's failures, the mismatch banner, and following the selected client.

#include <gtest/gtest.h>

#include <functional>

#include "app/src/components/diet_division_management.hpp"
#include "app/tests/plan_fixture.hpp"

namespace app::testing {
namespace {

using records::Diet;
using records::Division;
using records::MealDivisionItem;

// Same transport failure reason as in the diet tests; the division messages below do not quote it.
const std::string refused = "Could not resolve host: service.invalid";

// division_total adds meals and snacks in float, and division_valid accepts a total within a tenth
// of 100. 50 + 49.9 gives 99.900002, which is 0.099998 away and passes; 3 x 33.3 gives 99.899994,
// which is 0.100006 away and fails. An empty division totals 0 and fails, and snacks count toward
// the total.
TEST(DivisionRule, SumsInThirtyTwoBitsAndMustComeWithinATenth) {
  struct Case {
    const char* name;
    std::vector<float> meals;
    std::vector<float> snacks;
    bool valid;
  };
  const Case cases[] = {
      {"50 + 50", {50, 50}, {}, true},
      {"50 + 49.9 = 99.900002, just within", {50, 49.9f}, {}, true},
      {"3 x 33.3 = 99.899994, just outside", {33.3f, 33.3f, 33.3f}, {}, false},
      {"50 + 50.1", {50, 50.1f}, {}, true},
      {"33.3 + 33.3 + 33.4", {33.3f, 33.3f, 33.4f}, {}, true},
      {"one meal of 100", {100}, {}, true},
      {"snacks count too", {40, 40}, {10, 10}, true},
      {"snacks over", {50, 50}, {10}, false},
      {"nothing", {}, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Item names play no part in the total, so placeholder names are enough.
    std::vector<MealDivisionItem> meals, snacks;
    for (float p : c.meals) meals.push_back({"m", p});
    for (float p : c.snacks) snacks.push_back({"s", p});
    EXPECT_EQ(division_valid(division_total(meals, snacks)), c.valid);
  }
}

// Mounts DivisionForm alone for client 1, counting created and cancelled callbacks.
class DivisionFormTest : public ::testing::Test {
 protected:
  AppHarness h;
  // h is declared first, so the reference binds to an already constructed harness.
  ui::testing::Renderer& r = h.r;
  int created = 0;
  int cancelled = 0;

  void mount() {
    r.mount(ui::component(&DivisionForm,
                          DivisionFormProps{1, [this] { ++created; }, [this] { ++cancelled; }}));
  }
  // Rows are looked up again on every call, so each action sees the form as last rendered.
  std::vector<ui::testing::Element> meals() { return r.find_all(".division-inputs .meal-input"); }
  // Adds meals until there are enough rows, then types the percentages into the rows in order.
  void set_percentages(const std::vector<std::string>& values) {
    while (meals().size() < values.size()) r.click_text(".division-inputs > button", "Add Meal");
    for (std::size_t i = 0; i < values.size(); ++i) {
      meals()[i].find("input[type=number]").input(values[i]);
    }
  }
  // Treats any "disabled" text in the actions markup as a disabled Save.
  bool save_enabled() {
    auto html = r.html(".form-actions");
    return html.find("disabled") == std::string::npos;
  }
};

// The defaults are Breakfast and Dinner at 50 each, summing to 100.0 with a check mark, so Save
// starts enabled; Cancel fires the callback once.
TEST_F(DivisionFormTest, StartsWithBreakfastAndDinner) {
  mount();
  EXPECT_EQ(r.text(".form-section > h3"), "Add Division");
  EXPECT_EQ(r.text(".division-inputs > h4"), "Meals");
  auto rows = meals();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].find("input[type=text]").value(), "Breakfast");
  EXPECT_EQ(rows[0].find("input[type=text]").attr("placeholder"), "Meal name");
  EXPECT_EQ(rows[0].find("input[type=number]").value(), "50");
  EXPECT_EQ(rows[0].find("input[type=number]").attr("min"), "0");
  EXPECT_EQ(rows[0].find("input[type=number]").attr("max"), "100");
  EXPECT_EQ(rows[0].find("input[type=number]").attr("step"), "0.1");
  EXPECT_EQ(rows[0].find("span").text(), "%");
  EXPECT_EQ(rows[1].find("input[type=text]").value(), "Dinner");
  EXPECT_EQ(
      r.html(".validation-feedback"),
      R"(<div class="validation-feedback"><span class="compliant">Total: 100.0% ✓</span></div>)");
  EXPECT_TRUE(save_enabled());
  r.click_text(".form-actions button.btn-secondary", "Cancel");
  EXPECT_EQ(cancelled, 1);
}

// Each case starts from a fresh form with the two defaults. The total shows one decimal, so
// 99.899994 displays as "99.9%" and still fails the rule.
TEST_F(DivisionFormTest, FeedbackAndSaveFollowTheRule) {
  struct Case {
    const char* name;
    std::vector<std::string> typed;
    std::string feedback;
    bool valid;
  };
  const Case cases[] = {
      {"50 + 49.9", {"50", "49.9"}, "Total: 99.9% ✓", true},
      {"three of 33.3", {"33.3", "33.3", "33.3"}, "Total: 99.9% (must equal 100%)", false},
      {"50 + 50.1", {"50", "50.1"}, "Total: 100.1% ✓", true},
      {"33.3 + 33.3 + 33.4", {"33.3", "33.3", "33.4"}, "Total: 100.0% ✓", true},
      {"30 + 40 + 30", {"30", "40", "30"}, "Total: 100.0% ✓", true},
      {"60 + 50", {"60", "50"}, "Total: 110.0% (must equal 100%)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppHarness fresh;
    fresh.r.mount(ui::component(&DivisionForm, DivisionFormProps{1, {}, {}}));
    auto rows = [&] { return fresh.r.find_all(".meal-input"); };
    // Added rows start at 0, but every row here is overwritten with a typed value.
    while (rows().size() < c.typed.size())
      fresh.r.click_text(".division-inputs > button", "Add Meal");
    for (std::size_t i = 0; i < c.typed.size(); ++i) {
      rows()[i].find("input[type=number]").input(c.typed[i]);
    }
    EXPECT_EQ(fresh.r.text(".validation-feedback span"), c.feedback);
    // The form starts at the first meal's name, whatever the rows added.
    EXPECT_EQ(fresh.r.count(".meal-input [autofocus]"), 1u);
    EXPECT_EQ(rows()[0].find("input[type=text]").attr("autofocus"), "");
    EXPECT_EQ(fresh.r.attr(".validation-feedback span", "class"),
              c.valid ? "compliant" : "non-compliant");
    // Save is enabled exactly when the rule holds.
    EXPECT_EQ(fresh.r.html(".form-actions").find("disabled") == std::string::npos, c.valid);
  }
}

// Add Meal appends "New Meal" at 0. Walk: clearing Breakfast keeps 50, so 50 + 50 + 0 = 100. Then
// 30 and 20 give 50 + 30 + 20 = 100. Removing Breakfast leaves 30 + 20 = 50, which fails. The last
// click on the single remaining meal is ignored.
TEST_F(DivisionFormTest, EditingTheMeals) {
  mount();
  r.click_text(".division-inputs > button", "Add Meal");
  ASSERT_EQ(meals().size(), 3u);
  EXPECT_EQ(meals()[2].find("input[type=text]").value(), "New Meal");
  EXPECT_EQ(meals()[2].find("input[type=number]").value(), "0");
  // A cleared or unreadable percentage keeps the last number.
  meals()[0].find("input[type=number]").input("");
  // The total stays 100 because the cleared Breakfast field still counts as 50.
  EXPECT_EQ(r.text(".validation-feedback span"), "Total: 100.0% ✓");
  meals()[1].find("input[type=number]").input("30");
  meals()[2].find("input[type=number]").input("20");
  meals()[2].find("input[type=text]").input("Lunch");
  EXPECT_EQ(r.text(".validation-feedback span"), "Total: 100.0% ✓");
  // Removing the first meal leaves the others as typed.
  meals()[0].find("button.btn-danger").click();
  // The remaining rows keep their own names and values instead of shifting into each other's
  // inputs.
  ASSERT_EQ(meals().size(), 2u);
  EXPECT_EQ(meals()[0].find("input[type=text]").value(), "Dinner");
  EXPECT_EQ(meals()[0].find("input[type=number]").value(), "30");
  EXPECT_EQ(meals()[1].find("input[type=text]").value(), "Lunch");
  EXPECT_EQ(r.text(".validation-feedback span"), "Total: 50.0% (must equal 100%)");
  EXPECT_FALSE(save_enabled());
  // One meal always stays.
  meals()[0].find("button.btn-danger").click();
  meals()[0].find("button.btn-danger").click();
  ASSERT_EQ(meals().size(), 1u);
  EXPECT_EQ(meals()[0].find("input[type=text]").value(), "Lunch");
  meals()[0].find("input[type=number]").input("100");
  EXPECT_TRUE(save_enabled());
}

// The body lists the meals in row order under "divisions", the untouched third name included, with
// an empty snacks list. The created callback fires only after the 201.
TEST_F(DivisionFormTest, CreateSendsTheMealsAndNoSnacks) {
  mount();
  set_percentages({"30", "40", "30"});
  meals()[1].find("input[type=text]").input("Lunch");
  h.service.on(Method::Post, "/api/client/1/division", 201, R"({"id":12})");
  r.click_text(".form-actions button.btn-primary", "Save");
  auto sent = h.service.requests_to(Method::Post, "/api/client/1/division");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body,
            R"({"divisions":{"meals":[{"name":"Breakfast","percentage":30.0},)"
            R"({"name":"Lunch","percentage":40.0},{"name":"New Meal","percentage":30.0}],)"
            R"("snacks":[]}})");
  EXPECT_EQ(created, 1);
}

// Both cases run on the same mount. Each shows fixed text, never calls created and leaves the two
// meal rows in place.
TEST_F(DivisionFormTest, CreateFailures) {
  struct Case {
    const char* name;
    std::function<void(net::FakeService&)> script;
    std::string message;
  };
  const Case cases[] = {
      {"not sent", [](auto& s) { s.fail_once(Method::Post, "/api/client/1/division", refused); },
       "Network error creating division"},
      {"refused", [](auto& s) { s.on_once(Method::Post, "/api/client/1/division", 400, ""); },
       "Failed to create division"},
  };
  mount();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.script(h.service);
    r.click_text(".form-actions button.btn-primary", "Save");
    EXPECT_EQ(r.text(".form-section > div.error-message"), c.message);
    EXPECT_EQ(created, 0);
    EXPECT_EQ(meals().size(), 2u);
  }
}

// The division section is the second .client-resource-section; the mismatch banner lives at
// container level, outside both sections.
class DivisionSectionTest : public PlanPage {
 protected:
  ui::testing::Element divisions() { return r.find_all(".client-resource-section").at(1); }
  std::vector<ui::testing::Element> items() {
    return divisions().find_all(".resource-list > .resource-item");
  }
  const std::string banner_selector = ".client-resources-container > div.resource-error";
};

// Opening the page adds the division stylesheet to the head. Without snacks a row lists only
// meals; snacks follow after " + ". The header button toggles the create form open and closed.
TEST_F(DivisionSectionTest, ListsTheDivisions) {
  auto plain = division_of(11, false);
  plain.divisions.snacks.clear();
  serve(1, {diet_of(4, 10, true)}, {plain, division_of(10, true)});
  open();
  EXPECT_NE(r.head_html().find("/assets/styling/diet-division.css"), std::string::npos);
  EXPECT_EQ(divisions().find("h2.resource-title").text(), "Diet Divisions");
  EXPECT_EQ(divisions().find(".resource-header button").text(), "Add Division");
  auto rows = items();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].attr("class"), "resource-item");
  EXPECT_EQ(rows[0].find(".resource-item-title").text(), "Division • March 09, 2025 at 12:05 AM");
  EXPECT_EQ(rows[0].find(".resource-item-content").text(),
            "Meals: Breakfast (30.0%), Lunch (40.0%), Dinner (30.0%)");
  EXPECT_EQ(rows[0].find_all("button").size(), 2u);
  EXPECT_EQ(rows[1].attr("class"), "resource-item active");
  EXPECT_EQ(rows[1].find(".resource-item-content").text(),
            "Meals: Breakfast (30.0%), Lunch (40.0%), Dinner (30.0%) + Morning (10.0%), "
            "Evening (10.0%)");
  EXPECT_EQ(rows[1].find_all("button").size(), 1u);
  EXPECT_FALSE(r.exists(banner_selector));

  divisions().find(".resource-header button").click();
  EXPECT_TRUE(divisions().find(".resource-create-form .form-section").text().size() > 0);
  divisions().find(".resource-header button").click();
  EXPECT_FALSE(r.exists(".form-section"));
}

// Each case gets its own page. A transport failure, a non-success status, an unparsable body
// answered with 200 and an empty list each show their own text.
TEST_F(DivisionSectionTest, LoadFailuresAndTheEmptyList) {
  struct Case {
    const char* name;
    std::function<void(net::FakeService&)> script;
    std::string content;
  };
  const std::string path = "/api/client/1/division";
  const Case cases[] = {
      {"not sent", [&](auto& s) { s.fail(Method::Get, path, refused); },
       "Error: Network error loading divisions"},
      {"refused", [&](auto& s) { s.on(Method::Get, path, 500, "[]"); },
       "Error: Failed to load divisions"},
      {"unreadable", [&](auto& s) { s.on(Method::Get, path, 200, "{"); },
       "Error: Failed to parse division data"},
      {"empty", [&](auto& s) { s.on(Method::Get, path, 200, "[]"); },
       "No divisions configured. Add a division to organize meals and snacks."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppHarness page;
    page.signed_in();
    page.serve_clients({ann});
    page.service.on(Method::Get, "/api/client/1/diet", 200, "[]");
    c.script(page.service);
    page.mount_app("/client");
    auto section = page.r.find_all(".client-resource-section").at(1);
    EXPECT_EQ(section.find(".resource-content").text(), c.content);
  }
}

// Clone posts the division's meal and snack split as a DivisionForCreate. Whether the server
// creates it or refuses it, both sections reload the divisions and no error is shown.
TEST_F(DivisionSectionTest, CloneCopiesTheSplitAndReloadsWhateverHappens) {
  serve(1, {}, {division_of(10, true)});
  open();
  // Both outcomes run on the same page, created first and then refused.
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "refused" : "created");
    h.service.clear_requests();
    if (fails) {
      h.service.on_once(Method::Post, "/api/client/1/division", 500, "");
    } else {
      h.service.on_once(Method::Post, "/api/client/1/division", 201, R"({"id":12})");
    }
    items()[0].find("button.btn-secondary").click();
    auto sent = h.service.requests_to(Method::Post, "/api/client/1/division");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body,
              records::write(records::DivisionForCreate{division_of(10, true).divisions}));
    EXPECT_EQ(count(Method::Get, "/api/client/1/division"), 2u);  // both sections reload
    EXPECT_FALSE(r.exists(".client-resources-container div.error"));
  }
}

// A failed activation shows its message in that row's own error and reloads nothing. Success
// clears the error and marks the row active.
TEST_F(DivisionSectionTest, ActivateReloadsOrShowsItsError) {
  serve(1, {diet_of(4, 10, true)}, {division_of(11, false), division_of(10, true)});
  open();
  struct Case {
    const char* name;
    std::function<void(net::FakeService&)> script;
    std::string message;
  };
  const std::string path = "/api/client/1/division/11/active/true";
  const Case cases[] = {
      {"not sent", [&](auto& s) { s.fail_once(Method::Put, path, refused); },
       "Network error activating division"},
      {"refused", [&](auto& s) { s.on_once(Method::Put, path, 404, ""); },
       "Failed to activate division"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    h.service.clear_requests();
    c.script(h.service);
    items()[0].find("button.btn-primary").click();
    EXPECT_EQ(items()[0].find("div.resource-error").text(), c.message);
    EXPECT_EQ(count(Method::Get, "/api/client/1/division"), 0u);
  }
  h.service.clear_requests();
  h.service.on(Method::Put, path, 200, records::write(division_of(11, true)));
  // Re-served before the click, so the reload shows division 11 as active.
  serve(1, {diet_of(4, 10, true)}, {division_of(11, true), division_of(10, false)});
  items()[0].find("button.btn-primary").click();
  EXPECT_TRUE(items()[0].find_all("div.resource-error").empty());
  EXPECT_EQ(items()[0].attr("class"), "resource-item active");
  // The diet was made with division 10: the banner and, from the diet section, the warning.
  EXPECT_EQ(
      r.text(banner_selector),
      "⚠️ Division Mismatch: Your active diet uses a different division configuration than "
      "your current active division. Consider creating a new diet with the current active "
      "division.");
  // The diet section's warning opens together with the banner, both reacting to the same division
  // change.
  EXPECT_TRUE(r.exists(".division-mismatch-modal"));
}

// The banner appears only when there is an active diet and an active division and the two differ;
// if either is missing, there is no banner.
TEST_F(DivisionSectionTest, BannerOnlyWhenTheDietUsesAnotherDivision) {
  struct Case {
    const char* name;
    std::vector<Diet> diets;
    std::vector<Division> divisions;
    bool banner;
  };
  const Case cases[] = {
      {"same division", {diet_of(4, 10, true)}, {division_of(10, true)}, false},
      {"another division", {diet_of(4, 10, true)}, {division_of(11, true)}, true},
      {"no active division", {diet_of(4, 10, true)}, {division_of(11, false)}, false},
      {"no active diet", {diet_of(4, 10, false)}, {division_of(11, true)}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppHarness page;
    page.signed_in();
    page.serve_clients({ann});
    page.service.on(Method::Get, "/api/client/1/diet", 200, records::write(c.diets));
    page.service.on(Method::Get, "/api/client/1/division", 200, records::write(c.divisions));
    page.service.on(Method::Get, "/api/recipe?client_id=1&not_diet_id=4", 200, "[]");
    page.mount_app("/client");
    EXPECT_EQ(page.r.exists(banner_selector), c.banner);
  }
}

// Another client chosen while the page is open: its own divisions, and nothing of the last
// client's list (no division id of it) is used under the new one.
TEST_F(DivisionSectionTest, FollowsTheSelectedClient) {
  // Each client has one active and one inactive division, so row 1 is the Activate target in both
  // lists.
  serve(1, {}, {division_of(10, true), division_of(11, false)});
  serve(2, {}, {division_of(20, true, 2), division_of(21, false, 2)});
  open({ann, bob});
  // Client 1 reloads slowly; its answer comes after the switch.
  h.service.on(Method::Put, "/api/client/1/division/11/active/true", 200, "{}");
  // Client 1's reload is held. Row 1's activation triggers it, the client switch happens while it
  // is pending, and the late answer must not replace client 2's list.
  h.service.on(Method::Get, "/api/client/1/division", 200,
               records::write(std::vector<Division>{division_of(10, true)}), held);
  items()[1].find("button.btn-primary").click();
  r.change("select.client-selector", "2");
  h.release();
  auto rows = items();
  ASSERT_EQ(rows.size(), 2u);
  // Both sections load client 2's divisions after the switch.
  EXPECT_EQ(count(Method::Get, "/api/client/2/division"), 2u);  // both sections
  h.service.clear_requests();
  h.service.on(Method::Put, "/api/client/2/division/21/active/true", 200, "{}");
  items()[1].find("button.btn-primary").click();
  // Checks that the list is not empty, so indexing the first request below is valid.
  ASSERT_EQ(h.service.requests().size() > 0, true);
  // The first request after the switch goes to client 2's division 21, so row 1 holds client 2's
  // division, not client 1's division 11.
  EXPECT_EQ(h.service.requests()[0].path, "/api/client/2/division/21/active/true");
}

}  // namespace
}  // namespace app::testing
