/*
 * Warns that the active diet was made with a different meal division than the one now active. It
 * loads the client's divisions once to name the diet's division; the active division's label comes
 * from the props. Clone calls on_clone. Escape, the backdrop, the × button and "Keep Current Diet"
 * all call on_close.
 */
#include "app/src/components/division_mismatch_warning.hpp"

#include <optional>
#include <string>
#include <vector>

#include "app/src/components/dialog_parts.hpp"
#include "app/src/main/assets.hpp"
#include "app/src/main/hc.hpp"
#include "records/records.hpp"

namespace app {
namespace {

using DivisionList = std::vector<records::Division>;

// A failed fetch gives nullopt, the same as a list not yet loaded.
ui::Task<std::optional<DivisionList>> load_divisions(std::int64_t client_id) {
  auto path = "/api/client/" + std::to_string(client_id) + "/division";
  auto loaded = co_await fetch<DivisionList>(path);
  if (!loaded) co_return std::nullopt;
  co_return std::move(*loaded);
}

// Each text starts with a blank: it follows the bold caption.
std::string diet_division_text(const std::optional<DivisionList>& divisions,
                               std::int64_t division_id) {
  // An absent list shows " Loading...".
  if (!divisions) return " Loading...";
  for (const auto& division : *divisions) {
    // The first division whose id matches the diet's division gives the label.
    if (division.id == division_id) return " " + division.label();
  }
  // A loaded list without the diet's division shows this.
  return " Unknown Division";
}

}  // namespace

ui::Node DivisionMismatchWarning(const DivisionMismatchWarningProps& p) {
  // Loaded once, when the dialog opens.
  const auto client_id = p.client_id;
  // The loader captures only the client id, so it is not fetched again while the dialog stays
  // open.
  auto divisions = ui::use_resource([client_id] { return load_divisions(client_id); });

  auto on_clone = p.on_clone;
  auto on_close = p.on_close;
  // Every way of closing the dialog goes through this one guard, so an empty on_close is ignored.
  auto close = [on_close] {
    if (on_close) on_close();
  };
  // The dialog's layout lives with the diet-planning styles; linked here too so that the dialog
  // stands on its own wherever it is shown (head links are shared, not repeated).
  return ui::fragment(
      ui::stylesheet(std::string(DIET_DIVISION_CSS)),
      ui::el(
          "div", ui::cls("division-mismatch-modal"), close_on_escape(close),
          ui::el("div", ui::cls("modal-backdrop"), ui::on_click(close)),
          as_dialog(
              ui::el(
                  "div", ui::cls("modal-content"),
                  ui::el(
                      "div", ui::cls("modal-header"),
                      ui::el("h3", ui::id("division-mismatch-title"), "Division Mismatch Detected"),
                      ui::el("button", ui::cls("modal-close"), ui::attr("aria-label", "Close"),
                             ui::on_click(close), "×")),
                  ui::el(
                      "div", ui::cls("modal-body"),
                      ui::el(
                          "p",
                          "Your active diet was created with a different meal division than the "
                          "currently active division. This may affect recipe calculations and meal "
                          "planning."),
                      ui::el("div", ui::cls("mismatch-details"),
                             ui::el("div", ui::cls("detail-item"),
                                    ui::el("strong", "Active Diet Division:"),
                                    ui::el("span", diet_division_text(divisions.get(),
                                                                      p.diet.division_id))),
                             ui::el("div", ui::cls("detail-item"),
                                    ui::el("strong", "Current Active Division:"),
                                    ui::el("span", " " + p.division.label()))),
                      ui::el(
                          "p",
                          "Would you like to clone your active diet with the current active "
                          "division? This will preserve all your nutrition settings but update the "
                          "meal division.")),
                  ui::el("div", ui::cls("modal-actions"),
                         ui::el("button", ui::cls("btn btn-primary"), ui::on_click([on_clone] {
                                  // The dialog does not close itself here; the section's clone
                                  // handler hides it.
                                  if (on_clone) on_clone();
                                }),
                                "Clone Diet with Active Division"),
                         ui::el("button", ui::cls("btn btn-secondary"), ui::on_click(close),
                                "Keep Current Diet"))),
              "division-mismatch-title")));
}

}  // namespace app
