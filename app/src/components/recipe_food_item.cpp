/*
 * Renders one ingredient row of a recipe, either collapsed to its amount or expanded into an
 * editor. The editor works on a copy of the stored values held in Cells. Save turns the
 * differences into delta operations, refuses bad values locally and posts them with send_delta;
 * Delete posts a single removal. On success the row collapses, clears its errors and calls
 * on_change; on failure each error is appended to the row's list and the edits stay. Opening or
 * cancelling discards edits by resetting the cells from the stored row.
 */
#include "app/src/components/recipe_food_item.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/src/components/number_text.hpp"
#include "app/src/components/trust_indicator.hpp"
#include "app/src/error/error.hpp"
#include "app/src/main/hc.hpp"
#include "records/records.hpp"

namespace app {
namespace {

using records::DeltaOperation;
using records::OperationType;
using records::RecipeFoodJoin;
using Errors = ui::Signal<std::vector<Error>>;
using Decimal = ui::Signal<float>;
using Limit = ui::Signal<std::optional<float>>;

// The amount by which the step-size buttons move.
constexpr float tenth = 0.1f;

// The row's editable copy of the stored values.
struct Cells {
  Decimal amount;
  ui::Signal<bool> locked;
  Decimal step;
  Limit min;
  Limit max;

  // Overwrites every edit with the stored row, so no edit outlives Cancel or a fresh Expand.
  void reset(const RecipeFoodJoin& from) const {
    amount.set(from.amount);
    locked.set(from.locked);
    step.set(from.step_size);
    min.set(from.min_grams);
    max.set(from.max_grams);
  }
};

// The amount first, then the limits as one operation carrying all four.
std::vector<DeltaOperation> changes(const RecipeFoodJoin& stored, const Cells& c) {
  std::vector<DeltaOperation> ops;
  // Compared with the stored row, so an edit returned to its old value sends nothing.
  if (c.amount.peek() != stored.amount) {
    DeltaOperation op;
    op.operation_type = OperationType::UpdateFoodAmt;
    op.food_id = stored.food_id;
    op.amount = c.amount.peek();
    ops.push_back(op);
  }
  // Any one constraint change sends all four. Example: if only max goes from none to 200, the
  // operation still carries the current lock, step and min.
  if (c.locked.peek() != stored.locked || c.step.peek() != stored.step_size ||
      c.min.peek() != stored.min_grams || c.max.peek() != stored.max_grams) {
    DeltaOperation op;
    op.operation_type = OperationType::UpdateRecipeFoodConstraints;
    op.food_id = stored.food_id;
    op.locked = c.locked.peek();
    op.step_size = c.step.peek();
    op.min_grams = c.min.peek();
    op.max_grams = c.max.peek();
    ops.push_back(op);
  }
  return ops;
}

// Values the service would store and autobalancing could not honour are refused here, before
// anything is sent; only the values that are about to be sent are judged.
std::vector<Error> refusals(const std::vector<DeltaOperation>& ops) {
  std::vector<Error> out;
  for (const auto& op : ops) {
    if (op.amount && *op.amount < 0) out.push_back(Error::generic("Amount cannot be negative"));
    // Written as a negated comparison, so NaN is refused as well as 0 and negatives.
    if (op.step_size && !(*op.step_size > 0)) {
      out.push_back(Error::generic("Step size must be greater than 0"));
    }
    // Checked only when both limits are set: min 50 with max 20 is refused, min 50 with no max is
    // not.
    if (op.min_grams && op.max_grams && *op.min_grams > *op.max_grams) {
      out.push_back(Error::generic("Minimum cannot be above maximum"));
    }
  }
  return out;
}

void append(Errors errors, Error e) {
  // Appends rather than replaces, so several failures stay listed until a success, Expand or
  // Cancel clears them.
  errors.update([&](std::vector<Error>& list) { list.push_back(std::move(e)); });
}

ui::Task<void> send_delta(std::int64_t recipe_id, std::vector<DeltaOperation> ops,
                          std::string no_response, std::string refused, Errors errors,
                          ui::Signal<bool> expanded, ui::Callback<void()> on_change) {
  auto path = "/api/recipe/" + std::to_string(recipe_id) + "/delta";
  auto body = records::write(records::DeltaForCreate{recipe_id, std::move(ops)});
  auto outcome = co_await post(path, std::move(body));
  if (!outcome) {
    append(errors, Error::network(outcome.error(), std::move(no_response)));
    co_return;
  }
  if (!outcome->ok()) {
    append(errors, Error::generic(refused + net::status_text(outcome->status)));
    co_return;
  }
  // Only on success: the editor closes, old errors go, and the caller's callback runs.
  expanded.set(false);
  errors.set({});
  on_change();
}

// None is written as an empty field, which then shows the "None" placeholder.
std::string optional_text(const std::optional<float>& value) {
  return value ? shortest_text(*value) : std::string();
}

ui::Node stepper(std::string label, ui::Node input, ui::Callback<void()> minus,
                 ui::Callback<void()> plus) {
  // The visible label is a span beside the field: the field and its buttons carry it as names.
  std::string name = label.ends_with(':') ? label.substr(0, label.size() - 1) : label;
  input.attrs.push_back({"aria-label", name});
  return ui::el("div", ui::cls("amount-editor"), ui::el("span", std::move(label)),
                ui::el("button", ui::cls("btn btn-xs btn-danger"),
                       ui::attr("aria-label", "Decrease " + name), ui::on_click(minus), "-"),
                std::move(input),
                ui::el("button", ui::cls("btn btn-xs btn-success"),
                       ui::attr("aria-label", "Increase " + name), ui::on_click(plus), "+"));
}

ui::Node limit_input(const Limit& cell) {
  return ui::el("input", ui::cls("amount-input"), ui::type("number"), ui::attr("step", "0.1"),
                ui::attr("min", "0"), ui::placeholder("None"), ui::value(optional_text(cell.get())),
                ui::on_input([cell](const std::string& text) {
                  // Clearing the field removes the limit. Text that does not parse, or is
                  // negative, leaves the previous limit in place.
                  if (text.empty()) {
                    cell.set(std::nullopt);
                  } else if (auto v = parse_decimal(text); v && *v >= 0) {
                    cell.set(*v);
                  }
                }));
}

ui::Callback<void()> limit_minus(Limit cell) {
  return [cell] {
    // An absent limit counts as 0 and stays absent. A set limit drops by 1 with a floor of 0: 3
    // becomes 2, and 0.5 becomes 0.
    float v = cell.peek().value_or(0.0f);
    if (v > 0) cell.set(std::max(v - 1.0f, 0.0f));
  };
}

ui::Callback<void()> limit_plus(Limit cell) {
  return [cell] {
    auto v = cell.peek();
    // An absent limit becomes 1; a set one rises by 1.
    cell.set(v ? *v + 1.0f : 1.0f);
  };
}

// Example: 0.12 g/g at 150 g reads "Carbs: 0.12g/g (18.00g currently)".
ui::Node nutrition_line(std::string name, float per_gram, float amount) {
  return ui::el("div", name + ": " + fixed_text(per_gram, 2) + "g/g (" +
                           fixed_text(per_gram * amount, 2) + "g currently)");
}

}  // namespace

ui::Node RecipeFoodItem(const RecipeFoodItemProps& props) {
  const RecipeFoodJoin& food = props.ingredient;
  auto expanded = ui::use_signal(false);
  // Seeded from the stored row. open() resets them from the row again, so each edit starts from
  // what is stored.
  const Cells cells{ui::use_signal(food.amount), ui::use_signal(food.locked),
                    ui::use_signal(food.step_size), ui::use_signal(food.min_grams),
                    ui::use_signal(food.max_grams)};
  auto errors = ui::use_signal(std::vector<Error>{});

  // Expand and Cancel both start again from the stored values.
  auto open = [=](bool expand) {
    expanded.set(expand);
    cells.reset(food);
    errors.set({});
  };
  auto on_save = [=, recipe_id = props.recipe_id, on_change = props.on_change] {
    auto ops = changes(food, cells);
    // Nothing changed: the editor just closes, and no request is made.
    if (ops.empty()) {
      expanded.set(false);
      return;
    }
    // Refused values are shown and the editor stays open; nothing is sent.
    if (auto refused = refusals(ops); !refused.empty()) {
      errors.set(std::move(refused));
      return;
    }
    // Started without awaiting. The task itself updates the errors and the expanded flag when the
    // answer arrives.
    ui::spawn(send_delta(recipe_id, std::move(ops), "Error saving food", "Failed to save: HTTP ",
                         errors, expanded, on_change));
  };
  auto on_delete = [=, recipe_id = props.recipe_id, on_change = props.on_change,
                    on_deleted = props.on_deleted] {
    DeltaOperation op;
    op.operation_type = OperationType::RemoveFood;
    op.food_id = food.food_id;
    // After a successful delete, on_deleted (when given) runs before on_change.
    ui::Callback<void()> gone = [on_change, on_deleted] {
      if (on_deleted) on_deleted();
      on_change();
    };
    ui::spawn(send_delta(recipe_id, {op}, "Error deleting food", "Failed to delete: HTTP ", errors,
                         expanded, gone));
  };

  std::vector<ui::Node> error_lines;
  // One alert line per collected error, in the order they were added.
  for (const auto& e : errors.get()) {
    error_lines.push_back(
        ui::el("div", ui::cls("error-message"), ui::attr("role", "alert"), e.display()));
  }

  bool is_open = expanded.get();
  ui::Node controls;
  if (is_open) {
    controls = ui::el(
        "div", ui::cls("btn-group"),
        ui::el("button", ui::cls("btn btn-sm btn-success"), ui::on_click(on_save), "Save"),
        ui::el("button", ui::cls("btn btn-sm btn-danger"), ui::on_click(on_delete), "Delete"),
        ui::el("button", ui::cls("btn btn-sm btn-secondary"), ui::on_click([open] { open(false); }),
               "Cancel"));
  } else {
    // Collapsed, the row shows the stored amount, not an unsaved edit.
    controls = ui::fragment(
        ui::el("span", "Amount: " + shortest_text(food.amount)),
        ui::el("button", ui::cls("btn-expand"), ui::attr("aria-label", "Edit " + food.title),
               ui::attr("aria-expanded", "false"), ui::on_click([open] { open(true); }), "▶"));
  }

  ui::Node details = ui::none();
  if (is_open) {
    // The nutrition lines use the edited amount, so they follow the field before anything is
    // saved.
    const float amount = cells.amount.get();
    const Decimal amount_cell = cells.amount;
    const Decimal step_cell = cells.step;
    details = ui::el(
        "div", ui::cls("food-details"),
        ui::el("div",
               food.description ? ui::el("div", ui::cls("food-description"), *food.description)
                                : ui::none(),
               ui::el("div", ui::cls("nutrition-grid"), nutrition_line("Carbs", food.carbs, amount),
                      nutrition_line("Protein", food.protein, amount),
                      nutrition_line("Fat", food.fat, amount),
                      nutrition_line("Fiber", food.fiber, amount),
                      ui::el("div", "Calories: " + fixed_text(food.kcal, 1) + "/g (" +
                                        fixed_text(food.kcal * amount, 0) + " currently)"))),
        ui::el("div", ui::cls("food-properties"),
               stepper(
                   "Amount:",
                   ui::el("input", ui::cls("amount-input"), ui::type("number"),
                          ui::attr("step", "0.1"), ui::value(shortest_text(amount)),
                          ui::on_input([amount_cell](const std::string& text) {
                            // Any finite number is taken, negatives included, and the minus button
                            // below has no floor either. A negative amount is refused only at
                            // Save.
                            if (auto v = parse_decimal(text)) amount_cell.set(*v);
                          })),
                   [amount_cell] { amount_cell.set(amount_cell.peek() - 1.0f); },
                   [amount_cell] { amount_cell.set(amount_cell.peek() + 1.0f); }),
               ui::el("label", ui::cls("checkbox-label"),
                      ui::el("input", ui::type("checkbox"), ui::checked(cells.locked.get()),
                             ui::on_change([locked = cells.locked](const ui::Event& e) {
                               locked.set(e.checked);
                             })),
                      ui::el("span", " Lock (prevent autobalance changes)")),
               ui::el("div", ui::cls("constraint-controls"),
                      stepper(
                          "Step Size:",
                          ui::el("input", ui::cls("amount-input"), ui::type("number"),
                                 ui::attr("step", "0.1"), ui::attr("min", "0.1"),
                                 ui::value(shortest_text(cells.step.get())),
                                 ui::on_input([step_cell](const std::string& text) {
                                   // Only a positive step is taken; 0, negatives and unreadable
                                   // text keep the previous step.
                                   if (auto v = parse_decimal(text); v && *v > 0) {
                                     step_cell.set(*v);
                                   }
                                 })),
                          [step_cell] {
                            // The minus button stops once the step is not above 0.1: 0.2 goes to
                            // 0.1 and then stays there.
                            if (step_cell.peek() > tenth) step_cell.set(step_cell.peek() - tenth);
                          },
                          [step_cell] { step_cell.set(step_cell.peek() + tenth); }),
                      stepper("Min:", limit_input(cells.min), limit_minus(cells.min),
                              limit_plus(cells.min)),
                      stepper("Max:", limit_input(cells.max), limit_minus(cells.max),
                              limit_plus(cells.max)))));
  }

  // The errors sit above the header, so they stay visible while the row is collapsed.
  return ui::el(
      "div", ui::cls("food-item"), std::move(error_lines),
      ui::el("div", ui::cls("food-header"),
             ui::el("div", ui::cls("food-title-with-trust"),
                    ui::el("span", ui::cls("food-title"), food.title),
                    ui::component(&TrustIndicator, TrustIndicatorProps{food.trust_level, false})),
             ui::el("div", ui::cls("food-controls"), std::move(controls))),
      std::move(details));
}

}  // namespace app
