// One ingredient row: its markup, the editing controls, which operations Save sends, and the
// values it refuses to send.

#include <gtest/gtest.h>

#include "app/src/components/recipe_food_item.hpp"
#include "app/tests/fixture.hpp"
#include "records/records.hpp"

namespace app::testing {
namespace {

using records::DeltaForCreate;
using records::DeltaOperation;
using records::OperationType;
using records::RecipeFoodJoin;

// Error text the fake service reports for a request that never got an answer; the save and delete
// messages quote it.
const std::string refused = "Could not resolve host: service.invalid";
// Deltas go to recipe 5, the recipe_id of the ghee row and the recipe id the Row passes to the
// component.
const std::string delta_path = "/api/recipe/5/delta";

// The stored row every test starts from: amount 150, step 0.5, no min or max, so the fields read
// 150 | 0.5 |  | ; nutrients are per gram.
RecipeFoodJoin ghee() {
  RecipeFoodJoin f;
  f.id = 11;
  f.recipe_id = 5;
  f.food_id = 42;
  f.amount = 150;
  f.locked = false;
  f.step_size = 0.5f;
  f.title = "Ghee";
  f.description = "Clarified butter";
  f.trust_level = records::TrustLevel::IndependentLabVerified;
  f.carbs = 0.01f;
  f.protein = 0.003f;
  f.fat = 0.99f;
  f.fiber = 0;
  f.kcal = 8.76f;
  return f;
}

// The row mounted on its own, the way the editor gives it.
struct Row {
  // r must follow h so the reference binds to a constructed harness.
  AppHarness h;
  ui::testing::Renderer& r = h.r;
  // Counts calls of the change callback; it stays 0 unless a save or delete with something to send
  // succeeds.
  int changes = 0;

  // Mounts the component on its own for recipe 5, with a callback that bumps changes and the last
  // prop left empty.
  explicit Row(const RecipeFoodJoin& food) {
    r.mount(
        ui::component(&RecipeFoodItem, RecipeFoodItemProps{food, 5, [this] { ++changes; }, {}}));
  }
  void expand() { r.click("button.btn-expand"); }
  // Index 0 is the amount editor; 1 to 3 are the step, min and max editors under the constraint
  // controls, in that order.
  ui::testing::Element editor(std::size_t i) {
    if (i == 0) return r.find(".food-properties > .amount-editor");
    return r.find_all(".constraint-controls > .amount-editor")[i - 1];
  }
  // The danger-styled button lowers a value, the success-styled one raises it.
  void minus(std::size_t i) { editor(i).find("button.btn.btn-xs.btn-danger").click(); }
  void plus(std::size_t i) { editor(i).find("button.btn.btn-xs.btn-success").click(); }
  void type(std::size_t i, std::string_view text) {
    editor(i).find("input.amount-input").input(text);
  }
  // amount | step | min | max as the fields show them
  std::string fields() {
    std::string out;
    for (std::size_t i = 0; i < 4; ++i) {
      // An unset field shows as empty text, so unset min and max end the string in ' |  | '.
      out += (i ? " | " : "") + editor(i).find("input.amount-input").value();
    }
    return out;
  }
  // Bodies of every POST to the delta endpoint in send order, with a missing body as empty text.
  std::vector<std::string> sent() {
    std::vector<std::string> out;
    for (const auto& req : h.service.requests_to(Method::Post, delta_path)) {
      out.push_back(req.body.value_or(""));
    }
    return out;
  }
  // Only messages directly inside the food item, in the order shown.
  std::vector<std::string> errors() {
    std::vector<std::string> out;
    for (auto& e : r.find_all(".food-item > div.error-message")) out.push_back(e.text());
    return out;
  }
};

// Expected body written by the same records writer, so field order and number format match
// exactly.
std::string delta(std::vector<DeltaOperation> ops) {
  return records::write(DeltaForCreate{5, std::move(ops)});
}
// Operations name food 42, the row's food_id, not its own id 11.
DeltaOperation amount_op(float amount) {
  DeltaOperation op;
  op.operation_type = OperationType::UpdateFoodAmt;
  op.food_id = 42;
  op.amount = amount;
  return op;
}
// A constraint operation carries lock, step and both limits together; unset limits stay nullopt.
DeltaOperation limits_op(bool locked, float step, std::optional<float> min,
                         std::optional<float> max) {
  DeltaOperation op;
  op.operation_type = OperationType::UpdateRecipeFoodConstraints;
  op.food_id = 42;
  op.locked = locked;
  op.step_size = step;
  op.min_grams = min;
  op.max_grams = max;
  return op;
}

// Collapsed row: the title, a trust class taken from the trust level, no badge text, and the
// stored amount in short form (12.5).
TEST(RecipeFoodItem, CollapsedShowsTitleBadgeAndStoredAmount) {
  auto food = ghee();
  food.amount = 12.5f;
  Row row(food);
  EXPECT_EQ(row.r.text(".food-item > .food-header > .food-title-with-trust > span.food-title"),
            "Ghee");
  EXPECT_EQ(row.r.attr(".food-title-with-trust > div.trust-indicator", "class"),
            "trust-indicator trust-independent-lab-verified");
  EXPECT_FALSE(row.r.exists(".trust-indicator span"));
  EXPECT_EQ(row.r.text(".food-controls > span"), "Amount: 12.5");
  EXPECT_EQ(row.r.text(".food-controls > button.btn-expand"), "▶");
  EXPECT_FALSE(row.r.exists(".food-details"));
  EXPECT_FALSE(row.r.exists("div.error-message"));
}

TEST(RecipeFoodItem, ExpandedShowsNutritionThatFollowsTheTypedAmount) {
  Row row(ghee());
  row.expand();
  EXPECT_EQ(row.r.text(".food-details > div > div.food-description"), "Clarified butter");
  auto lines = [&] {
    std::vector<std::string> out;
    for (auto& line : row.r.find_all(".food-details > div > .nutrition-grid > div")) {
      out.push_back(line.text());
    }
    return out;
  };
  // Each line is the per-gram value times the typed amount: fat 0.99 × 150 = 148.50, kcal 8.76 ×
  // 150 = 1314; the per-gram figures are rounded for display, so 0.003 shows as 0.00 and 8.76 as
  // 8.8.
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "Carbs: 0.01g/g (1.50g currently)",
                         "Protein: 0.00g/g (0.45g currently)",
                         "Fat: 0.99g/g (148.50g currently)",
                         "Fiber: 0.00g/g (0.00g currently)",
                         "Calories: 8.8/g (1314 currently)",
                     }));
  // 0.99 × 20 = 19.80 and 8.76 × 20 = 175.2, shown as 175.
  row.type(0, "20");
  EXPECT_EQ(lines()[2], "Fat: 0.99g/g (19.80g currently)");
  EXPECT_EQ(lines()[4], "Calories: 8.8/g (175 currently)");
  // The collapsed label keeps the stored amount until a save and reload.
  row.r.click_text("button", "Cancel");
  EXPECT_EQ(row.r.text(".food-controls > span"), "Amount: 150");

  // Cancel collapsed the row and dropped the typed 20, so reopening shows the stored values.
  EXPECT_EQ(row.r.count(".food-controls"), 1u);
  row.expand();
  auto buttons = row.r.find_all(".food-controls > .btn-group > button");
  ASSERT_EQ(buttons.size(), 3u);
  EXPECT_EQ(buttons[0].attr("class"), "btn btn-sm btn-success");
  EXPECT_EQ(buttons[1].attr("class"), "btn btn-sm btn-danger");
  EXPECT_EQ(buttons[2].attr("class"), "btn btn-sm btn-secondary");
  EXPECT_EQ(row.r.text("label.checkbox-label > span"), " Lock (prevent autobalance changes)");
  // Unset min and max show as empty fields with the placeholder None.
  EXPECT_EQ(row.fields(), "150 | 0.5 |  | ");
  EXPECT_EQ(row.editor(2).find("input").attr("placeholder"), "None");
  EXPECT_EQ(row.editor(1).find("span").text(), "Step Size:");
  EXPECT_EQ(row.editor(3).find("span").text(), "Max:");
}

TEST(RecipeFoodItem, WithoutADescriptionThereIsNoDescriptionLine) {
  auto food = ghee();
  food.description.reset();
  Row row(food);
  row.expand();
  EXPECT_FALSE(row.r.exists(".food-description"));
  EXPECT_EQ(row.r.count(".nutrition-grid > div"), 5u);
}

// Each case uses a fresh row, and no control sends anything before Save.
TEST(RecipeFoodItem, EditingControls) {
  struct Case {
    const char* name;
    std::function<void(Row&)> act;
    std::string fields;  // amount | step | min | max
  };
  // The amount buttons move by 1, not by the step: 0.5 minus 1 gives -0.5, 150 plus 1 gives 151.
  // Step moves by 0.1 and never reaches 0. An unset min starts at 1 on plus, and going down stops
  // at 0, so 0.5 minus gives 0.
  const Case cases[] = {
      {"amount - goes below zero",
       [](Row& r) {
         r.type(0, "0.5");
         r.minus(0);
       },
       "-0.5 | 0.5 |  | "},
      {"amount +", [](Row& r) { r.plus(0); }, "151 | 0.5 |  | "},
      {"amount junk is ignored", [](Row& r) { r.type(0, "abc"); }, "150 | 0.5 |  | "},
      {"step - at 0.1 does nothing",
       [](Row& r) {
         r.type(1, "0.1");
         r.minus(1);
       },
       "150 | 0.1 |  | "},
      {"step + adds a tenth", [](Row& r) { r.plus(1); }, "150 | 0.6 |  | "},
      {"step 0 or below is ignored",
       [](Row& r) {
         // Both values are refused, so the step stays 0.5.
         r.type(1, "0");
         r.type(1, "-2");
       },
       "150 | 0.5 |  | "},
      {"min + when unset gives 1", [](Row& r) { r.plus(2); }, "150 | 0.5 | 1 | "},
      {"min - when unset does nothing", [](Row& r) { r.minus(2); }, "150 | 0.5 |  | "},
      {"min - at 0.5 gives 0",
       [](Row& r) {
         r.type(2, "0.5");
         r.minus(2);
       },
       "150 | 0.5 | 0 | "},
      {"max cleared unsets it, -3 is ignored",
       [](Row& r) {
         // -3 is refused so 40 stays, plus makes 41, then empty text unsets max.
         r.type(3, "40");
         r.type(3, "-3");
         r.plus(3);
         r.type(3, "");
       },
       "150 | 0.5 |  | "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Row row(ghee());
    row.expand();
    c.act(row);
    EXPECT_EQ(row.fields(), c.fields);
    // requests() covers every method and path, so no control reached the service.
    EXPECT_TRUE(row.h.service.requests().empty());
  }
}

// Save sends only the operations whose values differ from the stored row, amount before limits, in
// one delta; with nothing to send it still collapses but skips the callback.
TEST(RecipeFoodItem, SaveSendsTheChangedOperationsAmountFirst) {
  struct Case {
    const char* name;
    std::function<void(Row&)> act;
    std::vector<std::string> sent;
  };
  // Plus then minus returns to 150, so nothing is sent; lock alone sends a full constraint
  // operation with the stored step and unset limits; plus on an unset max gives 1, hence max 1 in
  // the last case.
  const Case cases[] = {
      {"nothing changed", [](Row&) {}, {}},
      {"amount and back",
       [](Row& r) {
         r.plus(0);
         r.minus(0);
       },
       {}},
      {"amount only", [](Row& r) { r.type(0, "20"); }, {delta({amount_op(20)})}},
      {"lock only carries all four limits",
       [](Row& r) { r.r.check("label.checkbox-label input", true); },
       {delta({limits_op(true, 0.5f, std::nullopt, std::nullopt)})}},
      {"amount and step",
       [](Row& r) {
         // The step is edited before the amount, yet the amount operation still comes first.
         r.type(1, "5");
         r.type(0, "20");
         r.plus(3);
       },
       {delta({amount_op(20), limits_op(false, 5, std::nullopt, 1)})}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Row row(ghee());
    row.h.service.on(Method::Post, delta_path, 200, "{}");
    row.expand();
    c.act(row);
    row.r.click_text("button", "Save");
    EXPECT_EQ(row.sent(), c.sent);
    EXPECT_FALSE(row.r.exists(".food-details"));
    EXPECT_EQ(row.changes, c.sent.empty() ? 0 : 1);
  }
}

// Each failed save or delete adds one message and keeps the row open with its edit; Cancel clears
// the messages and the edit, and a later success clears them too.
TEST(RecipeFoodItem, FailuresAccumulateUntilCancelOrSuccess) {
  Row row(ghee());
  row.expand();
  row.type(0, "20");
  row.h.service.fail_once(Method::Post, delta_path, refused);
  row.r.click_text("button", "Save");
  // An HTTP error is shown with its status code and reason phrase.
  row.h.service.on_once(Method::Post, delta_path, 400, R"({"error":"no"})");
  row.r.click_text("button", "Save");
  row.h.service.fail_once(Method::Post, delta_path, refused);
  row.r.click_text("button", "Delete");
  row.h.service.on_once(Method::Post, delta_path, 404, "");
  row.r.click_text("button", "Delete");
  EXPECT_EQ(row.errors(), (std::vector<std::string>{
                              "Network Error: Error saving food (" + refused + ")",
                              "Generic Error: Failed to save: HTTP 400 Bad Request",
                              "Network Error: Error deleting food (" + refused + ")",
                              "Generic Error: Failed to delete: HTTP 404 Not Found",
                          }));
  // Still open with the edit; nothing reloaded.
  EXPECT_EQ(row.fields(), "20 | 0.5 |  | ");
  EXPECT_EQ(row.changes, 0);
  auto sent = row.sent();
  ASSERT_EQ(sent.size(), 4u);
  // Delete sends a single RemoveFood operation for food 42 and nothing else.
  DeltaOperation remove;
  remove.operation_type = OperationType::RemoveFood;
  remove.food_id = 42;
  EXPECT_EQ(sent[3], delta({remove}));

  row.r.click_text("button", "Cancel");
  EXPECT_TRUE(row.errors().empty());
  row.expand();
  EXPECT_EQ(row.fields(), "150 | 0.5 |  | ");
  row.type(0, "20");
  // The 500 adds one message; the 204 with an empty body counts as success, clears it and
  // collapses the row.
  row.h.service.on_once(Method::Post, delta_path, 500, "");
  row.r.click_text("button", "Save");
  row.h.service.on_once(Method::Post, delta_path, 204, "");
  row.r.click_text("button", "Save");
  EXPECT_TRUE(row.errors().empty());
  EXPECT_FALSE(row.r.exists(".food-details"));
  // Only the successful save ran the callback.
  EXPECT_EQ(row.changes, 1);
}

// Delete needs no prior edit; on success it runs the callback and collapses the row.
TEST(RecipeFoodItem, DeleteGoesThroughAndTellsTheEditor) {
  Row row(ghee());
  row.h.service.on(Method::Post, delta_path, 200, "{}");
  row.expand();
  row.r.click_text("button", "Delete");
  EXPECT_EQ(row.sent().size(), 1u);
  EXPECT_EQ(row.changes, 1);
  EXPECT_FALSE(row.r.exists(".food-details"));
}

// Mended: values the service could not honour are refused in the row, and nothing is sent.
TEST(RecipeFoodItem, RefusesNegativeAmountsBadStepsAndCrossedLimits) {
  struct Case {
    const char* name;
    RecipeFoodJoin food;
    std::function<void(Row&)> act;
    std::vector<std::string> errors;
  };
  // Starts from ghee with one field changed, for cases that need a bad stored value.
  auto stored = [](auto change) {
    auto f = ghee();
    change(f);
    return f;
  };
  // A stored step of 0 is only checked when a constraint operation would be sent, which plus on
  // the unset min brings about; each failing check adds its own message, amount first.
  const Case cases[] = {
      {"negative amount",
       ghee(),
       [](Row& r) { r.type(0, "-1"); },
       {"Generic Error: Amount cannot be negative"}},
      {"a stored step of 0 when a limit changes",
       stored([](auto& f) { f.step_size = 0; }),
       [](Row& r) { r.plus(2); },
       {"Generic Error: Step size must be greater than 0"}},
      {"minimum above maximum",
       ghee(),
       [](Row& r) {
         r.type(2, "30");
         r.type(3, "20");
       },
       {"Generic Error: Minimum cannot be above maximum"}},
      {"both at once, each said",
       ghee(),
       [](Row& r) {
         r.type(0, "-5");
         r.type(2, "3");
         r.type(3, "2");
       },
       {"Generic Error: Amount cannot be negative",
        "Generic Error: Minimum cannot be above maximum"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Row row(c.food);
    row.expand();
    c.act(row);
    row.r.click_text("button", "Save");
    row.r.click_text("button", "Save");  // said once, not piled up
    EXPECT_EQ(row.errors(), c.errors);
    // Refusals happen before any request, and the row stays open.
    EXPECT_TRUE(row.h.service.requests().empty());
    EXPECT_TRUE(row.r.exists(".food-details"));
  }
  // Equal limits and a zero amount are fine.
  Row row(ghee());
  row.h.service.on(Method::Post, delta_path, 200, "{}");
  row.expand();
  row.type(0, "0");
  row.type(2, "20");
  row.type(3, "20");
  row.r.click_text("button", "Save");
  EXPECT_EQ(row.sent(),
            (std::vector<std::string>{delta({amount_op(0), limits_op(false, 0.5f, 20, 20)})}));
}

}  // namespace
}  // namespace app::testing
