/*
 * Shows the result of an autobalance request as a dialog and can apply its proposal. The body is
 * either a failure report, a message for a success without changes, or the list of proposed
 * changes with Apply and Cancel. Apply spawns a task that posts one delta with an UpdateFoodAmt
 * operation per change. A 2xx answer calls on_applied and then on_close; anything else puts the
 * reason in a signal shown inside the dialog. Clicking the overlay or pressing Escape closes it.
 */
#include "app/src/components/autobalance_modal.hpp"

#include <optional>
#include <string>

#include "app/src/components/dialog_parts.hpp"
#include "app/src/components/macro_totals.hpp"
#include "app/src/main/hc.hpp"
#include "records/codec.hpp"
#include "ui/runtime.hpp"
#include "ui/task.hpp"

namespace app {
namespace {

using Notify = ui::Callback<void()>;

// An owner may leave a notification unset; the dialog then simply does not send it.
Notify or_nothing(const Notify& notify) {
  // One shared no-op, built on first use, stands in for every unset callback.
  static const Notify nothing([] {});
  return notify ? notify : nothing;
}

records::DeltaForCreate weights_delta(std::int64_t recipe_id,
                                      const std::vector<records::WeightChange>& changes) {
  records::DeltaForCreate delta{.recipe_id = recipe_id};
  for (const auto& change : changes) {
    // The new amount of each change becomes its operation's amount; an empty change list gives a
    // delta with no operations.
    delta.operations.push_back({.operation_type = records::OperationType::UpdateFoodAmt,
                                .food_id = change.food_id,
                                .amount = change.new_grams});
  }
  return delta;
}

// Only a 2xx answer means the amounts were saved. Anything else leaves the dialog open with
// the reason, so the user neither loses the proposal nor believes it was applied.
ui::Task<void> apply(std::int64_t recipe_id, std::vector<records::WeightChange> changes,
                     ui::Signal<std::optional<std::string>> failure, Notify on_applied,
                     Notify on_close) {
  // A retry first hides the previous failure.
  failure.set(std::nullopt);
  const std::string path = "/api/recipe/" + std::to_string(recipe_id) + "/delta";
  const std::string body = records::write(weights_delta(recipe_id, changes));
  auto outcome = co_await post(path, body);
  if (!outcome) {
    failure.set("Changes were not saved: Network error: " + outcome.error().description);
    co_return;
  }
  if (!outcome->ok()) {
    failure.set("Changes were not saved: " + net::status_text(outcome->status));
    co_return;
  }
  // on_applied runs first, so the owner learns of the saved amounts before it is told to close.
  on_applied();
  on_close();
}

ui::Node proposal_body(const AutobalanceModalProps& p,
                       ui::Signal<std::optional<std::string>> failure) {
  const auto& result = p.result;
  std::vector<ui::Node> items;
  // Only reached when changes is set; AutobalanceModal checks that first.
  for (const auto& change : *result.changes) {
    items.push_back(ui::el("div", ui::cls("change-item"), change_text(change, p.ingredients)));
  }
  // The changes are copied into the handler, so a click applies the list shown in this render.
  auto on_apply = [recipe_id = p.recipe_id, changes = *result.changes, failure,
                   on_applied = p.on_applied, on_close = p.on_close] {
    ui::spawn(apply(recipe_id, changes, failure, on_applied, on_close));
  };
  auto error = failure.get();
  return ui::fragment(
      ui::el("div", ui::cls("success-message"), "✓ Optimization successful!"),
      result.final_ratio
          ? ui::el("p", "New ratio: " + fixed(*result.final_ratio, 2) +
                            ":1 (Target: " + fixed(p.target_diet.target_ratio, 2) + ":1)")
          : ui::none(),
      result.iterations
          ? ui::el("p", ui::cls("iterations-info"),
                   "Completed in " + std::to_string(*result.iterations) + " iterations")
          : ui::none(),
      ui::el("div", ui::cls("changes-list"), ui::el("h4", "Proposed Changes:"), std::move(items)),
      error ? ui::el("div", ui::cls("error-message"), ui::attr("role", "alert"), *error)
            : ui::none(),
      ui::el("div", ui::cls("modal-buttons"),
             ui::el("button", ui::cls("btn btn-primary"), ui::on_click(on_apply), "Apply Changes"),
             ui::el("button", ui::cls("btn btn-secondary"), ui::on_click(p.on_close), "Cancel")));
}

ui::Node failure_body(const AutobalanceModalProps& p) {
  const auto& result = p.result;
  return ui::fragment(
      ui::el("div", ui::cls("error-message"),
             result.error ? "Optimization failed: " + *result.error
                          : std::string("Optimization failed")),
      result.final_ratio
          ? ui::el("p", "Best ratio achieved: " + fixed(*result.final_ratio, 2) + ":1")
          : ui::none(),
      ui::el("button", ui::cls("btn btn-secondary"), ui::on_click(p.on_close), "Close"));
}

}  // namespace

std::string change_text(const records::WeightChange& change,
                        const std::vector<records::RecipeFoodJoin>& ingredients) {
  // The fallback name, e.g. "Food 42", stays when no row has the food; otherwise the first
  // matching row's title is used.
  std::string name = "Food " + std::to_string(change.food_id);
  for (const auto& row : ingredients) {
    if (row.food_id == change.food_id) {
      name = row.title;
      break;
    }
  }
  return name + ": " + fixed(change.old_grams, 1) + "g → " + fixed(change.new_grams, 1) + "g";
}

ui::Node AutobalanceModal(const AutobalanceModalProps& given) {
  AutobalanceModalProps props = given;
  // Replaced with no-ops so the overlay, Escape, Cancel and apply can call them without checking.
  props.on_close = or_nothing(given.on_close);
  props.on_applied = or_nothing(given.on_applied);
  // Kept across renders, so an apply failure stays on screen until the next attempt clears it.
  auto apply_failure = ui::use_signal<std::optional<std::string>>(std::nullopt);

  ui::Node body;
  // A failed result always gets the failure body, even if it lists changes.
  if (!props.result.success) {
    body = failure_body(props);
  } else if (!props.result.changes) {
    body = ui::el("div", ui::cls("error-message"),
                  "Optimization succeeded but no changes were returned");
  } else {
    body = proposal_body(props, apply_failure);
  }
  // The overlay closes on a click; the content's own click handler stops propagation, so clicks
  // inside the dialog don't reach it.
  return ui::el("div", ui::cls("modal-overlay"), ui::on_click(props.on_close),
                close_on_escape(props.on_close),
                as_dialog(ui::el("div", ui::cls("modal-content autobalance-results"),
                                 ui::on_click([] {}, ui::stop_propagation),
                                 ui::el("h3", ui::id("autobalance-title"), "Autobalance Results"),
                                 std::move(body)),
                          "autobalance-title"));
}

}  // namespace app
