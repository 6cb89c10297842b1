// The macro panel: ratio, verdict and graded totals drawn from the rows it is given, and the
// autobalance request that opens the dialog.

#include <gtest/gtest.h>

#include <functional>

#include "app/src/components/recipe_macros.hpp"
#include "app/tests/fixture.hpp"
#include "records/autobalance.hpp"
#include "records/codec.hpp"

namespace app::testing {
namespace {

using records::RecipeFoodJoin;
using records::RecipeType;

// Builds a join row for recipe 5 whose id is 100 plus the food id, so food 11 becomes row 111 and
// food 12 becomes row 112. Those are the ids the autobalance answers below refer to. No nutrient
// field is set here, and the step size is 1.
RecipeFoodJoin food(std::int64_t food_id, std::string title, float amount) {
  RecipeFoodJoin r;
  r.id = 100 + food_id;
  r.recipe_id = 5;
  r.food_id = food_id;
  r.title = std::move(title);
  r.amount = amount;
  r.step_size = 1;
  return r;
}

// Per-gram values chosen so the totals come out as round numbers for the grams given.
RecipeFoodJoin valued(std::int64_t food_id, std::string title, float amount,
                      std::function<void(RecipeFoodJoin&)> set) {
  // The setter runs after the base row is filled, so it can override any field, including the step
  // size that Salmon sets to 5.
  auto r = food(food_id, std::move(title), amount);
  set(r);
  return r;
}

// The nutrient fields act as the panel's targets for this one recipe: carbs 20, protein 30, kcal
// 700, water 250, fat 60 and fiber 10. Only the ratio changes from test to test.
records::Diet diet(float target_ratio) {
  records::Diet d;
  d.id = 3;
  d.client_id = 1;
  d.user_id = 7;
  d.division_id = 2;
  d.active = true;
  d.target_ratio = target_ratio;
  d.carbs = 20;
  d.protein = 30;
  d.kcal = 700;
  d.water = 250;
  d.fat = 60;
  d.fiber = 10;
  return d;
}

// The 5 matches the rows' recipe_id and the autobalance path /api/recipe/5/autobalance. The
// trailing member is left value-initialised.
RecipeMacrosProps props(std::vector<RecipeFoodJoin> rows, records::Diet target,
                        RecipeType type = RecipeType::meal) {
  return {std::move(rows), target, type, 5, {}};
}

std::vector<std::string> classes_of_lines(ui::testing::Renderer& r) {
  std::vector<std::string> out;
  auto lines = r.find_all(".macro-breakdown > p");
  for (std::size_t i = 1; i < lines.size(); ++i) {
    out.push_back(lines[i].attr("class").value_or("<none>"));
  }
  return out;
}

// Unlike classes_of_lines, this keeps the note as its first entry.
std::vector<std::string> texts_of_lines(ui::testing::Renderer& r) {
  std::vector<std::string> out;
  for (auto& p : r.find_all(".macro-breakdown > p")) out.push_back(p.text());
  return out;
}

// With no rows every total is zero. The ratio is therefore 0.00 and non-compliant, and no
// autobalance button is rendered. Kcal and water print one decimal, while the other nutrients
// print two.
TEST(RecipeMacros, EmptyRecipe) {
  AppHarness h;
  auto& r = h.r;
  r.mount(ui::component(&RecipeMacros, props({}, diet(3))));
  EXPECT_EQ(r.text(".recipe-macros > h3"), "🍽️ Meal Macros");
  EXPECT_EQ(r.text(".ratio-section > h4"), "Ketogenic Ratio");
  EXPECT_EQ(r.text(".ratio-section > div.ratio-non-compliant"), "Current: 0.00:1");
  EXPECT_EQ(r.text(".ratio-section > div.ratio-target"), "Target: 3.00:1");
  EXPECT_EQ(r.text(".ratio-section > div.ratio-status-bad"), "⚠ Non-ketogenic");
  EXPECT_FALSE(r.exists(".ratio-section button"));
  EXPECT_FALSE(r.exists(".error-message"));
  EXPECT_EQ(r.text(".macro-breakdown > h4"), "🍽️ Meal Targets");
  EXPECT_EQ(texts_of_lines(r), (std::vector<std::string>{
                                   "Targets calculated from daily diet division",
                                   "Carbs: 0.00 of target 20.00",
                                   "Protein: 0.00 of target 30.00",
                                   "Kcal: 0.0 of target 700.0",
                                   "Water: 0.0 of target 250.0",
                                   "Fat: 0.00 of target 60.00",
                                   "Fiber: 0.00 of target 10.00",
                               }));
  // Every line is graded poor because each target is nonzero and a total of 0 is as far under it
  // as it can be.
  EXPECT_EQ(classes_of_lines(r), std::vector<std::string>(6, "macro-poor"));
  EXPECT_FALSE(r.exists(".modal-overlay"));
}

// Each case sets the target ratio through diet(), so only the ratio line, its class and the status
// line vary.
TEST(RecipeMacros, RatioVerdictLines) {
  struct Case {
    const char* name;
    std::vector<RecipeFoodJoin> rows;
    float target;
    const char* current;
    const char* ratio_class;
    const char* status;
    const char* status_class;
  };
  // Returns a setter that writes per-gram fat and protein. For example, 10 g of Cream at 0.1 each
  // gives 1 g of fat over 1 g of protein, a ratio of 1.00.
  auto fat_protein = [](float fat, float protein) {
    return [=](RecipeFoodJoin& f) {
      f.fat = fat;
      f.protein = protein;
    };
  };
  // 100 g × 0.017 + 41.1 g × 0.031 of fat over exactly 1 g of protein: 2.97410011 with each
  // product rounded, 2.97409987 if the compiler fused a multiply-add; the target sits on the
  // first, so a fused sum would read "Below target".
  const float rounded_sum = 0x1.7caf5p+1f;
  // A ratio of 1.00 already counts as ketogenic, even 2.00 below its target. 0.90 does not, even
  // though it is above a target of 0.50. Rows with fat but no protein give a ratio of 0.00.
  // Butter's 3 g of fat over 1 g of protein exactly meets a target of 3.
  const Case cases[] = {
      {"exactly 1.00 below a target of 3",
       {valued(1, "Cream", 10, fat_protein(0.1f, 0.1f))},
       3,
       "Current: 1.00:1",
       "ratio-compliant",
       "✓ Ketogenic - Below target",
       "ratio-status-good"},
      {"equal to the target",
       {valued(1, "Butter", 10, fat_protein(0.3f, 0.1f))},
       3,
       "Current: 3.00:1",
       "ratio-compliant",
       "✓ Ketogenic - Target met",
       "ratio-status-good"},
      {"pure fat and fibre",
       {valued(1, "Oil", 10, [](auto& f) { f.fat = 1; }), valued(2, "Psyllium", 5,
                                                                 [](auto& f) {
                                                                   f.carbs = 0.1f;
                                                                   f.fiber = 0.8f;
                                                                 })},
       3,
       "Current: 0.00:1",
       "ratio-non-compliant",
       "⚠ Non-ketogenic",
       "ratio-status-bad"},
      {"0.90 with a target of 0.50",
       {valued(1, "Nuts", 10, fat_protein(0.09f, 0.1f))},
       0.5f,
       "Current: 0.90:1",
       "ratio-non-compliant",
       "⚠ Non-ketogenic",
       "ratio-status-bad"},
      {"products rounded before they are added",
       {valued(1, "Cheese", 100, fat_protein(0.017f, 0)),
        valued(2, "Olive oil", 41.1f, fat_protein(0.031f, 0)),
        valued(3, "Whey", 1, fat_protein(0, 1))},
       rounded_sum,
       "Current: 2.97:1",
       "ratio-compliant",
       "✓ Ketogenic - Target met",
       "ratio-status-good"},
  };
  // Each case gets a fresh harness, so nothing carries over between cases.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppHarness h;
    auto& r = h.r;
    r.mount(ui::component(&RecipeMacros, props(c.rows, diet(c.target))));
    auto lines = r.find_all(".ratio-section > div");
    // The ratio section holds exactly three divs, in this order: current value, target, and
    // status.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text(), c.current);
    EXPECT_EQ(lines[0].attr("class"), c.ratio_class);
    EXPECT_EQ(lines[1].attr("class"), "ratio-target");
    EXPECT_EQ(lines[2].text(), c.status);
    EXPECT_EQ(lines[2].attr("class"), c.status_class);
    // Every case has rows, so the button is present whatever the verdict; only the empty recipe
    // lacks it.
    EXPECT_EQ(r.text(".ratio-section > button.btn.btn-primary"), "Autobalance Recipe");
  }
}

// Grades depend on the distance from the target in either direction. 20.05 against 20 is 0.25 %
// off and excellent. 20.2 is 1 % off and good. 20.4 and 19.6 are each 2 % off and both poor.
TEST(RecipeMacros, GradesEachLineAgainstItsTarget) {
  struct Case {
    const char* name;
    float carbs_total;  // grams of carbohydrate in the recipe; the target is 20
    const char* text;
    const char* grade;
  };
  // The percentages are measured against the carb target of 20 that diet() sets.
  const Case cases[] = {
      {"0.25 % over", 20.05f, "Carbs: 20.05 of target 20.00", "macro-excellent"},
      {"1 % over", 20.2f, "Carbs: 20.20 of target 20.00", "macro-good"},
      {"2 % over", 20.4f, "Carbs: 20.40 of target 20.00", "macro-poor"},
      {"2 % under", 19.6f, "Carbs: 19.60 of target 20.00", "macro-poor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppHarness h;
    auto& r = h.r;
    // With one gram of Berries, the per-gram carbs value is the recipe's carb total.
    auto carbs = valued(1, "Berries", 1, [&](auto& f) { f.carbs = c.carbs_total; });
    r.mount(ui::component(&RecipeMacros, props({carbs}, diet(3))));
    auto lines = r.find_all(".macro-breakdown > p");
    // Seven paragraphs: the note, then carbs, protein, kcal, water, fat and fiber, so carbs sits
    // at index 1.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[1].text(), c.text);
    EXPECT_EQ(lines[1].attr("class"), c.grade);
  }

  // Every line in its place with its own decimals; a zero target leaves its line ungraded.
  AppHarness h;
  auto& r = h.r;
  // Water and fiber targets are zeroed to show that a zero target leaves the line ungraded, even
  // for a nonzero total such as 80 g of water.
  auto target = diet(3);
  target.water = 0;
  target.fiber = 0;
  // Two grams double every per-gram value into the totals given beside each field.
  auto all = valued(1, "Mix", 2, [](RecipeFoodJoin& f) {
    f.carbs = 10;       // 20: on target
    f.protein = 15.1f;  // 30.2: 0.67 % over
    f.kcal = 360;       // 720: 2.9 % over
    f.water = 40;       // 80, of a target 0
    f.fat = 29.9f;      // 59.8: 0.33 % under
    f.fiber = 0;        // 0, of a target 0
  });
  r.mount(ui::component(&RecipeMacros, props({all}, target)));
  EXPECT_EQ(texts_of_lines(r), (std::vector<std::string>{
                                   "Targets calculated from daily diet division",
                                   "Carbs: 20.00 of target 20.00",
                                   "Protein: 30.20 of target 30.00",
                                   "Kcal: 720.0 of target 700.0",
                                   "Water: 80.0 of target 0.0",
                                   "Fat: 59.80 of target 60.00",
                                   "Fiber: 0.00 of target 0.00",
                               }));
  // Kcal at 720 is 2.9 % over and poor. Fat is 0.33 % under and excellent, like carbs exactly on
  // target. The ungraded lines carry an empty class attribute rather than none.
  EXPECT_EQ(classes_of_lines(r),
            (std::vector<std::string>{"macro-excellent", "macro-good", "macro-poor", "",
                                      "macro-excellent", ""}));
}

// The type sets both headings, each with its own emoji and word.
TEST(RecipeMacros, HeadingsNameTheRecipeType) {
  struct Case {
    RecipeType type;
    const char* macros;
    const char* targets;
  };
  const Case cases[] = {
      {RecipeType::meal, "🍽️ Meal Macros", "🍽️ Meal Targets"},
      {RecipeType::snack, "🍪 Snack Macros", "🍪 Snack Targets"},
      {RecipeType::component, "🧩 Component Macros", "🧩 Component Targets"},
  };
  for (const auto& c : cases) {
    AppHarness h;
    h.r.mount(ui::component(&RecipeMacros, props({}, diet(3), c.type)));
    EXPECT_EQ(h.r.text(".recipe-macros > h3"), c.macros);
    EXPECT_EQ(h.r.text(".macro-breakdown > h4"), c.targets);
  }
}

// Both lines read "0.00" / "0.0" rather than with a minus sign, so the formatter has to drop the
// sign of -0.
TEST(RecipeMacros, NegativeZeroTargetsReadAsZero) {
  // An empty snack list gives the snack a share of -0 of every daily target.
  AppHarness h;
  auto target = diet(3);
  target.carbs = target.protein = target.kcal = target.water = target.fat = target.fiber = -0.0f;
  h.r.mount(ui::component(&RecipeMacros, props({}, target, RecipeType::snack)));
  // Index 1 is carbs (two decimals) and index 3 is kcal (one decimal).
  EXPECT_EQ(h.r.find_all(".macro-breakdown > p")[1].text(), "Carbs: 0.00 of target 0.00");
  EXPECT_EQ(h.r.find_all(".macro-breakdown > p")[3].text(), "Kcal: 0.0 of target 0.0");
}

// Butter is locked with a 120 g maximum and Salmon has a step of 5. The request body must carry
// these fields through unchanged, which shows that each row's lock and limits reach the service.
class RecipeAutobalance : public ::testing::Test {
 protected:
  const std::string path = "/api/recipe/5/autobalance";
  AppHarness h;
  ui::testing::Renderer& r = h.r;
  int changed = 0;
  std::vector<RecipeFoodJoin> rows = {valued(11, "Butter", 100,
                                             [](auto& f) {
                                               f.fat = 0.81f;
                                               f.locked = true;
                                               f.max_grams = 120;
                                             }),
                                      valued(12, "Salmon", 150, [](auto& f) {
                                        f.protein = 0.2f;
                                        f.fat = 0.13f;
                                        f.step_size = 5;
                                      })};

  void mount() {
    auto p = props(rows, diet(4));
    // Counts the reload requests made through on_change. A cancel must leave it at 0 and an
    // applied proposal must raise it to 1.
    p.on_change = [this] { ++changed; };
    r.mount(ui::component(&RecipeMacros, p));
  }
  // Serialises with the same codec the component reads, so the fake answer decodes exactly as a
  // real one would.
  static std::string answer(records::AutobalanceResponse a) { return records::write(a); }
};

// The answer is held until h.release(), so the busy label and the disabled button can be checked
// while the request is in flight.
TEST_F(RecipeAutobalance, SendsTheShareAndEveryRowThenOpensTheDialog) {
  mount();
  records::AutobalanceResponse proposal{.success = true,
                                        .changes = {{{111, 11, 100, 112.5f}}},
                                        .final_ratio = 3.999,
                                        .iterations = 12};
  h.service.on(Method::Post, path, 200, answer(proposal), held);
  r.click(".ratio-section button");
  EXPECT_EQ(r.text(".ratio-section button"), "Autobalancing...");
  EXPECT_TRUE(r.find(".ratio-section button").html().find("disabled") != std::string::npos);
  auto sent = h.service.requests_to(Method::Post, path);
  ASSERT_EQ(sent.size(), 1u);
  // The body is exactly the target diet followed by every row in the given order, locked rows
  // included.
  EXPECT_EQ(sent[0].body, records::write(records::AutobalanceRequest{diet(4), rows}));
  EXPECT_FALSE(r.exists(".modal-overlay"));

  h.release();
  EXPECT_EQ(r.text(".ratio-section button"), "Autobalance Recipe");
  // The change refers to row 111 / food 11, which are Butter's ids. The dialog shows it under that
  // title, with one decimal for each amount.
  EXPECT_EQ(r.text(".autobalance-results .change-item"), "Butter: 100.0g → 112.5g");
  // A final ratio of 3.999 prints as 4.00 at two decimals, beside the diet(4) target.
  EXPECT_EQ(r.find_all(".autobalance-results p")[0].text(), "New ratio: 4.00:1 (Target: 4.00:1)");

  // Closing drops the answer; the panel itself stays as it was.
  r.click_text(".modal-buttons button", "Cancel");
  EXPECT_FALSE(r.exists(".modal-overlay"));
  EXPECT_EQ(changed, 0);
}

// Apply posts the proposal to the delta path. A 200 closes the dialog and calls on_change exactly
// once.
TEST_F(RecipeAutobalance, AppliedProposalAsksTheEditorToReload) {
  mount();
  h.service.on(Method::Post, path, 200,
               answer({.success = true, .changes = {{{112, 12, 150, 140}}}}));
  h.service.on(Method::Post, "/api/recipe/5/delta", 200, "{}");
  r.click(".ratio-section button");
  r.click_text(".modal-buttons button", "Apply Changes");
  EXPECT_EQ(changed, 1);
  EXPECT_FALSE(r.exists(".modal-overlay"));

  // A refused delta keeps the dialog and does not reload.
  h.service.on(Method::Post, "/api/recipe/5/delta", 409, R"({"error":"stale"})");
  r.click(".ratio-section button");
  r.click_text(".modal-buttons button", "Apply Changes");
  // A 409 does not call on_change, so the count stays at 1, and the status line appears inside the
  // dialog.
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(r.text(".autobalance-results .error-message"), "Changes were not saved: 409 Conflict");
}

// A send failure shows "Network error: " plus the transport message. Any body that does not decode
// as an autobalance answer shows "Failed to parse response: " plus a decode message, whatever its
// status; hence only the prefix is compared. All cases run on the same mounted panel.
TEST_F(RecipeAutobalance, FailuresShowUnderTheButton) {
  mount();
  struct Case {
    const char* name;
    std::function<void(net::FakeService&)> script;
    const char* shown;
  };
  const Case cases[] = {
      {"no answer", [&](auto& s) { s.fail_once(Method::Post, path, "Couldn't connect to server"); },
       "Network error: Couldn't connect to server"},
      {"error status with another body",
       [&](auto& s) { s.on_once(Method::Post, path, 500, R"({"error":"boom"})"); },
       "Failed to parse response: "},
      {"not JSON", [&](auto& s) { s.on_once(Method::Post, path, 502, "<html>"); },
       "Failed to parse response: "},
  };
  // After each failure the button is back to its idle label and enabled, and no dialog opens.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.script(h.service);
    r.click(".ratio-section button");
    EXPECT_TRUE(r.text(".ratio-section > div.error-message").starts_with(c.shown))
        << r.text(".ratio-section > div.error-message");
    EXPECT_EQ(r.text(".ratio-section button"), "Autobalance Recipe");
    EXPECT_TRUE(r.find(".ratio-section button").html().find("disabled") == std::string::npos);
    EXPECT_FALSE(r.exists(".modal-overlay"));
  }

  // The next click clears the message; an answer of the service's own failure opens the
  // dialog even with an error status.
  h.service.on(Method::Post, path, 400, answer({.success = false, .error = "every row is locked"}),
               held);
  // The answer is still held, so the old error is gone before any reply arrives. Clearing
  // therefore happens on the click itself.
  r.click(".ratio-section button");
  EXPECT_FALSE(r.exists(".ratio-section > div.error-message"));
  // A 400 whose body decodes as an answer with success false still opens the dialog: decoding, not
  // the status, decides.
  h.release();
  EXPECT_EQ(r.text(".autobalance-results .error-message"),
            "Optimization failed: every row is locked");
}

}  // namespace
}  // namespace app::testing
