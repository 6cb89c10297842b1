// The autobalance dialog: which body an answer gets, the change texts, and applying the
// proposal as one delta that counts only when the service saved it.

#include <gtest/gtest.h>

#include <memory>

#include "app/src/components/autobalance_modal.hpp"
#include "app/tests/fixture.hpp"
#include "records/codec.hpp"

namespace app::testing {
namespace {

using records::AutobalanceResponse;
using records::WeightChange;

// Row ids are 100 plus the food id and every row belongs to recipe 5, matching the dialog's
// recipe_id.
records::RecipeFoodJoin ingredient(std::int64_t food_id, std::string title) {
  records::RecipeFoodJoin row;
  row.id = 100 + food_id;
  row.recipe_id = 5;
  row.food_id = food_id;
  row.title = std::move(title);
  return row;
}

class Dialog : public ::testing::Test {
 protected:
  const std::string delta_path = "/api/recipe/5/delta";
  // Held behind a pointer so each mount can replace the whole application with a fresh one.
  std::unique_ptr<AppHarness> harness;
  std::vector<std::string> events;  // notifications, in the order they came

  AppHarness& h() { return *harness; }
  ui::testing::Renderer& r() { return harness->r; }

  // Each mount is a fresh application instance with its own fake service.
  void mount(AutobalanceResponse result, float target_ratio = 4) {
    harness = std::make_unique<AppHarness>();
    events.clear();
    AutobalanceModalProps p;
    p.result = std::move(result);
    p.recipe_id = 5;
    // Food 11 appears twice with different titles, so tests can see which row names a change.
    p.ingredients = {ingredient(11, "Butter"), ingredient(12, "Salmon"), ingredient(11, "Ghee")};
    p.target_diet.target_ratio = target_ratio;
    p.on_close = [this] { events.push_back("close"); };
    p.on_applied = [this] { events.push_back("applied"); };
    r().mount(ui::component(&AutobalanceModal, p));
  }
  // Texts of the dialog's children after the heading, with their tag and class.
  std::vector<std::string> body() {
    std::vector<std::string> out;
    auto children = r().find_all(".modal-overlay > .modal-content.autobalance-results > *");
    // Index 0 is the heading, which is checked separately.
    for (std::size_t i = 1; i < children.size(); ++i) {
      out.push_back(children[i].tag() + "." + children[i].attr("class").value_or("") + " " +
                    children[i].text());
    }
    return out;
  }
};

TEST_F(Dialog, BodyFollowsTheAnswer) {
  struct Case {
    const char* name;
    AutobalanceResponse result;
    std::vector<std::string> body;
  };
  // On failure no change is listed whatever arrives, the best ratio shows to two decimals (2.456
  // as 2.46) and iterations are omitted; a success with no change list shows only an error and no
  // buttons, while an empty list still offers Apply and Cancel.
  const std::vector<Case> cases = {
      {"failure without details",
       {.success = false},
       {"div.error-message Optimization failed", "button.btn btn-secondary Close"}},
      {"failure with a reason and the best ratio",
       {.success = false, .final_ratio = 2.456, .iterations = 40, .error = "every row is locked"},
       {"div.error-message Optimization failed: every row is locked",
        "p. Best ratio achieved: 2.46:1", "button.btn btn-secondary Close"}},
      {"failure that still lists changes",
       {.success = false, .changes = {{{111, 11, 1, 2}}}},
       {"div.error-message Optimization failed", "button.btn btn-secondary Close"}},
      {"success without a change list",
       {.success = true, .final_ratio = 4, .iterations = 3},
       {"div.error-message Optimization succeeded but no changes were returned"}},
      {"success with an empty change list",
       {.success = true, .changes = std::vector<WeightChange>{}},
       {"div.success-message ✓ Optimization successful!",
        "div.changes-list Proposed Changes:", "div.modal-buttons Apply ChangesCancel"}},
      {"proposal with ratio and iterations",
       {.success = true,
        .changes = {{{111, 11, 100, 112.5f}, {112, 12, 150, 140}, {199, 99, 5, 7.25f}}},
        .final_ratio = 3.999,
        .iterations = 12},
       {"div.success-message ✓ Optimization successful!", "p. New ratio: 4.00:1 (Target: 4.00:1)",
        "p.iterations-info Completed in 12 iterations",
        "div.changes-list Proposed Changes:Butter: 100.0g → 112.5gSalmon: 150.0g → 140.0g"
        "Food 99: 5.0g → 7.2g",
        "div.modal-buttons Apply ChangesCancel"}},
  };
  // In the last case 3.999 shows as 4.00, food 11 takes the first row's title Butter, food 99 has
  // no row and is named by its id, and 7.25 shows as 7.2 at one decimal.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mount(c.result);
    EXPECT_EQ(r().text(".modal-content > h3"), "Autobalance Results");
    EXPECT_EQ(body(), c.body);
  }
}

TEST_F(Dialog, ChangeTextsNameTheFirstIngredientWithTheFood) {
  const std::vector<records::RecipeFoodJoin> rows = {ingredient(11, "Butter"),
                                                     ingredient(11, "Ghee")};
  // The first row whose food matches names the change, so food 11 is Butter, not Ghee.
  EXPECT_EQ(change_text({111, 11, 100, 112.5f}, rows), "Butter: 100.0g → 112.5g");
  // 0.04 rounds to 0.0 at one decimal.
  EXPECT_EQ(change_text({111, 42, 0, 0.04f}, rows), "Food 42: 0.0g → 0.0g");
  // With no rows every change is named by its food id; the float nearest 9.95 lies just below it
  // and the one nearest 10.05 just above, hence 9.9 and 10.1.
  EXPECT_EQ(change_text({111, 42, 9.95f, 10.05f}, {}), "Food 42: 9.9g → 10.1g");
}

TEST_F(Dialog, ClosesFromOutsideItsButtonsAndEscapeOnly) {
  mount({.success = true, .changes = {{{111, 11, 100, 112.5f}}}});
  // Clicks inside the content, on its heading or on a change do not close the dialog.
  r().click(".modal-content");
  r().click(".modal-content h3");
  r().click(".change-item");
  EXPECT_TRUE(events.empty());
  // The overlay itself and Cancel each close it once.
  r().click(".modal-overlay");
  r().click_text(".modal-buttons button", "Cancel");
  EXPECT_EQ(events, (std::vector<std::string>{"close", "close"}));
  // Escape from anywhere inside; other keys do nothing.
  r().key_down(".change-item", "a");
  r().key_down(".modal-content", "Escape");
  EXPECT_EQ(events, (std::vector<std::string>{"close", "close", "close"}));
  // The box is the dialog, named by its heading, and takes the focus when it opens.
  EXPECT_EQ(r().attr(".modal-content", "role"), "dialog");
  // The autofocus attribute is present with an empty value.
  EXPECT_EQ(r().attr(".modal-content", "autofocus"), "");
  EXPECT_EQ(r().text("#" + r().attr(".modal-content", "aria-labelledby").value_or("none")),
            "Autobalance Results");

  // The failure body has only a Close button, which closes too.
  mount({.success = false});
  r().click_text("button", "Close");
  EXPECT_EQ(events, (std::vector<std::string>{"close"}));
}

// With on_close and on_applied unset, applying, cancelling and clicking the overlay still work,
// and the delta is still sent once.
TEST(AutobalanceModal, UnsetNotificationsAreSkipped) {
  AppHarness h;
  AutobalanceModalProps p;
  p.recipe_id = 5;
  p.result = {.success = true, .changes = std::vector<WeightChange>{}};
  h.r.mount(ui::component(&AutobalanceModal, p));
  h.service.on(Method::Post, "/api/recipe/5/delta", 200, "[]");
  h.r.click_text("button", "Apply Changes");
  h.r.click_text("button", "Cancel");
  h.r.click(".modal-overlay");
  EXPECT_EQ(h.service.requests_to(Method::Post, "/api/recipe/5/delta").size(), 1u);
}

TEST_F(Dialog, ApplySendsOneDeltaThenReportsAppliedAndCloses) {
  // Food 99 has no ingredient row, yet its change is sent too.
  mount({.success = true, .changes = {{{111, 11, 100, 112.5f}, {199, 99, 5, 7.25f}}}});
  h().service.on(Method::Post, delta_path, 201, "", held);
  r().click_text("button", "Apply Changes");
  // Nothing is reported while the save is held.
  EXPECT_TRUE(events.empty());
  auto sent = h().service.requests_to(Method::Post, delta_path);
  ASSERT_EQ(sent.size(), 1u);
  // One UpdateFoodAmt per change, carrying the food id and the new amount, with the other
  // operation fields null.
  EXPECT_EQ(sent[0].body,
            R"({"recipe_id":5,"operations":[)"
            R"({"operation_type":"UpdateFoodAmt","food_id":11,"amount":112.5,"locked":null,)"
            R"("step_size":null,"min_grams":null,"max_grams":null},)"
            R"({"operation_type":"UpdateFoodAmt","food_id":99,"amount":7.25,"locked":null,)"
            R"("step_size":null,"min_grams":null,"max_grams":null}]})");
  h().release();
  // applied comes before close, and a 201 with an empty body counts as saved.
  EXPECT_EQ(events, (std::vector<std::string>{"applied", "close"}));
}

TEST_F(Dialog, EmptyProposalAppliesAnEmptyDelta) {
  mount({.success = true, .changes = std::vector<WeightChange>{}});
  h().service.on(Method::Post, delta_path, 200, "{}");
  r().click_text("button", "Apply Changes");
  auto sent = h().service.requests_to(Method::Post, delta_path);
  ASSERT_EQ(sent.size(), 1u);
  // Even with no changes the delta is posted, with an empty operations list.
  EXPECT_EQ(sent[0].body, R"({"recipe_id":5,"operations":[]})");
  EXPECT_EQ(events, (std::vector<std::string>{"applied", "close"}));
}

TEST_F(Dialog, UnsavedChangesKeepTheDialogOpen) {
  struct Case {
    const char* name;
    std::function<void(net::FakeService&)> script;
    const char* shown;
  };
  // A 300 counts as not saved like 404 and 500; the message quotes status and reason phrase, or
  // the transport text after a "Network error" prefix.
  const Case cases[] = {
      {"refused", [&](auto& s) { s.on_once(Method::Post, delta_path, 500, R"({"error":"x"})"); },
       "Changes were not saved: 500 Internal Server Error"},
      {"not found", [&](auto& s) { s.on_once(Method::Post, delta_path, 404, ""); },
       "Changes were not saved: 404 Not Found"},
      {"redirect", [&](auto& s) { s.on_once(Method::Post, delta_path, 300, ""); },
       "Changes were not saved: 300 Multiple Choices"},
      {"no answer", [&](auto& s) { s.fail_once(Method::Post, delta_path, "Connection refused"); },
       "Changes were not saved: Network error: Connection refused"},
  };
  mount({.success = true, .changes = {{{111, 11, 100, 112.5f}}}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.script(h().service);
    r().click_text("button", "Apply Changes");
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(r().text(".autobalance-results .error-message"), c.shown);
    // The proposal stays listed so it can be applied again.
    EXPECT_EQ(r().text(".change-item"), "Butter: 100.0g → 112.5g");
    // Apply and Cancel both remain.
    EXPECT_EQ(r().count("button"), 2u);
  }
  // A retry that is saved clears the message and ends the dialog as usual.
  h().service.on(Method::Post, delta_path, 200, "{}", held);
  r().click_text("button", "Apply Changes");
  // The message is removed when the retry starts, before its answer.
  EXPECT_FALSE(r().exists(".autobalance-results .error-message"));
  h().release();
  EXPECT_EQ(events, (std::vector<std::string>{"applied", "close"}));
  // Four failed attempts plus the saved one.
  EXPECT_EQ(h().service.requests_to(Method::Post, delta_path).size(), 5u);
}

}  // namespace
}  // namespace app::testing
