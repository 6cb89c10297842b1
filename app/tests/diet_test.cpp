// The diet section: the diet rows, the create form with its live ratio, activating and cloning,
// the division mismatch warning, and when the diet change dialog opens.

#include <gtest/gtest.h>

#include <functional>

#include "app/src/components/diet_management.hpp"
#include "app/src/components/division_mismatch_warning.hpp"
#include "app/src/components/number_field.hpp"
#include "app/tests/plan_fixture.hpp"

namespace app::testing {
namespace {

using records::Diet;
using records::Division;

// Transport failure reason given to fail and fail_once; the network error messages expected below
// must quote it unchanged inside their parentheses.
const std::string refused = "Could not resolve host: service.invalid";

// fixed rounds to the given number of decimals, so 2.142857 with 2 gives "2.14" and 0 decimals
// gives "1800" with no point; shortest drops a trailing ".0", so 2.0 shows as "2" while 49.9 keeps
// its decimal.
TEST(NumberText, FixedShortestAndParse) {
  EXPECT_EQ(fixed(2.142857f, 2), "2.14");
  EXPECT_EQ(fixed(87.26f, 1), "87.3");
  EXPECT_EQ(fixed(1800.0f, 0), "1800");
  EXPECT_EQ(fixed(0.0f, 2), "0.00");
  EXPECT_EQ(shortest(2.0f), "2");
  EXPECT_EQ(shortest(1.5f), "1.5");
  EXPECT_EQ(shortest(49.9f), "49.9");
  struct Case {
    const char* text;
    std::optional<float> value;
  };
  // parse_float reads the whole text or nothing: one optional sign and exponent form are accepted
  // ("+2", "1e2" is 100), while empty text, trailing letters, a leading space or two signs give
  // nullopt instead of a partial number.
  const Case cases[] = {{"150", 150.0f},       {"1.5", 1.5f},          {"+2", 2.0f},
                        {"-3", -3.0f},         {"1e2", 100.0f},        {"", std::nullopt},
                        {"abc", std::nullopt}, {"1.5x", std::nullopt}, {" 1", std::nullopt},
                        {"+-1", std::nullopt}};
  // SCOPED_TRACE tags any failure with the text being parsed, so a failing case is named in the
  // output.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_float(c.text), c.value);
  }
}

// The ratio is fat over protein plus net carbs (carbs minus fiber): 150 / (50 + 30 - 10) = 150 /
// 70 = 2.142857, shown "2.14:1". A ratio of at least 1 counts as ketogenic, so 60 / 60 passes and
// 59 / 60 = 0.98 fails. A zero divisor (no protein, carbs equal to fiber) shows 0.00 and
// non-compliant instead of dividing by zero.
TEST(DietItem, RatioStatusAndTargets) {
  struct Case {
    const char* name;
    float fat, protein, carbs, fiber;
    std::string ratio;
    bool ketogenic;
  };
  const Case cases[] = {
      {"no protein and no net carbs: divisor 0", 100, 0, 5, 5, "0.00:1", false},
      {"150 over 70", 150, 50, 30, 10, "2.14:1", true},
      {"exactly one", 60, 50, 20, 10, "1.00:1", true},
      {"just below one", 59, 50, 20, 10, "0.98:1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the four macros are overwritten, so they alone decide the ratio; every other field
    // comes from diet_of, which is why the target reads 3.00 in every case.
    auto d = diet_of(4, 10, false);
    d.fat = c.fat;
    d.protein = c.protein;
    d.carbs = c.carbs;
    d.fiber = c.fiber;
    ui::testing::Renderer r;
    // The callbacks are left empty because no button is pressed in this test.
    r.mount(ui::component(&DietItem, DietItemProps{d, 1, false, {}, {}}));
    // The value and the status badge carry the same modifier class, so both must switch together.
    std::string status = c.ketogenic ? "compliant" : "non-compliant";
    EXPECT_EQ(r.text(".diet-ratio-display .ratio-header"), "Ketogenic Ratio");
    EXPECT_EQ(r.attr(".diet-ratio-display .ratio-value", "class"), "ratio-value " + status);
    EXPECT_EQ(r.text(".ratio-value"), c.ratio);
    EXPECT_EQ(r.text(".ratio-target"), "Target: 3.00:1");
    EXPECT_EQ(r.attr(".ratio-status", "class"), "ratio-status " + status);
    EXPECT_EQ(r.text(".ratio-status"), c.ketogenic ? "✓ Ketogenic" : "⚠ Non-Ketogenic");
  }
}

// An active row gets the "active" class, a prefixed title and only the Clone button. Calories and
// water show no decimals (1799.6 becomes "1800") and the gram amounts show one (62.25 becomes
// "62.2").
TEST(DietItem, RowOfAnActiveAndAnInactiveDiet) {
  std::vector<std::int64_t> activated;
  std::vector<Diet> cloned;
  auto d = diet_of(4, 10, true);
  d.protein = 62.25f;
  d.kcal = 1799.6f;
  ui::testing::Renderer r;
  // The activate callback receives only the diet id; the clone callback receives the whole diet
  // record.
  DietItemProps props{d, 1, true, [&](std::int64_t id) { activated.push_back(id); },
                      [&](Diet diet) { cloned.push_back(diet); }};
  r.mount(ui::component(&DietItem, props));
  EXPECT_EQ(r.attr("div.resource-item", "class"), "resource-item active");
  EXPECT_EQ(r.text(".resource-item-header .resource-item-title"),
            "Active Diet • January 05, 2025 at 03:07 PM");
  EXPECT_EQ(r.count(".resource-item-actions button"), 1u);  // no Activate on the active diet
  std::vector<std::string> macros;
  for (auto& m : r.find_all(".diet-macros > div.macro")) macros.push_back(m.text());
  EXPECT_EQ(macros, (std::vector<std::string>{"Calories: 1800", "Protein: 62.2g", "Carbs: 30.0g",
                                              "Fat: 150.0g", "Fiber: 10.0g", "Water: 2000ml"}));
  r.click_text("button.btn.btn-sm.btn-secondary", "Clone");
  ASSERT_EQ(cloned.size(), 1u);
  // Clone hands back the rendered diet unchanged, equal field by field to d.
  EXPECT_EQ(cloned[0], d);

  // A second renderer mounts the inactive row from scratch instead of updating the first one.
  ui::testing::Renderer other;
  // Both the record's flag and the is_active prop are cleared, so the row is inactive by either
  // source.
  props.diet.active = false;
  props.is_active = false;
  other.mount(ui::component(&DietItem, props));
  EXPECT_EQ(other.attr("div.resource-item", "class"), "resource-item");
  EXPECT_EQ(other.text(".resource-item-title"), "Diet • January 05, 2025 at 03:07 PM");
  other.click_text("button.btn.btn-sm.btn-primary", "Activate");
  // Activate reports the diet's id, 4, exactly once.
  EXPECT_EQ(activated, std::vector<std::int64_t>{4});
}

// Fixture over PlanPage; the diet section is the first .client-resource-section, and at(0) throws
// if the page has rendered no sections.
class DietSectionTest : public PlanPage {
 protected:
  ui::testing::Element diets() { return r.find_all(".client-resource-section").at(0); }
  // The header button toggles the form. An ASSERT inside a void helper only returns from the
  // helper, so the calling test keeps running after a failed open.
  void open_form() {
    diets().find(".resource-header button").click();
    ASSERT_TRUE(r.exists(".diet-form"));
  }
  // Both helpers read the live feedback block under the form, which is recomputed on every
  // keystroke.
  std::string live_ratio() { return r.text(".ratio-feedback .ratio-display"); }
  std::string live_status() { return r.text(".ratio-feedback .ratio-status"); }
};

// Rows follow the served order, so inactive diet 5 comes first with Activate and Clone and active
// diet 4 second with Clone only. The active diet uses active division 10 and no recipes are
// served, so neither modal opens.
TEST_F(DietSectionTest, ListsTheDietsWithTheActiveOneMarked) {
  serve(1, {diet_of(5, 10, false), diet_of(4, 10, true)}, {division_of(10, true)});
  open();
  EXPECT_EQ(diets().find("h2.resource-title").text(), "Diets");
  EXPECT_EQ(diets().find(".resource-header button").text(), "Create Diet");
  auto rows = diets().find_all(".resource-list > .resource-item");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].attr("class"), "resource-item");
  EXPECT_EQ(rows[1].attr("class"), "resource-item active");
  EXPECT_EQ(rows[0].find_all("button").size(), 2u);
  EXPECT_EQ(rows[1].find_all("button").size(), 1u);
  EXPECT_FALSE(r.exists(".division-mismatch-modal"));
  EXPECT_FALSE(r.exists(".diet-change-modal"));
}

// held keeps the diet list answer pending until h.release(), so the Loading... state can be seen
// before the empty list message replaces it.
TEST_F(DietSectionTest, LoadingEmptyAndFailedList) {
  serve(1, {}, {division_of(10, true)});
  h.service.on(Method::Get, "/api/client/1/diet", 200, "[]", held);
  open();
  EXPECT_EQ(diets().find(".resource-content").text(), "Loading...");
  h.release();
  EXPECT_EQ(diets().find(".resource-empty").text(),
            "No diets configured. Create your first diet to get started.");

  // A separate harness is used so the 500 is the only diet answer; the message shown is fixed text
  // and does not include the server's error body.
  AppHarness failing;
  failing.signed_in();
  failing.serve_clients({ann});
  failing.service.on(Method::Get, "/api/client/1/diet", 500, R"({"error":"boom"})");
  failing.service.on(Method::Get, "/api/client/1/division", 200, "[]");
  failing.mount_app("/client");
  EXPECT_EQ(failing.r.find_all(".client-resource-section").at(0).find(".resource-content").text(),
            "Error: Failed to load diets");
}

// The form pre-fills from the active diet; the target shows in shortest form as "3". The autofocus
// attribute is present with an empty value and sits on the target field alone. While the form is
// open the header button reads "Cancel", and the form shows its own secondary button.
TEST_F(DietSectionTest, FormStartsFromTheActiveDietOrFromDefaults) {
  serve(1, {diet_of(4, 10, true)}, {division_of(10, true)});
  open();
  open_form();
  EXPECT_EQ(r.text(".diet-form h3"), "Create New Diet");
  EXPECT_EQ(r.value("input#target_ratio"), "3");
  EXPECT_EQ(r.attr("input#target_ratio", "autofocus"), "");  // the form starts there
  EXPECT_EQ(r.count(".diet-form [autofocus]"), 1u);
  EXPECT_EQ(r.value("input#fat"), "150");
  EXPECT_EQ(r.value("input#water"), "2000");
  EXPECT_EQ(live_ratio(), "Current Ratio: 2.14:1");
  EXPECT_TRUE(r.exists(".diet-form .form-actions button.btn-secondary"));
  EXPECT_EQ(diets().find(".resource-header button").text(), "Cancel");

  // With no diets the form falls back to defaults: a target of 2 and zero for every macro. The
  // zero divisor gives 0.00, and no secondary button is rendered in the form.
  AppHarness fresh;
  fresh.signed_in();
  fresh.serve_clients({ann});
  fresh.service.on(Method::Get, "/api/client/1/diet", 200, "[]");
  fresh.service.on(Method::Get, "/api/client/1/division", 200, "[]");
  fresh.mount_app("/client");
  fresh.r.click_text(".resource-header button", "Create Diet");
  EXPECT_EQ(fresh.r.value("input#target_ratio"), "2");
  for (auto id : {"kcal", "protein", "carbs", "fat", "fiber", "water"}) {
    EXPECT_EQ(fresh.r.value(std::string("input#") + id), "0") << id;
  }
  EXPECT_EQ(fresh.r.text(".ratio-feedback .ratio-display"), "Current Ratio: 0.00:1");
  EXPECT_FALSE(fresh.r.exists(".diet-form .form-actions button.btn-secondary"));
}

// Two form rows hold four and three fields. kcal and water carry no min attribute at all (attr
// yields nullopt), while the target's minimum is 1.0.
TEST_F(DietSectionTest, FormMarkup) {
  serve(1, {}, {division_of(10, true)});
  open();
  open_form();
  struct Field {
    const char* id;
    const char* label;
    const char* step;
    std::optional<std::string> min;
  };
  const Field fields[] = {
      {"target_ratio", "Target Ratio:", "0.1", "1.0"},
      {"kcal", "Calories:", "1", std::nullopt},
      {"protein", "Protein (g):", "0.01", "0"},
      {"carbs", "Carbs (g):", "0.01", "0"},
      {"fat", "Fat (g):", "0.01", "0"},
      {"fiber", "Fiber (g):", "0.01", "0"},
      {"water", "Water (ml):", "1", std::nullopt},
  };
  // Only direct .form-row children of the form are counted, so nested rows would not change the
  // count.
  auto rows = r.find_all(".diet-form form > .form-row");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].find_all(".form-group").size(), 4u);
  EXPECT_EQ(rows[1].find_all(".form-group").size(), 3u);
  for (const auto& f : fields) {
    SCOPED_TRACE(f.id);
    std::string input = std::string("input#") + f.id;
    EXPECT_EQ(r.text(std::string("label[for=") + f.id + "]"), f.label);
    EXPECT_EQ(r.attr(input, "type"), "number");
    EXPECT_EQ(r.attr(input, "step"), f.step);
    EXPECT_EQ(r.attr(input, "min"), f.min);
    // attr returns an optional, so this checks that required is present, whatever its value.
    EXPECT_TRUE(r.attr(input, "required"));
  }
  EXPECT_EQ(r.text(".form-group small"), "Minimum 1.0:1 for ketogenic diet");
  EXPECT_EQ(r.text(".diet-form button[type=submit]"), "Save Diet");
}

// The steps act on one form in order, so each expectation depends on every earlier step. With no
// diets served, the target starts at the default 2.
TEST_F(DietSectionTest, LiveRatioFollowsTyping) {
  serve(1, {}, {division_of(10, true)});
  open();
  open_form();
  struct Step {
    const char* field;
    const char* typed;
    std::string ratio;  // the span's text
    std::string status;
    bool ketogenic;
  };
  // Trace: fat 150 alone has a zero divisor, giving 0.00. Protein 50 gives 150/50 = 3.00, which
  // meets 2. Carbs 30 gives 150/80 = 1.875, shown 1.88, below 2 but at least 1. Fiber 10 gives
  // 150/70 = 2.14. fat 60 gives 60/70 = 0.86. carbs 20 gives 60/(50+20-10) = 1.00, below the typed
  // target.
  const Step steps[] = {
      {"fat", "150", "0.00:1", "⚠ Non-Ketogenic • Below target", false},
      {"protein", "50", "3.00:1", "✓ Ketogenic • Target met", true},
      {"carbs", "30", "1.88:1", "✓ Ketogenic • Below target", true},
      {"fiber", "10", "2.14:1", "✓ Ketogenic • Target met", true},
      {"target_ratio", "2.5", "2.14:1", "✓ Ketogenic • Below target", true},
      // Not a number, or cleared: the previous number stays.
      {"fat", "", "2.14:1", "✓ Ketogenic • Below target", true},
      {"fat", "abc", "2.14:1", "✓ Ketogenic • Below target", true},
      // The target equal to the ratio (150 / 70 in 32-bit) is met.
      {"target_ratio", "2.142857", "2.14:1", "✓ Ketogenic • Target met", true},
      {"fat", "60", "0.86:1", "⚠ Non-Ketogenic • Below target", false},
      {"protein", "50.0", "0.86:1", "⚠ Non-Ketogenic • Below target", false},
      {"carbs", "20", "1.00:1", "✓ Ketogenic • Below target", true},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(std::string(s.field) + " := '" + s.typed + "'");
    // input replaces the field's text and fires its input handler, which recomputes the ratio.
    r.input(std::string("input#") + s.field, s.typed);
    EXPECT_EQ(live_ratio(), "Current Ratio: " + s.ratio);
    EXPECT_EQ(live_status(), s.status);
    std::string status = s.ketogenic ? "compliant" : "non-compliant";
    EXPECT_EQ(r.attr(".ratio-display span", "class"), status);
    EXPECT_EQ(r.attr(".ratio-status span", "class"), status);
    // The field keeps what was typed, also when it does not read as a number.
    EXPECT_EQ(r.value(std::string("input#") + s.field), s.typed);
  }
}

// The saved diet takes division_id from the active division, 10, not from the first one listed,
// 11. The typed fields override the pre-filled ones, and the other fields keep the active diet's
// values.
TEST_F(DietSectionTest, SaveSendsTheTypedTargetsWithTheActiveDivision) {
  serve(1, {diet_of(4, 10, true)}, {division_of(11, false), division_of(10, true)});
  open();
  open_form();
  r.input("input#target_ratio", "4");
  r.input("input#fat", "160.5");
  auto after = diet_of(6, 10, true);
  // held leaves the POST pending so the "Saving..." label and the disabled actions can be seen.
  h.service.on(Method::Post, "/api/client/1/diet", 201, R"({"id":6})", held);
  // Requests are cleared here, so the counts below include only traffic caused by the save.
  h.service.clear_requests();
  r.submit(".diet-form form");
  EXPECT_EQ(r.text(".diet-form button[type=submit]"), "Saving...");
  EXPECT_NE(r.html(".diet-form .form-actions").find("disabled"), std::string::npos);
  // The lists are re-served before release, so the reloads that follow a successful save see diet
  // 6 as active.
  serve(1, {after, diet_of(4, 10, false)}, {division_of(10, true)});
  h.release();

  auto sent = h.service.requests_to(Method::Post, "/api/client/1/diet");
  ASSERT_EQ(sent.size(), 1u);
  // The body uses the field order shown, and every number is written with a decimal, so 4 goes out
  // as 4.0.
  EXPECT_EQ(sent[0].body,
            R"({"division_id":10,"active":true,"target_ratio":4.0,"water":2000.0,"fiber":10.0,)"
            R"("protein":50.0,"carbs":30.0,"kcal":1800.0,"fat":160.5})");
  EXPECT_FALSE(r.exists(".diet-form"));
  // Both sections read the diets again (the division section for its mismatch banner).
  EXPECT_EQ(count(Method::Get, "/api/client/1/diet"), 2u);
  // The navigation bar's current diet follows.
  EXPECT_EQ(count(Method::Get, "/api/client/1/diet?current=true"), 1u);
  EXPECT_EQ(diets().find_all(".resource-item").size(), 2u);
}

// Each case gets its own page. The missing active division case is rejected before anything is
// scripted. In every case the typed 120 survives and the button returns to "Save Diet".
TEST_F(DietSectionTest, SaveFailuresKeepTheFormAndItsValues) {
  struct Case {
    const char* name;
    std::vector<Division> divisions;
    // script prepares the fake service just before submit; the first case scripts nothing.
    std::function<void(net::FakeService&)> script;
    std::string message;
  };
  const Case cases[] = {
      {"no active division",
       {division_of(10, false)},
       [](auto&) {},
       "Generic Error: No active division found. Please create a division first."},
      {"not sent",
       {division_of(10, true)},
       [](auto& s) { s.fail_once(Method::Post, "/api/client/1/diet", refused); },
       "Network Error: Request failed (" + refused + ")"},
      {"refused",
       {division_of(10, true)},
       [](auto& s) { s.on_once(Method::Post, "/api/client/1/diet", 500, ""); },
       "Generic Error: Failed to save diet: 500 Internal Server Error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppHarness page;
    page.signed_in();
    page.serve_clients({ann});
    page.service.on(Method::Get, "/api/client/1/diet", 200, "[]");
    // records::write serializes the case's divisions into the JSON body the section loads.
    page.service.on(Method::Get, "/api/client/1/division", 200, records::write(c.divisions));
    page.mount_app("/client");
    page.r.click_text(".resource-header button", "Create Diet");
    page.r.input("input#fat", "120");
    c.script(page.service);
    page.r.submit(".diet-form form");
    EXPECT_EQ(page.r.text(".diet-form > div.error"), c.message);
    EXPECT_EQ(page.r.value("input#fat"), "120");
    EXPECT_EQ(page.r.text(".diet-form button[type=submit]"), "Save Diet");
  }
}

// The division answer is held after open() has finished loading, so only the form's own load stays
// pending. A submit in that state shows an error and sends no POST.
TEST_F(DietSectionTest, SaveWhileTheDivisionsStillLoadSendsNothing) {
  serve(1, {}, {division_of(10, true)});
  open();
  h.service.on(Method::Get, "/api/client/1/division", 200,
               records::write(std::vector<Division>{division_of(10, true)}), held);
  open_form();
  r.submit(".diet-form form");
  EXPECT_EQ(r.text(".diet-form > div.error"),
            "Generic Error: Divisions not loaded. Please try again.");
  EXPECT_EQ(count(Method::Post, "/api/client/1/diet"), 0u);
}

// Lists are re-served before the click, so the reload shows diet 5 active. Activation is followed
// by both list reloads, the navigation bar's current diet, a fetch of diet 5 itself and the recipe
// lookup excluding diet 5.
TEST_F(DietSectionTest, ActivateReloadsTheDietsAndTheCurrentDiet) {
  serve(1, {diet_of(5, 10, false), diet_of(4, 10, true)}, {division_of(10, true)});
  open();
  h.service.clear_requests();
  h.service.on(Method::Put, "/api/client/1/diet/5/active/true", 200,
               records::write(diet_of(5, 10, true)));
  serve(1, {diet_of(5, 10, true), diet_of(4, 10, false)}, {division_of(10, true)});
  // Row 0 is diet 5, and on an inactive row btn-primary is Activate.
  diets().find_all(".resource-item")[0].find("button.btn-primary").click();
  EXPECT_EQ(count(Method::Put, "/api/client/1/diet/5/active/true"), 1u);
  EXPECT_EQ(count(Method::Get, "/api/client/1/diet"), 2u);  // both sections
  EXPECT_EQ(count(Method::Get, "/api/client/1/diet?current=true"), 1u);
  EXPECT_EQ(count(Method::Get, "/api/client/1/diet/5"), 1u);
  // The recipes are looked up against the diet that is now active.
  EXPECT_EQ(count(Method::Get, "/api/recipe?client_id=1&not_diet_id=5"), 1u);
  EXPECT_EQ(diets().find_all(".resource-item")[0].attr("class"), "resource-item active");
  EXPECT_FALSE(r.exists(".client-resources-container > div.error"));
}

// A refused or unsent activation is reported; it must not look as if the diet was switched.
TEST_F(DietSectionTest, ActivateFailuresAreShown) {
  // reloads counts the diet-list GETs that follow the attempt: none when the request never left,
  // two when the server refused it. In both cases row 1, diet 4, keeps the active class.
  struct Case {
    const char* name;
    std::function<void(net::FakeService&)> script;
    std::string message;
    std::size_t reloads;
  };
  const std::string path = "/api/client/1/diet/5/active/true";
  const Case cases[] = {
      {"not sent", [&](auto& s) { s.fail_once(Method::Put, path, refused); },
       "Network Error: Request failed (" + refused + ")", 0},
      {"refused", [&](auto& s) { s.on_once(Method::Put, path, 404, R"({"error":"gone"})"); },
       "Generic Error: Failed to activate diet: 404 Not Found", 2},
  };
  serve(1, {diet_of(5, 10, false), diet_of(4, 10, true)}, {division_of(10, true)});
  open();
  // The cases run in order on one page; clearing requests per case keeps each reload count to its
  // own attempt.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    h.service.clear_requests();
    c.script(h.service);
    diets().find_all(".resource-item")[0].find("button.btn-primary").click();
    EXPECT_EQ(r.text(".client-resources-container > div.error"), c.message);
    EXPECT_EQ(count(Method::Get, "/api/client/1/diet"), c.reloads);
    EXPECT_EQ(diets().find_all(".resource-item")[1].attr("class"), "resource-item active");
  }
  // The next attempt clears the message.
  h.service.on(Method::Put, path, 200, records::write(diet_of(5, 10, true)), held);
  // The new PUT is held, so the error must already be gone while the answer is still pending;
  // releasing at the end leaves no request open.
  diets().find_all(".resource-item")[0].find("button.btn-primary").click();
  EXPECT_FALSE(r.exists(".client-resources-container > div.error"));
  h.release();
}

// Cloning a diet only pre-fills the form: the diet that is really active keeps deciding which
// recipes need moving and whether the division matches.
TEST_F(DietSectionTest, CloneOnlyPrefillsTheForm) {
  // The old diet uses inactive division 11, and its fat and target differ from the active diet, so
  // the pre-fill shows which diet was copied.
  auto old = diet_of(5, 11, false);
  old.fat = 90;
  old.target_ratio = 1.5f;
  serve(1, {old, diet_of(4, 10, true)}, {division_of(11, false), division_of(10, true)});
  open();
  h.service.clear_requests();
  // On an inactive row btn-secondary is Clone.
  diets().find_all(".resource-item")[0].find("button.btn-secondary").click();
  ASSERT_TRUE(r.exists(".diet-form"));
  EXPECT_EQ(r.value("input#fat"), "90");
  EXPECT_EQ(r.value("input#target_ratio"), "1.5");
  // No lookup against the cloned diet, and no mismatch: the active diet uses the active division.
  ASSERT_EQ(h.service.requests().size(), 1u);
  EXPECT_EQ(h.service.requests()[0].path, "/api/client/1/division");  // the form's own load
  EXPECT_FALSE(r.exists(".division-mismatch-modal"));
  EXPECT_FALSE(r.exists(".diet-change-modal"));
  // Cloning did not move the active marker away from diet 4 in row 1.
  EXPECT_EQ(diets().find_all(".resource-item")[1].attr("class"), "resource-item active");

  // Cancel, then a fresh form starts from the active diet again.
  r.click(".diet-form .form-actions button.btn-secondary");
  // Reopening through the header button rebuilds the form from the active diet, dropping the
  // cloned values.
  open_form();
  EXPECT_EQ(r.value("input#fat"), "150");
}

// The recipe lookup for the active diet answers with one recipe, so the diet change dialog opens
// on load and lists it by name; Cancel closes it.
TEST_F(DietSectionTest, DietChangeDialogOpensForRecipesOfAnotherDiet) {
  serve(1, {diet_of(4, 10, true)}, {division_of(10, true)},
        {recipe_of(30, "Pasta", records::RecipeType::meal, 3)});
  open();
  EXPECT_EQ(r.text(".diet-change-modal h3"), "Update Recipes for New Diet");
  EXPECT_EQ(r.text(".diet-change-modal h4"), "Pasta");
  r.click_text(".diet-change-modal button", "Cancel");
  EXPECT_FALSE(r.exists(".diet-change-modal"));

  // A separate page where the lookup answers an empty list: the lookup is still made exactly once,
  // but no dialog opens.
  AppHarness none;
  none.signed_in();
  none.serve_clients({ann});
  none.service.on(Method::Get, "/api/client/1/diet", 200,
                  records::write(std::vector<Diet>{diet_of(4, 10, true)}));
  none.service.on(Method::Get, "/api/client/1/division", 200,
                  records::write(std::vector<Division>{division_of(10, true)}));
  none.service.on(Method::Get, "/api/recipe?client_id=1&not_diet_id=4", 200, "[]");
  none.mount_app("/client");
  EXPECT_EQ(none.service.requests_to(Method::Get, "/api/recipe?client_id=1&not_diet_id=4").size(),
            1u);
  EXPECT_FALSE(none.r.exists(".diet-change-modal"));
}

// The active diet uses division 10 while division 11 is active, so the mismatch modal opens on
// load. Its first detail names the diet's division by its title.
TEST_F(DietSectionTest, MismatchWarningClonesTheDietOntoTheActiveDivision) {
  serve(1, {diet_of(4, 10, true)}, {division_of(11, true), division_of(10, false)});
  open();
  ASSERT_TRUE(r.exists(".division-mismatch-modal"));
  // The span's text starts with a space exactly as rendered, so the comparison includes it.
  EXPECT_EQ(r.text(".detail-item span"), " Division • March 09, 2025 at 12:05 AM");
  h.service.clear_requests();
  h.service.on(Method::Post, "/api/client/1/diet", 201, R"({"id":6})");
  // Re-served before the click, so the reload after the clone shows new diet 6, on division 11, as
  // active.
  serve(1, {diet_of(6, 11, true), diet_of(4, 10, false)},
        {division_of(11, true), division_of(10, false)});
  // The clone posts the active diet's values unchanged except for division_id, which becomes the
  // active division's 11, with active set to true.
  r.click_text(".division-mismatch-modal button", "Clone Diet with Active Division");
  auto sent = h.service.requests_to(Method::Post, "/api/client/1/diet");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body,
            R"({"division_id":11,"active":true,"target_ratio":3.0,"water":2000.0,"fiber":10.0,)"
            R"("protein":50.0,"carbs":30.0,"kcal":1800.0,"fat":150.0})");
  EXPECT_FALSE(r.exists(".division-mismatch-modal"));
  EXPECT_EQ(count(Method::Get, "/api/client/1/diet?current=true"), 1u);
  EXPECT_EQ(diets().find_all(".resource-item")[0].attr("class"), "resource-item active");
  EXPECT_FALSE(r.exists(".client-resources-container > div.error"));
}

// Clone failures show in the container-level error: a transport failure quotes its reason, and a
// refusal names the status line.
TEST_F(DietSectionTest, MismatchCloneFailuresAreShown) {
  struct Case {
    const char* name;
    std::function<void(net::FakeService&)> script;
    std::string message;
  };
  const Case cases[] = {
      {"not sent", [](auto& s) { s.fail_once(Method::Post, "/api/client/1/diet", refused); },
       "Network Error: Request failed (" + refused + ")"},
      {"refused", [](auto& s) { s.on_once(Method::Post, "/api/client/1/diet", 400, ""); },
       "Generic Error: Failed to clone diet: 400 Bad Request"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppHarness page;
    page.signed_in();
    page.serve_clients({ann});
    page.service.on(Method::Get, "/api/client/1/diet", 200,
                    records::write(std::vector<Diet>{diet_of(4, 10, true)}));
    page.service.on(Method::Get, "/api/client/1/division", 200,
                    records::write(std::vector<Division>{division_of(11, true)}));
    // The recipe lookup answers empty so the diet change dialog does not open over the mismatch
    // modal.
    page.service.on(Method::Get, "/api/recipe?client_id=1&not_diet_id=4", 200, "[]");
    page.mount_app("/client");
    c.script(page.service);
    page.r.click_text(".division-mismatch-modal button", "Clone Diet with Active Division");
    EXPECT_EQ(page.r.text(".client-resources-container > div.error"), c.message);
  }
}

// Four ways to dismiss the warning, each on a fresh page: backdrop click, close button, Keep
// Current Diet and an Escape key press from inside the body. None of them may post a diet.
TEST_F(DietSectionTest, MismatchWarningClosesWithoutCloning) {
  // "keep" and "escape" are markers handled by the branches below; the other two entries are
  // selectors appended under the modal.
  for (const char* control : {".modal-backdrop", "button.modal-close", "keep", "escape"}) {
    SCOPED_TRACE(control);
    AppHarness page;
    page.signed_in();
    page.serve_clients({ann});
    page.service.on(Method::Get, "/api/client/1/diet", 200,
                    records::write(std::vector<Diet>{diet_of(4, 10, true)}));
    page.service.on(Method::Get, "/api/client/1/division", 200,
                    records::write(std::vector<Division>{division_of(11, true)}));
    page.service.on(Method::Get, "/api/recipe?client_id=1&not_diet_id=4", 200, "[]");
    page.mount_app("/client");
    if (std::string(control) == "keep") {
      page.r.click_text(".modal-actions button", "Keep Current Diet");
    } else if (std::string(control) == "escape") {
      page.r.key_down(".division-mismatch-modal .modal-body p", "Escape");
    } else {
      page.r.click(std::string(".division-mismatch-modal ") + control);
    }
    EXPECT_FALSE(page.r.exists(".division-mismatch-modal"));
    EXPECT_TRUE(page.service.requests_to(Method::Post, "/api/client/1/diet").empty());
  }
}

// The component is mounted alone. Its first detail looks up the diet's division, 10, in the
// fetched list: found shows its title, absent shows " Unknown Division", and a 500 leaves "
// Loading...". The second detail always comes from the passed active division.
TEST(DivisionMismatchWarning, NamesBothDivisions) {
  struct Case {
    const char* name;
    int status;
    std::vector<Division> divisions;
    std::string first_detail;
  };
  const Case cases[] = {
      {"found",
       200,
       {division_of(11, true), division_of(10, false)},
       " Division • March 09, 2025 at 12:05 AM"},
      {"not in the list", 200, {division_of(11, true)}, " Unknown Division"},
      {"refused", 500, {division_of(10, false)}, " Loading..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppHarness h;
    // The case's status decides whether the served list is used; for the 500 case the body is
    // ignored.
    h.service.on(Method::Get, "/api/client/1/division", c.status, records::write(c.divisions));
    int clones = 0;
    int closes = 0;
    // The 1 matches the client in the fetched path; the two lambdas count clone and close calls.
    h.r.mount(
        ui::component(&DivisionMismatchWarning,
                      DivisionMismatchWarningProps{diet_of(4, 10, true), division_of(11, true), 1,
                                                   [&] { ++clones; }, [&] { ++closes; }}));
    EXPECT_EQ(h.r.text(".division-mismatch-modal .modal-header h3"), "Division Mismatch Detected");
    EXPECT_EQ(h.r.text(".modal-header button.modal-close"), "×");
    auto details = h.r.find_all(".mismatch-details > .detail-item");
    ASSERT_EQ(details.size(), 2u);
    EXPECT_EQ(details[0].find("strong").text(), "Active Diet Division:");
    EXPECT_EQ(details[0].find("span").text(), c.first_detail);
    EXPECT_EQ(details[1].find("strong").text(), "Current Active Division:");
    EXPECT_EQ(details[1].find("span").text(), " Active Division • March 09, 2025 at 12:05 AM");
    h.r.click_text(".modal-actions button.btn-primary", "Clone Diet with Active Division");
    EXPECT_EQ(clones, 1);
    EXPECT_EQ(closes, 0);
    // A click inside .modal-content is not treated as a backdrop click, so close stays at zero.
    h.r.click(".modal-content");  // inside the box: nothing
    EXPECT_EQ(closes, 0);
  }
}

// After switching to client 2, both sections load client 2's diets and the recipe lookup excludes
// its active diet 8. No request mentions client 1's diet 4, and diet 8 uses client 2's active
// division 20, so no warning opens.
TEST_F(DietSectionTest, AnotherClientGetsItsOwnDiets) {
  serve(1, {diet_of(4, 10, true)}, {division_of(10, true)});
  serve(2, {diet_of(8, 20, true, 2)}, {division_of(20, true, 2)});
  open({ann, bob});
  h.service.clear_requests();
  r.change("select.client-selector", "2");
  EXPECT_EQ(count(Method::Get, "/api/client/2/diet"), 2u);  // both sections
  EXPECT_EQ(count(Method::Get, "/api/recipe?client_id=2&not_diet_id=8"), 1u);
  for (const auto& request : h.service.requests()) {
    EXPECT_EQ(request.path.find("not_diet_id=4"), std::string::npos) << request.path;
  }
  EXPECT_FALSE(r.exists(".division-mismatch-modal"));
}

}  // namespace
}  // namespace app::testing
