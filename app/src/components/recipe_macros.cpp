/*
 * Builds the recipe editor's macro panel from the ingredients and the recipe's share of the diet.
 * The totals and the ketogenic ratio are worked out again on every render and graded against the
 * targets. A click on the autobalance button posts the diet and the ingredients through a ui
 * action, whose busy flag and error text drive the button and an alert. A parsed answer is stored
 * in a signal, and the autobalance dialog is shown for as long as that signal holds a value.
 * Closing the dialog clears the signal, and applying a proposal hands on the editor's on_change.
 */
#include "app/src/components/recipe_macros.hpp"

#include <optional>
#include <string>

#include "app/src/components/autobalance_modal.hpp"
#include "app/src/components/macro_totals.hpp"
#include "app/src/components/recipe_type.hpp"
#include "app/src/main/hc.hpp"
#include "records/autobalance.hpp"
#include "records/codec.hpp"
#include "ui/action.hpp"

namespace app {
namespace {

using Result = ui::Signal<std::optional<records::AutobalanceResponse>>;

// The answer is read whatever its status: the service reports a recipe it cannot balance, and
// input it cannot work with, as an AutobalanceResponse, which the dialog then shows.
ui::Task<std::optional<std::string>> autobalance(std::int64_t recipe_id,
                                                 records::AutobalanceRequest request,
                                                 Result result) {
  const std::string path = "/api/recipe/" + std::to_string(recipe_id) + "/autobalance";
  const std::string body = records::write(request);
  auto outcome = co_await post(path, body);
  // A transport failure returns text that the action keeps as its error; result is not touched, so
  // no dialog opens.
  if (!outcome) co_return "Network error: " + outcome.error().description;
  auto response = records::read<records::AutobalanceResponse>(outcome->body);
  if (!response) co_return "Failed to parse response: " + response.error().message;
  // Setting the signal is what brings up the dialog, and the nullopt return tells the action there
  // was no error to show.
  result.set(std::move(*response));
  co_return std::nullopt;
}

// The class name comes from grading total against target with macro_grade, and both numbers are
// printed with the same number of decimals.
ui::Node macro_line(std::string_view name, float total, float target, int decimals) {
  return ui::el(
      "p", ui::cls(std::string(macro_grade(total, target))),
      std::string(name) + ": " + fixed(total, decimals) + " of target " + fixed(target, decimals));
}

}  // namespace

ui::Node RecipeMacros(const RecipeMacrosProps& props) {
  auto balancing = ui::use_action<std::string>();
  Result result = ui::use_signal<std::optional<records::AutobalanceResponse>>(std::nullopt);

  const records::Diet& target = props.target_diet;
  const MacroTotals totals = macro_totals(props.ingredients);
  const float ratio = ketogenic_ratio(totals);
  const RatioVerdict verdict = ratio_verdict(ratio, target.target_ratio);
  const std::string label(recipe_type_label(props.recipe_type));
  const bool busy = balancing.busy.get();

  // The request is built from this render's target and ingredients and captured by value, so a
  // click sends exactly what the panel showed when it was drawn.
  auto on_autobalance = [=, request = records::AutobalanceRequest{target, props.ingredients},
                         recipe_id = props.recipe_id] {
    balancing.run(autobalance(recipe_id, request, result));
  };
  auto held = result.get();
  ui::Node dialog = ui::none();
  // The dialog gets the held answer together with the same ingredients and target that this panel
  // graded.
  if (held) {
    dialog =
        ui::component(&AutobalanceModal, AutobalanceModalProps{
                                             .result = *held,
                                             .recipe_id = props.recipe_id,
                                             .ingredients = props.ingredients,
                                             .target_diet = target,
                                             .on_close = [result] { result.set(std::nullopt); },
                                             .on_applied = props.on_change,
                                         });
  }
  auto error = balancing.error.get();
  // The autobalance button is left out when there are no ingredients, and it is disabled with
  // changed text while a request runs; the alert shows whatever error the action kept from the
  // last run.
  return ui::el(
      "div", ui::cls("recipe-macros"), ui::el("h3", label + " Macros"),
      ui::el(
          "div", ui::cls("ratio-section"), ui::el("h4", "Ketogenic Ratio"),
          ui::el("div", ui::cls(std::string(verdict.ratio_class)),
                 "Current: " + fixed(ratio, 2) + ":1"),
          ui::el("div", ui::cls("ratio-target"), "Target: " + fixed(target.target_ratio, 2) + ":1"),
          ui::el("div", ui::cls(std::string(verdict.status_class)), std::string(verdict.status)),
          props.ingredients.empty() ? ui::none()
                                    : ui::el("button", ui::cls("btn btn-primary"),
                                             ui::disabled(busy), ui::on_click(on_autobalance),
                                             busy ? "Autobalancing..." : "Autobalance Recipe"),
          error ? ui::el("div", ui::cls("error-message"), ui::attr("role", "alert"), *error)
                : ui::none()),
      ui::el("div", ui::cls("macro-breakdown"), ui::el("h4", label + " Targets"),
             ui::el("p", ui::cls("targets-explanation"),
                    "Targets calculated from daily diet division"),
             macro_line("Carbs", totals.carbs, target.carbs, 2),
             macro_line("Protein", totals.protein, target.protein, 2),
             macro_line("Kcal", totals.kcal, target.kcal, 1),
             macro_line("Water", totals.water, target.water, 1),
             macro_line("Fat", totals.fat, target.fat, 2),
             macro_line("Fiber", totals.fiber, target.fiber, 2)),
      std::move(dialog));
}

}  // namespace app
