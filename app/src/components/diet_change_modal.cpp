/*
 * Keeps one RecipeChoice per recipe in a signal that the dialog and its tasks share; tasks and
 * handlers find a choice by its index. In the choice step, the radios set each action, and
 * Continue spawns `preview` for every autobalance choice still lacking a proposal before switching
 * to review. In review, Apply spawns `apply` over a snapshot of the choices. `apply` writes each
 * association and then the balanced amounts, setting `moved` and `done` as writes land so that a
 * retry sends only what is missing. The `applying` signal blocks a second run and any closing
 * while a run works.
 */
#include "app/src/components/diet_change_modal.hpp"

#include <optional>
#include <string>
#include <utility>

#include "app/src/components/dialog_parts.hpp"
#include "app/src/components/number_field.hpp"
#include "app/src/main/assets.hpp"
#include "app/src/main/hc.hpp"
#include "records/records.hpp"

namespace app {
namespace {

enum class RecipeAction { UpdateOnly, UpdateWithAutobalance, Skip };

struct ActionOption {
  RecipeAction action;
  const char* label;
};
// The order here is the order of the radios in each recipe's group.
constexpr ActionOption action_options[] = {
    {RecipeAction::UpdateOnly, " Update diet association only"},
    {RecipeAction::UpdateWithAutobalance, " Update diet + autobalance for new ratio"},
    {RecipeAction::Skip, " Skip (keep with old diet)"},
};

struct RecipeChoice {
  records::Recipe recipe;
  // Set only when `preview` gets a parsed answer. While it is absent, the review shows the
  // proposal as pending.
  std::optional<records::AutobalanceResponse> autobalance_result;
  // Kept only so the proposal can name its foods; without it, `food_title` gives Unknown Food.
  std::vector<records::RecipeFoodJoin> recipe_foods;
  // True while a preview is in flight; Continue skips such a choice, so it never fetches twice.
  bool processing = false;
  RecipeAction action = RecipeAction::UpdateOnly;
  // What an Apply has saved already, so that applying again after a partial failure sends only
  // what is still missing.
  bool moved = false;
  // Set only when every write this recipe needed succeeded. `apply` skips a done recipe, and
  // picking another action clears the flag.
  bool done = false;
  friend bool operator==(const RecipeChoice&, const RecipeChoice&) = default;
};

using Choices = ui::Signal<std::vector<RecipeChoice>>;
enum class Step { choice, review };

std::string recipe_path(std::int64_t recipe_id) {
  return "/api/recipe/" + std::to_string(recipe_id);
}

template <class F>
void change_choice(Choices choices, std::size_t index, F change) {
  // An index past the end is ignored, so a task holding a stale index changes nothing.
  choices.update([&](std::vector<RecipeChoice>& all) {
    if (index < all.size()) change(all[index]);
  });
}

// A proposal that Apply writes: a successful one that carries a change list (an empty list
// still sends its empty delta).
bool applies_amounts(const RecipeChoice& choice) {
  return choice.action == RecipeAction::UpdateWithAutobalance && choice.autobalance_result &&
         choice.autobalance_result->success && choice.autobalance_result->changes;
}

// Asks the service to balance one recipe against its own share of the new diet: the day's
// targets scaled by the meal (or snack) percentages of the diet's division, as the recipe's
// macro panel grades it. Balancing a single meal against the whole day would inflate it.
ui::Task<void> preview(Choices choices, std::size_t index, records::Recipe recipe,
                       records::Diet new_diet, std::int64_t client_id) {
  // Marked before the first await, so the indicator shows at once and another Continue won't spawn
  // a second preview.
  change_choice(choices, index, [](RecipeChoice& c) { c.processing = true; });
  // Every early exit clears the flag and leaves no result, so after Back, Continue tries this
  // recipe again.
  auto stop = [&] { change_choice(choices, index, [](RecipeChoice& c) { c.processing = false; }); };

  auto foods_path = recipe_path(recipe.id) + "/food";
  auto foods = co_await load<std::vector<records::RecipeFoodJoin>>(foods_path);
  if (!foods) co_return stop();
  // The foods are stored before the diet is fetched so that the proposal can name them. The local
  // list is then moved into the request.
  change_choice(choices, index, [&](RecipeChoice& c) { c.recipe_foods = *foods; });

  auto diet_path =
      "/api/client/" + std::to_string(client_id) + "/diet/" + std::to_string(new_diet.id);
  auto diet = co_await load<records::DietDivisionJoin>(diet_path);
  if (!diet) co_return stop();

  records::AutobalanceRequest request{diet->into_diet(recipe.recipe_type), std::move(*foods)};
  auto balance_path = recipe_path(recipe.id) + "/autobalance";
  auto body = records::write(request);
  auto outcome = co_await post(balance_path, std::move(body));
  if (!outcome) co_return stop();
  auto response = records::read<records::AutobalanceResponse>(outcome->body);
  if (!response) co_return stop();
  change_choice(choices, index, [&](RecipeChoice& c) {
    c.autobalance_result = std::move(*response);
    c.processing = false;
  });
}

// Why a write did not land, or none when it did.
std::optional<std::string> failure_of(const net::Outcome& outcome) {
  // A transport failure gives its description and a bad status gives the status text. Either way
  // the choice stays unmarked, ready for a retry.
  if (!outcome) return outcome.error().description;
  if (!outcome->ok()) return net::status_text(outcome->status);
  return std::nullopt;
}

// Works through the choices one recipe at a time. A recipe whose association or amounts could
// not be saved is reported by title with the reason; the others stay done.
ui::Task<void> apply(Choices choices, std::vector<RecipeChoice> snapshot, records::Diet new_diet,
                     ui::Signal<bool> applying, ui::Signal<std::vector<std::string>> failures,
                     ui::Callback<void()> on_complete) {
  // Collected locally and published once at the end, so the report appears whole.
  std::vector<std::string> failed;
  // The loop reads the snapshot, while progress is written into the live signal by index.
  for (std::size_t i = 0; i < snapshot.size(); ++i) {
    const auto& choice = snapshot[i];
    if (choice.action == RecipeAction::Skip || choice.done) continue;
    const auto& title = choice.recipe.title;
    // On a retry after only the amounts failed, `moved` is already set, so only the delta is sent
    // again.
    if (!choice.moved) {
      auto path = recipe_path(choice.recipe.id) + "/diet_id/" + std::to_string(new_diet.id);
      auto outcome = co_await put(path);
      if (auto reason = failure_of(outcome)) {
        // Amounts balanced for a diet the recipe is not tied to would fit neither diet.
        failed.push_back(title + ": not moved to the new diet (" + *reason + ")");
        continue;
      }
      // Recorded at once, so a delta failure below won't repeat this PUT on the next Apply.
      change_choice(choices, i, [](RecipeChoice& c) { c.moved = true; });
    }
    // UpdateOnly, a failed proposal and a success without changes all stop after the association.
    if (applies_amounts(choice)) {
      // Each proposed change becomes one UpdateFoodAmt in the proposal's order. For example, food
      // 7 going from 120 to 95.5 grams yields food_id 7 with amount 95.5.
      records::DeltaForCreate delta{choice.recipe.id, {}};
      for (const auto& change : *choice.autobalance_result->changes) {
        records::DeltaOperation operation;
        operation.operation_type = records::OperationType::UpdateFoodAmt;
        operation.food_id = change.food_id;
        operation.amount = change.new_grams;
        delta.operations.push_back(operation);
      }
      auto path = recipe_path(choice.recipe.id) + "/delta";
      auto body = records::write(delta);
      auto outcome = co_await post(path, std::move(body));
      if (auto reason = failure_of(outcome)) {
        failed.push_back(title + ": moved, but the balanced amounts were not saved (" + *reason +
                         ")");
        continue;
      }
    }
    change_choice(choices, i, [](RecipeChoice& c) { c.done = true; });
  }
  // Cleared before the report and `on_complete`, so the buttons come back even when the dialog
  // stays open.
  applying.set(false);
  bool all_saved = failed.empty();
  failures.set(std::move(failed));
  // A run with any failure keeps the dialog open on its report instead of completing.
  if (all_saved && on_complete) on_complete();
}

// A linear search over the foods fetched by `preview`. An id not among them reads Unknown Food.
std::string food_title(const RecipeChoice& choice, std::int64_t food_id) {
  for (const auto& food : choice.recipe_foods) {
    if (food.food_id == food_id) return food.title;
  }
  return "Unknown Food";
}

ui::Node proposal(const RecipeChoice& choice) {
  // Covers both a preview still running and one that failed before an answer arrived.
  if (!choice.autobalance_result) {
    return ui::el("div", ui::cls("autobalance-preview pending"), "Autobalance results pending...");
  }
  const auto& result = *choice.autobalance_result;
  if (!result.success) {
    return ui::el("div", ui::cls("autobalance-preview error"),
                  "⚠ Autobalance failed: " + result.error.value_or("Unknown error"),
                  ui::el("p", "Will only update diet association."));
  }
  if (!result.changes) return ui::none();
  std::vector<ui::Node> lines;
  for (const auto& change : *result.changes) {
    // Grams are shown to one decimal, e.g. "Oats: 120.0g → 95.5g".
    lines.push_back(ui::el("li", food_title(choice, change.food_id) + ": " +
                                     fixed(change.old_grams, 1) + "g → " +
                                     fixed(change.new_grams, 1) + "g"));
  }
  return ui::el("div", ui::cls("autobalance-preview success"),
                "✓ Autobalance successful:", ui::el("ul", std::move(lines)));
}

ui::Node summary(const RecipeChoice& choice) {
  // Only UpdateWithAutobalance falls out of the switch, so that its proposal is added under the
  // line.
  switch (choice.action) {
    case RecipeAction::UpdateOnly:
      return ui::el("p", ui::cls("action-summary update-only"),
                    "Will update diet association only");
    case RecipeAction::Skip:
      return ui::el("p", ui::cls("action-summary skip"),
                    "Will be skipped - keeping old diet association");
    case RecipeAction::UpdateWithAutobalance:
      break;
  }
  return ui::fragment(
      ui::el("p", ui::cls("action-summary autobalance"), "Will update diet + apply autobalance"),
      proposal(choice));
}

}  // namespace

ui::Node DietChangeModal(const DietChangeModalProps& p) {
  // Made from the recipes of the first render; a later list keeps the choices made.
  auto choices = ui::use_hook([&] {
    std::vector<RecipeChoice> initial;
    for (const auto& recipe : p.recipes) {
      RecipeChoice choice;
      choice.recipe = recipe;
      initial.push_back(std::move(choice));
    }
    return ui::create_signal(std::move(initial));
  });
  auto step = ui::use_signal(Step::choice);
  auto applying = ui::use_signal(false);
  auto failures = ui::use_signal(std::vector<std::string>{});

  auto new_diet = p.new_diet;
  auto client_id = p.client_id;
  auto on_close = p.on_close;
  auto on_complete = p.on_complete;
  auto close = [on_close] {
    if (on_close) on_close();
  };
  bool busy = applying.get();
  auto current = choices.get();

  ui::Node body = ui::none();
  if (step.get() == Step::choice) {
    std::vector<ui::Node> entries;
    for (std::size_t i = 0; i < current.size(); ++i) {
      const auto& choice = current[i];
      std::vector<ui::Node> options;
      for (const auto& option : action_options) {
        auto action = option.action;
        options.push_back(ui::el(
            "label",
            ui::el("input", ui::type("radio"), ui::attr("name", "recipe-" + std::to_string(i)),
                   ui::checked(choice.action == action), ui::on_change([choices, i, action] {
                     change_choice(choices, i, [action](RecipeChoice& c) {
                       // A new action clears `done`, so the recipe is written again under that
                       // action. `moved` stays set, so the association PUT is not repeated.
                       if (c.action != action) c.done = false;
                       c.action = action;
                     });
                   })),
            option.label));
      }
      entries.push_back(
          ui::el("div", ui::cls("recipe-choice-item"), ui::el("h4", choice.recipe.title),
                 ui::el("div", ui::cls("choice-options"), std::move(options)),
                 choice.processing
                     ? ui::el("div", ui::cls("processing-indicator"), "Processing autobalance...")
                     : ui::none()));
    }
    // Previews start only here, once the actions are chosen; the review opens at once while they
    // run.
    auto on_continue = [choices, step, new_diet, client_id] {
      auto all = choices.peek();
      for (std::size_t i = 0; i < all.size(); ++i) {
        const auto& choice = all[i];
        if (choice.action != RecipeAction::UpdateWithAutobalance) continue;
        // Going Back and then Continue again fetches only the proposals still missing.
        if (choice.autobalance_result || choice.processing) continue;
        ui::spawn(preview(choices, i, choice.recipe, new_diet, client_id));
      }
      step.set(Step::review);
    };
    body = ui::fragment(
        ui::el("h3", ui::id("diet-change-title"), "Update Recipes for New Diet"),
        ui::el("p", "You have " + std::to_string(p.recipes.size()) +
                        " recipe(s) from your previous diet. "
                        "Choose how to update each recipe for the new diet:"),
        ui::el("div", ui::cls("recipe-choices"), std::move(entries)),
        ui::el("div", ui::cls("modal-buttons"),
               ui::el("button", ui::cls("btn btn-primary"), ui::on_click(on_continue), "Continue"),
               ui::el("button", ui::cls("btn btn-secondary"), ui::on_click(close), "Cancel")));
  } else {
    std::vector<ui::Node> entries;
    for (const auto& choice : current) {
      entries.push_back(ui::el("div", ui::cls("recipe-result-item"),
                               ui::el("h4", choice.recipe.title), summary(choice)));
    }
    ui::Node report = ui::none();
    auto failed = failures.get();
    if (!failed.empty()) {
      std::vector<ui::Node> lines;
      for (const auto& line : failed) lines.push_back(ui::el("li", line));
      report = ui::el("div", ui::cls("error apply-errors"), ui::attr("role", "alert"),
                      ui::el("p", "Some changes could not be saved. Apply again to retry them:"),
                      ui::el("ul", std::move(lines)));
    }
    auto on_apply = [choices, new_diet, applying, failures, on_complete] {
      // The button is disabled during a run as well; this check also covers clicks that arrive
      // before the next render.
      if (applying.peek()) return;
      applying.set(true);
      // Clears the previous run's report so it doesn't stand over the new run.
      failures.set({});
      // Proposals that arrive from now on are not used by this run.
      ui::spawn(apply(choices, choices.peek(), new_diet, applying, failures, on_complete));
    };
    body = ui::fragment(
        ui::el("h3", ui::id("diet-change-title"), "Review Changes"),
        ui::el("div", ui::cls("results-review"), std::move(entries)), std::move(report),
        ui::el("div", ui::cls("modal-buttons"),
               ui::el("button", ui::cls("btn btn-primary"), ui::disabled(busy),
                      ui::on_click(on_apply), busy ? "Applying Changes..." : "Apply All Changes"),
               ui::el("button", ui::cls("btn btn-secondary"), ui::disabled(busy),
                      ui::on_click([step] { step.set(Step::choice); }), "Back"),
               ui::el("button", ui::cls("btn btn-secondary"), ui::disabled(busy),
                      ui::on_click(close), "Cancel")));
  }

  // Backdrop clicks and Escape do nothing during a run, so the dialog can't close while writes are
  // still being sent.
  auto close_unless_applying = [applying, close] {
    if (!applying.peek()) close();
  };
  // The box's own click listener stops propagation, so clicks inside the dialog never reach the
  // backdrop's close handler.
  return ui::fragment(ui::stylesheet(std::string(DIET_CHANGE_MODAL_CSS)),
                      ui::el("div", ui::cls("modal-overlay"), ui::on_click(close_unless_applying),
                             close_on_escape(close_unless_applying),
                             as_dialog(ui::el("div", ui::cls("modal-content diet-change-modal"),
                                              ui::on(
                                                  "click", [] {}, ui::stop_propagation),
                                              std::move(body)),
                                       "diet-change-title")));
}

}  // namespace app
