// The diet change dialog: the choice step, the autobalance previews (each recipe balanced against
// its own share of the new diet), the review, and the one-by-one Apply that reports what could
// not be saved.

#include <gtest/gtest.h>

#include "app/src/components/diet_change_modal.hpp"
#include "app/tests/plan_fixture.hpp"

namespace app::testing {
namespace {

using records::Recipe;
using records::RecipeType;

// Mounts DietChangeModal to move recipes to diet 4 for client 1 and drives it through the choice
// step, the review and Apply. The checks read the requests the fake service recorded and the
// callback counts in closed and completed. The constructor serves the new diet joined with its
// division; serve_preview serves a recipe's two foods and its autobalance answer, which can be
// held until h.release(). Each recipe offers three radios in order: association only, autobalance,
// skip. Continue runs previews only for autobalance choices, and Apply sends a diet PUT and any
// delta POST per recipe, in list order.
const std::string refused = "Could not resolve host: service.invalid";

records::RecipeFoodJoin food_row(std::int64_t id, std::int64_t recipe_id, std::int64_t food_id,
                                 std::string title, float amount) {
  // Only the ids, title and amount vary. Step size, fat, protein and the update time are the same
  // for every row.
  records::RecipeFoodJoin row;
  row.id = id;
  row.recipe_id = recipe_id;
  row.food_id = food_id;
  row.amount = amount;
  row.step_size = 1;
  row.title = std::move(title);
  row.fat = 0.81f;
  row.protein = 0.01f;
  row.last_updated = at("2025-01-01T00:00:00Z");
  return row;
}

// Butter from 100 g to 87.26 g, and a food the recipe does not hold.
const std::string butter_proposal =
    R"({"success":true,"changes":[{"recipe_food_id":100,"food_id":200,"old_grams":100,)"
    R"("new_grams":87.26},{"recipe_food_id":101,"food_id":999,"old_grams":10,"new_grams":12}],)"
    R"("final_ratio":3.0,"iterations":12})";

class DietChange : public ::testing::Test {
 protected:
  AppHarness h;
  ui::testing::Renderer& r = h.r;
  // closed counts calls of the first callback passed to the modal and completed counts calls of
  // the second.
  int closed = 0;
  int completed = 0;
  records::Diet new_diet = diet_of(4, 10, true);
  // Pasta (30) and Soup (32) are meals and Cookie (31) is a snack; the previews depend on that
  // type.
  const Recipe pasta = recipe_of(30, "Pasta", RecipeType::meal, 3);
  const Recipe cookie = recipe_of(31, "Cookie", RecipeType::snack, 3);
  const Recipe soup = recipe_of(32, "Soup", RecipeType::meal);

  // Registered with on rather than on_once, so each preview that fetches the diet gets the same
  // answer.
  DietChange() {
    // The new diet with its division: meals 30 / 40 / 30, snacks 10 + 10.
    h.service.on(Method::Get, "/api/client/1/diet/4", 200,
                 records::write(join_of(new_diet, division_of(10, true).divisions)));
  }

  // The props are, in order: the recipes, the new diet, client 1 (the client in
  // /api/client/1/diet/4), then the close and complete callbacks.
  void mount(std::vector<Recipe> recipes) {
    r.mount(ui::component(&DietChangeModal,
                          DietChangeModalProps{std::move(recipes), new_diet, 1,
                                               [this] { ++closed; }, [this] { ++completed; }}));
  }
  // Clicks radio `option` of the recipe at `index`, where 0 is association only, 1 autobalance and
  // 2 skip, the label order ChoiceStep checks.
  void choose(std::size_t index, std::size_t option) {
    r.find_all(".recipe-choice-item").at(index).find_all("input[type=radio]").at(option).click();
  }
  // Both answers are registered with on, so a repeated preview gets them again. Only the
  // autobalance POST takes the delay, so the food GET is answered at once.
  void serve_preview(std::int64_t recipe_id, const std::string& answer,
                     std::chrono::milliseconds delay = {}) {
    auto path = "/api/recipe/" + std::to_string(recipe_id);
    std::vector<records::RecipeFoodJoin> foods{food_row(100, recipe_id, 200, "Butter", 100),
                                               food_row(101, recipe_id, 201, "Egg", 10)};
    h.service.on(Method::Get, path + "/food", 200, records::write(foods));
    h.service.on(Method::Post, path + "/autobalance", 200, answer, delay);
  }
  // "PUT /api/recipe/30/diet_id/4", ... in the order sent.
  std::vector<std::string> sent() {
    std::vector<std::string> out;
    for (const auto& q : h.service.requests()) {
      out.push_back(std::string(net::method_name(q.method)) + " " + q.path);
    }
    return out;
  }
  std::vector<std::string> texts(const std::string& selector) {
    std::vector<std::string> out;
    for (auto& e : r.find_all(selector)) out.push_back(e.text());
    return out;
  }
};

TEST_F(DietChange, ChoiceStep) {
  mount({pasta, cookie});
  EXPECT_NE(r.head_html().find("/assets/styling/diet_change_modal.css"), std::string::npos);
  EXPECT_EQ(r.text(".modal-overlay > .modal-content.diet-change-modal > h3"),
            "Update Recipes for New Diet");
  EXPECT_EQ(r.text(".diet-change-modal > p"),
            "You have 2 recipe(s) from your previous diet. Choose how to update each recipe for "
            "the new diet:");
  EXPECT_EQ(texts(".recipe-choices > .recipe-choice-item > h4"),
            (std::vector<std::string>{"Pasta", "Cookie"}));
  EXPECT_EQ(texts(".recipe-choice-item .choice-options > label"),
            (std::vector<std::string>{
                " Update diet association only", " Update diet + autobalance for new ratio",
                " Skip (keep with old diet)", " Update diet association only",
                " Update diet + autobalance for new ratio", " Skip (keep with old diet)"}));
  auto radios = r.find_all("input[type=radio]");
  ASSERT_EQ(radios.size(), 6u);
  // The radios are grouped by recipe index in their name, and the first of each group starts
  // checked: i=0 and i=3 are checked, while i=4 is in recipe-1 and unchecked.
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(radios[i].attr("name"), i < 3 ? "recipe-0" : "recipe-1");
    EXPECT_EQ(radios[i].checked(), i % 3 == 0);
  }
  // The two choices are independent.
  choose(1, 2);
  radios = r.find_all("input[type=radio]");
  EXPECT_TRUE(radios[0].checked());
  EXPECT_FALSE(radios[3].checked());
  EXPECT_TRUE(radios[5].checked());
  EXPECT_EQ(texts(".modal-buttons button"), (std::vector<std::string>{"Continue", "Cancel"}));
  // Nothing is requested while only the choice step is shown.
  EXPECT_TRUE(sent().empty());
  r.click_text(".modal-buttons button", "Cancel");
  EXPECT_EQ(closed, 1);
}

TEST_F(DietChange, WithoutAutobalanceApplyMovesTheRecipesNotSkipped) {
  mount({pasta, cookie, soup});
  // Cookie is skipped while Pasta and Soup keep association only, so Continue needs no preview and
  // sends nothing.
  choose(1, 2);
  r.click_text(".modal-buttons button", "Continue");
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(r.text(".diet-change-modal > h3"), "Review Changes");
  EXPECT_EQ(texts(".results-review > .recipe-result-item > h4"),
            (std::vector<std::string>{"Pasta", "Cookie", "Soup"}));
  EXPECT_EQ(texts(".recipe-result-item > p.action-summary"),
            (std::vector<std::string>{"Will update diet association only",
                                      "Will be skipped - keeping old diet association",
                                      "Will update diet association only"}));
  // r.attr reads the first match, which is Pasta's summary.
  EXPECT_EQ(r.attr(".recipe-result-item p", "class"), "action-summary update-only");
  EXPECT_EQ(texts(".modal-buttons button"),
            (std::vector<std::string>{"Apply All Changes", "Back", "Cancel"}));
  h.service.on(Method::Put, "/api/recipe/30/diet_id/4", 200, "{}");
  h.service.on(Method::Put, "/api/recipe/32/diet_id/4", 200, "{}");
  r.click_text(".modal-buttons button", "Apply All Changes");
  // Only the two recipes not skipped are moved, in list order, and no delta is sent because none
  // chose autobalance.
  EXPECT_EQ(sent(), (std::vector<std::string>{"PUT /api/recipe/30/diet_id/4",
                                              "PUT /api/recipe/32/diet_id/4"}));
  // Success calls the complete callback and not the close one.
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(closed, 0);
}

TEST_F(DietChange, EverythingSkippedSendsNothing) {
  mount({pasta, cookie});
  choose(0, 2);
  choose(1, 2);
  r.click_text(".modal-buttons button", "Continue");
  r.click_text(".modal-buttons button", "Apply All Changes");
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(completed, 1);
  // With nothing to send, Apply still completes and the button returns to its idle label.
  EXPECT_EQ(r.text(".modal-buttons button.btn-primary"), "Apply All Changes");
}

// A snack is balanced against the snacks' share of the day (20 %), a meal against the meals'
// share, never against the whole day.
TEST_F(DietChange, PreviewBalancesEachRecipeAgainstItsShare) {
  mount({pasta, cookie});
  choose(0, 1);
  choose(1, 1);
  // Both proposals are held so the pending text can be read before either arrives.
  serve_preview(30, butter_proposal, held);
  serve_preview(31, R"({"success":true,"changes":[]})", held);
  r.click_text(".modal-buttons button", "Continue");
  // The two previews run side by side: each fetches the foods, the new diet with its division,
  // then asks for the proposal.
  EXPECT_EQ(sent(), (std::vector<std::string>{
                        "GET /api/recipe/30/food", "GET /api/recipe/31/food",
                        "GET /api/client/1/diet/4", "GET /api/client/1/diet/4",
                        "POST /api/recipe/30/autobalance", "POST /api/recipe/31/autobalance"}));
  EXPECT_EQ(texts(".recipe-result-item > p.action-summary"),
            (std::vector<std::string>{"Will update diet + apply autobalance",
                                      "Will update diet + apply autobalance"}));
  EXPECT_EQ(texts(".autobalance-preview.pending"),
            (std::vector<std::string>{"Autobalance results pending...",
                                      "Autobalance results pending..."}));

  struct Expected {
    std::int64_t recipe_id;
    float share;
  };
  // Pasta, a meal, expects share 1.0 and Cookie, a snack, expects 0.2. For Cookie that gives kcal
  // 1800 × 0.2 = 360, fat 150 × 0.2 = 30 and protein 50 × 0.2 = 10, while the ratio stays 3.0.
  for (auto [recipe_id, share] : {Expected{30, 1.0f}, Expected{31, 0.2f}}) {
    SCOPED_TRACE(recipe_id);
    auto path = "/api/recipe/" + std::to_string(recipe_id) + "/autobalance";
    auto body = h.service.requests_to(Method::Post, path).at(0).body;
    // value_or("") turns a missing body into a failed decode, which the ASSERT below reports.
    auto request = records::read<records::AutobalanceRequest>(body.value_or(""));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->diet.id, 4);
    EXPECT_EQ(request->diet.target_ratio, 3.0f);  // the ratio is not scaled
    EXPECT_EQ(request->diet.fat, 150.0f * share);
    EXPECT_EQ(request->diet.kcal, 1800.0f * share);
    EXPECT_EQ(request->diet.protein, 50.0f * share);
    ASSERT_EQ(request->recipe_foods.size(), 2u);
    EXPECT_EQ(request->recipe_foods[0].title, "Butter");
  }

  h.release();
  // 87.26 is shown with one decimal as 87.3, and food 999 is not among the recipe's foods, so it
  // is labelled Unknown Food. Cookie's empty proposal still reports success.
  EXPECT_EQ(texts(".autobalance-preview.success"),
            (std::vector<std::string>{
                "✓ Autobalance successful:Butter: 100.0g → 87.3gUnknown Food: 10.0g → 12.0g",
                "✓ Autobalance successful:"}));
  EXPECT_EQ(texts(".autobalance-preview.success li"),
            (std::vector<std::string>{"Butter: 100.0g → 87.3g", "Unknown Food: 10.0g → 12.0g"}));

  h.service.clear_requests();
  h.service.on(Method::Put, "/api/recipe/30/diet_id/4", 200, "{}");
  h.service.on(Method::Put, "/api/recipe/31/diet_id/4", 200, "{}");
  h.service.on(Method::Post, "/api/recipe/30/delta", 200, "[]");
  h.service.on(Method::Post, "/api/recipe/31/delta", 200, "[]");
  r.click_text(".modal-buttons button", "Apply All Changes");
  EXPECT_EQ(sent(), (std::vector<std::string>{
                        "PUT /api/recipe/30/diet_id/4", "POST /api/recipe/30/delta",
                        "PUT /api/recipe/31/diet_id/4", "POST /api/recipe/31/delta"}));
  // Pasta's delta is the second request. Each change becomes an UpdateFoodAmt with the proposal's
  // food_id and new_grams and the other fields null, so the unknown food 999 is sent too and 12 is
  // written as 12.0.
  EXPECT_EQ(h.service.requests()[1].body,
            R"({"recipe_id":30,"operations":[{"operation_type":"UpdateFoodAmt","food_id":200,)"
            R"("amount":87.26,"locked":null,"step_size":null,"min_grams":null,"max_grams":null},)"
            R"({"operation_type":"UpdateFoodAmt","food_id":999,"amount":12.0,"locked":null,)"
            R"("step_size":null,"min_grams":null,"max_grams":null}]})");
  // An empty proposal still sends its empty batch.
  EXPECT_EQ(h.service.requests()[3].body, R"({"recipe_id":31,"operations":[]})");
  EXPECT_EQ(completed, 1);
}

TEST_F(DietChange, UnsuccessfulMissingAndPendingProposalsOnlyMoveTheRecipe) {
  mount({pasta, cookie, soup});
  for (std::size_t i = 0; i < 3; ++i) choose(i, 1);
  serve_preview(30, R"({"success":false,"error":"no calories in this share"})");
  serve_preview(31, R"({"success":false})");
  serve_preview(32, butter_proposal, held);
  r.click_text(".modal-buttons button", "Continue");
  // A failure shows the service's error text, or Unknown error when none is given, followed by the
  // fallback note. Soup's held proposal still shows as pending.
  EXPECT_EQ(texts(".autobalance-preview"),
            (std::vector<std::string>{"⚠ Autobalance failed: no calories in this share"
                                      "Will only update diet association.",
                                      "⚠ Autobalance failed: Unknown error"
                                      "Will only update diet association.",
                                      "Autobalance results pending..."}));
  // Only the first preview's class is read; it carries the error modifier.
  EXPECT_EQ(r.attr(".autobalance-preview", "class"), "autobalance-preview error");
  EXPECT_EQ(texts(".autobalance-preview.error > p"),
            (std::vector<std::string>{"Will only update diet association.",
                                      "Will only update diet association."}));
  // Soup's proposal is still on its way: it is only moved, and the late answer is not applied.
  h.service.clear_requests();
  for (auto id : {30, 31, 32}) {
    h.service.on(Method::Put, "/api/recipe/" + std::to_string(id) + "/diet_id/4", 200, "{}");
  }
  r.click_text(".modal-buttons button", "Apply All Changes");
  // Released only after Apply, so Soup's proposal arrives late; the sent list shows that no delta
  // follows it.
  h.release();
  EXPECT_EQ(sent(), (std::vector<std::string>{"PUT /api/recipe/30/diet_id/4",
                                              "PUT /api/recipe/31/diet_id/4",
                                              "PUT /api/recipe/32/diet_id/4"}));
  EXPECT_EQ(completed, 1);
}

TEST_F(DietChange, BackKeepsProposalsAndChoices) {
  mount({pasta});
  choose(0, 1);
  serve_preview(30, butter_proposal, held);
  r.click_text(".modal-buttons button", "Continue");
  r.click_text(".modal-buttons button", "Back");
  // Going back while the proposal is held shows a processing indicator on that recipe, and the
  // autobalance radio stays checked.
  EXPECT_EQ(r.text(".recipe-choice-item .processing-indicator"), "Processing autobalance...");
  EXPECT_TRUE(r.find_all("input[type=radio]")[1].checked());
  h.release();
  EXPECT_FALSE(r.exists(".processing-indicator"));

  // Moved back to association only: no delta, and no new request.
  choose(0, 0);
  h.service.clear_requests();
  r.click_text(".modal-buttons button", "Continue");
  EXPECT_EQ(r.text(".recipe-result-item > p.action-summary"), "Will update diet association only");
  EXPECT_TRUE(sent().empty());
  // And to autobalance again: the stored proposal, still no request.
  r.click_text(".modal-buttons button", "Back");
  choose(0, 1);
  r.click_text(".modal-buttons button", "Continue");
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(texts(".autobalance-preview.success li").at(0), "Butter: 100.0g → 87.3g");
  r.click_text(".modal-buttons button", "Back");
  choose(0, 0);
  r.click_text(".modal-buttons button", "Continue");
  h.service.on(Method::Put, "/api/recipe/30/diet_id/4", 200, "{}");
  r.click_text(".modal-buttons button", "Apply All Changes");
  // The final Apply under association only sends the PUT alone, even though a proposal is stored.
  EXPECT_EQ(sent(), std::vector<std::string>{"PUT /api/recipe/30/diet_id/4"});
}

TEST_F(DietChange, AFailedPreviewIsAskedAgainOnTheNextContinue) {
  mount({pasta});
  choose(0, 1);
  serve_preview(30, butter_proposal);
  // fail_once affects only the first food GET. The preview stops there, before the diet fetch and
  // the POST, and stays pending.
  h.service.fail_once(Method::Get, "/api/recipe/30/food", refused);
  r.click_text(".modal-buttons button", "Continue");
  EXPECT_EQ(r.text(".autobalance-preview"), "Autobalance results pending...");
  EXPECT_EQ(sent(), std::vector<std::string>{"GET /api/recipe/30/food"});
  r.click_text(".modal-buttons button", "Back");
  // No proposal was stored, so the next Continue runs the preview again; this time every answer is
  // served and the proposal shows.
  r.click_text(".modal-buttons button", "Continue");
  EXPECT_EQ(texts(".autobalance-preview.success li").at(0), "Butter: 100.0g → 87.3g");
}

TEST_F(DietChange, OverlayEscapeAndApplying) {
  mount({pasta});
  r.click(".diet-change-modal");  // inside: stays open
  EXPECT_EQ(closed, 0);
  r.click(".modal-overlay");
  EXPECT_EQ(closed, 1);
  // Escape pressed on an element inside the modal also closes it.
  r.key_down("input[name=recipe-0]", "Escape");
  EXPECT_EQ(closed, 2);
  r.click_text(".modal-buttons button", "Continue");
  h.service.on(Method::Put, "/api/recipe/30/diet_id/4", 200, "{}", held);
  r.click_text(".modal-buttons button", "Apply All Changes");
  // While applying, every button is disabled, and neither an overlay click nor Escape closes, so
  // closed stays 2.
  EXPECT_EQ(r.text(".modal-buttons button.btn-primary"), "Applying Changes...");
  for (auto& button : r.find_all(".modal-buttons button")) {
    EXPECT_NE(button.html().find("disabled"), std::string::npos) << button.text();
  }
  r.click(".modal-overlay");
  r.key_down(".diet-change-modal", "Escape");
  EXPECT_EQ(closed, 2);
  h.release();
  // Releasing the held PUT completes Apply: completed rises once and closed does not change.
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(closed, 2);
}

// What could not be saved is reported by recipe; what worked stays done, and applying again
// sends only what is missing.
TEST_F(DietChange, ApplyReportsTheRecipesItCouldNotSave) {
  mount({pasta, cookie, soup});
  // Only Cookie autobalances. Its proposal is not held, so it is ready before the review.
  choose(1, 1);
  serve_preview(31, butter_proposal);
  r.click_text(".modal-buttons button", "Continue");
  h.service.clear_requests();
  // Pasta's 404 is one-shot, so the retry gets the 200 registered later for the same path.
  h.service.on_once(Method::Put, "/api/recipe/30/diet_id/4", 404, R"({"error":"no such diet"})");
  h.service.on(Method::Put, "/api/recipe/31/diet_id/4", 200, "{}");
  h.service.fail_once(Method::Post, "/api/recipe/31/delta", refused);
  h.service.on(Method::Put, "/api/recipe/32/diet_id/4", 200, "{}");
  r.click_text(".modal-buttons button", "Apply All Changes");
  // A failed diet PUT does not stop Apply: the later recipes are still sent, and Cookie's delta
  // follows its successful PUT.
  EXPECT_EQ(sent(), (std::vector<std::string>{
                        "PUT /api/recipe/30/diet_id/4", "PUT /api/recipe/31/diet_id/4",
                        "POST /api/recipe/31/delta", "PUT /api/recipe/32/diet_id/4"}));
  // Because of the failures the complete callback is not called, and the primary button offers
  // Apply again.
  EXPECT_EQ(completed, 0);
  EXPECT_EQ(r.text(".apply-errors > p"),
            "Some changes could not be saved. Apply again to retry them:");
  // Pasta's entry uses the status text, not the body's error field; Cookie's uses the network
  // failure reason.
  EXPECT_EQ(texts(".apply-errors li"),
            (std::vector<std::string>{
                "Pasta: not moved to the new diet (404 Not Found)",
                "Cookie: moved, but the balanced amounts were not saved (" + refused + ")"}));
  EXPECT_EQ(r.text(".modal-buttons button.btn-primary"), "Apply All Changes");

  h.service.clear_requests();
  h.service.on(Method::Put, "/api/recipe/30/diet_id/4", 200, "{}");
  h.service.on(Method::Post, "/api/recipe/31/delta", 200, "[]");
  r.click_text(".modal-buttons button", "Apply All Changes");
  // The retry sends only Pasta's PUT and Cookie's delta; Cookie's PUT and Soup's move already
  // succeeded and are not sent again.
  EXPECT_EQ(sent(), (std::vector<std::string>{"PUT /api/recipe/30/diet_id/4",
                                              "POST /api/recipe/31/delta"}));
  EXPECT_FALSE(r.exists(".apply-errors"));
  EXPECT_EQ(completed, 1);
}

}  // namespace
}  // namespace app::testing
