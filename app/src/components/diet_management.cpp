/*
 * The client's "Diets" section. DietManagement keys one DietSection per client. The section loads
 * three things: the diets, the active division, and the recipes kept outside the active diet. From
 * the loads it derives cells for the active diet and the active division, and these cells drive
 * the diet change dialog and the division mismatch warning. Each DietItem passes its Activate or
 * Clone click back up to the section, which runs the write. DietForm creates a diet through
 * save_diet, which stamps it with the active division. Every write bumps the shared revision,
 * which reloads the diets and the active division; the recipes reload only when the active diet
 * cell changes.
 */
#include "app/src/components/diet_management.hpp"

#include <string>
#include <utility>
#include <vector>

#include "app/src/components/client_resource_section.hpp"
#include "app/src/components/diet_change_modal.hpp"
#include "app/src/components/division_mismatch_warning.hpp"
#include "app/src/components/form_parts.hpp"
#include "app/src/components/number_field.hpp"
#include "app/src/error/error.hpp"
#include "app/src/main/hc.hpp"
#include "app/src/state/app_state.hpp"
#include "app/src/state/diets.hpp"
#include "records/ratio.hpp"
#include "records/records.hpp"
#include "ui/action.hpp"

namespace app {
namespace {

using DietList = std::vector<records::Diet>;
using DivisionList = std::vector<records::Division>;
using RecipeList = std::vector<records::Recipe>;
using Revision = ui::Signal<std::uint64_t>;

// The id is written in decimal; for example, client 7 gives "/api/client/7".
std::string client_path(std::int64_t client_id) {
  return "/api/client/" + std::to_string(client_id);
}

// Every resource that read the revision inside its loader runs again after this.
void bump(Revision revision) {
  revision.update([](std::uint64_t& n) { ++n; });
}

// With no active diet there is nothing to compare against, so no request is made. Otherwise it
// asks for the client's recipes whose diet is not the active one; for example, client 7 with
// active diet 3 gives "/api/recipe?client_id=7&not_diet_id=3".
ui::Task<std::optional<RecipeList>> load_unmigrated(std::int64_t client_id,
                                                    std::optional<records::Diet> active) {
  if (!active) co_return std::nullopt;
  auto path = "/api/recipe?client_id=" + std::to_string(client_id) +
              "&not_diet_id=" + std::to_string(active->id);
  co_return co_await load<RecipeList>(path);
}

// A failed fetch and a list with no active division both come back as nullopt, so callers cannot
// tell the two apart.
ui::Task<std::optional<records::Division>> load_active_division(std::int64_t client_id) {
  auto path = client_path(client_id) + "/division";
  auto divisions = co_await fetch<DivisionList>(path);
  if (!divisions) co_return std::nullopt;
  for (const auto& division : *divisions) {
    // If several divisions are flagged active, the first one in list order wins.
    if (division.active) co_return division;
  }
  co_return std::nullopt;
}

using ErrorCell = ui::Signal<std::optional<Error>>;

// The service's refusal or silence is shown: the user must not believe a diet was switched or
// copied when it was not. Any answer reloads the lists (a refusal may come from a diet that is
// gone meanwhile).
void report(const net::Outcome& outcome, const std::string& failed, ErrorCell error,
            Revision revision) {
  // No answer at all means nothing changed on the service, so nothing is reloaded.
  if (!outcome) {
    error.set(Error::network(outcome.error(), "Request failed"));
    return;
  }
  // The reload runs before the refusal is checked, so the lists catch up even when the write was
  // refused.
  bump(revision);
  // The status text is appended to the caption; for example, "Failed to activate diet: " followed
  // by the status.
  if (!outcome->ok()) error.set(Error::generic(failed + net::status_text(outcome->status)));
}

// Awaits the activation from state/diets.hpp and then hands the outcome to report, which sets the
// error or bumps the revision.
ui::Task<void> activate(AppState state, std::int64_t client_id, std::int64_t diet_id,
                        Revision revision, ErrorCell error) {
  auto work = activate_diet(std::move(state), client_id, diet_id);
  auto outcome = co_await std::move(work);
  report(outcome, "Failed to activate diet: ", error, revision);
}

// Creates the copy as a new diet; the copy carries active = true from targets_of.
ui::Task<void> clone_onto_division(AppState state, std::int64_t client_id,
                                   records::DietForCreate diet, Revision revision,
                                   ErrorCell error) {
  auto work = create_diet(std::move(state), client_id, std::move(diet));
  auto outcome = co_await std::move(work);
  report(outcome, "Failed to clone diet: ", error, revision);
}

// Copies the diet's division and nutrition targets into a new active diet. Members not listed keep
// their defaults. The mismatch clone overwrites division_id afterwards.
records::DietForCreate targets_of(const records::Diet& diet) {
  return records::DietForCreate{
      .division_id = diet.division_id,
      .active = true,
      .target_ratio = diet.target_ratio,
      .water = diet.water,
      .fiber = diet.fiber,
      .protein = diet.protein,
      .carbs = diet.carbs,
      .kcal = diet.kcal,
      .fat = diet.fat,
  };
}

const char* status_class(float ratio) {
  return ratio >= 1.0f ? "compliant" : "non-compliant";
}

// The ratio goes through fixed with two places and gets ":1" appended.
std::string ratio_text(float ratio) {
  return fixed(ratio, 2) + ":1";
}

struct DietSectionProps {
  std::int64_t client_id = 0;
  Revision revision;
  friend bool operator==(const DietSectionProps&, const DietSectionProps&) = default;
};

// The section of one client; DietManagement keys it by the client.
ui::Node DietSection(const DietSectionProps& p) {
  auto state = use_app_state();
  const auto client_id = p.client_id;
  auto revision = p.revision;
  // Derived from the list only: a clone pre-fills the form from its own cell and never stands in
  // for the diet that is really active.
  auto active_diet = ui::use_signal<std::optional<records::Diet>>(std::nullopt);
  // Set by a Clone click. While set, the form starts from this diet instead of the active one.
  auto clone_source = ui::use_signal<std::optional<records::Diet>>(std::nullopt);
  auto show_create_form = ui::use_signal(false);
  auto show_diet_change = ui::use_signal(false);
  auto show_division_mismatch = ui::use_signal(false);
  // Copied from active_division_load by an effect, and only when the value differs.
  auto active_division = ui::use_signal<std::optional<records::Division>>(std::nullopt);
  // The last activation's or clone's failure. Those writes run on the section, not on the item
  // that was clicked: a reload may remove the item before the answer comes.
  auto write_error = ui::use_signal<std::optional<Error>>(std::nullopt);
  // Writes are spawned on the section's scope rather than the clicked item's.
  auto scope = ui::use_scope();

  auto diets = ui::use_resource([client_id, revision] {
    // Read only so that each bump refetches the list.
    revision.get();
    return fetch<DietList>(client_path(client_id) + "/diet");
  });
  auto unmigrated = ui::use_resource(
      [client_id, active_diet] { return load_unmigrated(client_id, active_diet.get()); });
  auto active_division_load = ui::use_resource([client_id, revision] {
    // This reloads on each bump too, so a division activated in the division section shows up
    // here.
    revision.get();
    return load_active_division(client_id);
  });

  // Each cell changes only when its value does: a reload that finds the same diet or division
  // must not fetch the recipes again nor reopen a dialog the user closed.
  ui::use_effect([diets, active_diet] {
    auto list = diets.state();
    // While the list is loading or has failed, the previous active diet stays in place.
    if (list.status != ui::LoadStatus::ready || !list.value) return;
    std::optional<records::Diet> found;
    for (const auto& diet : *list.value) {
      // The first active diet is taken. A ready list with none active clears the cell.
      if (diet.active) {
        found = diet;
        break;
      }
    }
    // peek keeps this effect from tracking its own output, and the comparison keeps an identical
    // reload from waking the recipe load.
    if (active_diet.peek() != found) active_diet.set(std::move(found));
  });
  ui::use_effect([active_division_load, active_division] {
    auto loaded = active_division_load.state();
    // Once loading ends, the loaded value, or its absence, replaces the cell.
    if (loaded.status == ui::LoadStatus::loading) return;
    if (active_division.peek() != loaded.value) active_division.set(std::move(loaded.value));
  });
  ui::use_effect([active_diet, active_division, show_division_mismatch] {
    auto diet = active_diet.get();
    auto division = active_division.get();
    // The flag is left untouched while either side is unknown. A clone that brings the divisions
    // back in line sets it to false.
    if (diet && division) show_division_mismatch.set(diet->division_id != division->id);
  });
  ui::use_effect([unmigrated, active_diet, show_diet_change] {
    auto recipes = unmigrated.state();
    if (recipes.status != ui::LoadStatus::ready || !recipes.value) return;
    // This only ever opens the dialog; close_diet_change is what closes it. active_diet is peeked
    // so that this effect reruns on new recipe results only.
    if (!recipes.value->empty() && active_diet.peek()) show_diet_change.set(true);
  });

  struct Handlers {
    ui::Callback<void()> on_create_click;
    ui::Callback<void()> on_save;
    ui::Callback<void()> on_cancel;
    ui::Callback<void(std::int64_t)> on_activate;
    ui::Callback<void(records::Diet)> on_clone;
    ui::Callback<void()> on_clone_with_division;
    ui::Callback<void()> close_mismatch;
    ui::Callback<void()> close_diet_change;
  };
  // The handlers capture signal handles and the client_id of the render that built them. That
  // client_id holds for the section's whole life, because a new client gets a new section.
  const auto& h = ui::use_hook([&] {
    // The clone source is cleared too, so the next Create starts from the active diet again.
    auto close_form = [show_create_form, clone_source] {
      show_create_form.set(false);
      clone_source.set(std::nullopt);
    };
    return Handlers{
        .on_create_click =
            [show_create_form, clone_source] {
              // Toggles the form, and always starts it from the active diet rather than an earlier
              // clone.
              clone_source.set(std::nullopt);
              show_create_form.set(!show_create_form.peek());
            },
        // The current diet was reloaded by the write itself (state/diets.hpp).
        .on_save =
            [close_form, revision] {
              close_form();
              // The bump reloads the list so the new diet appears in it.
              bump(revision);
            },
        .on_cancel = close_form,
        .on_activate =
            [state, client_id, revision, write_error, scope](std::int64_t diet_id) {
              write_error.set(std::nullopt);
              // The diet id comes from the clicked item; the result lands in this section's error
              // cell.
              scope.spawn(activate(state, client_id, diet_id, revision, write_error));
            },
        .on_clone =
            [clone_source, show_create_form](records::Diet diet) {
              // The form starts from a copy of the clicked diet; its Clone button captured the
              // diet by value.
              clone_source.set(std::move(diet));
              show_create_form.set(true);
            },
        .on_clone_with_division =
            [state, client_id, revision, write_error, scope, active_diet, active_division,
             show_division_mismatch] {
              // The cells are read at click time, not at render time, so the clone uses the
              // current active diet and division.
              auto diet = active_diet.peek();
              auto division = active_division.peek();
              // The warning is hidden before the checks, so the click always dismisses it, even
              // when no clone is sent.
              show_division_mismatch.set(false);
              if (!diet || !division) return;
              auto copy = targets_of(*diet);
              // Only the division changes; every nutrition target stays as the diet had it.
              copy.division_id = division->id;
              write_error.set(std::nullopt);
              scope.spawn(clone_onto_division(state, client_id, copy, revision, write_error));
            },
        .close_mismatch = [show_division_mismatch] { show_division_mismatch.set(false); },
        .close_diet_change = [show_diet_change] { show_diet_change.set(false); },
    };
  });

  auto active = active_diet.get();
  auto division = active_division.get();
  auto recipes = unmigrated.state();

  ui::Node change_modal = ui::none();
  // Besides the flag, the dialog needs the recipes ready and an active diet, since it is built
  // from both.
  if (show_diet_change.get() && recipes.status == ui::LoadStatus::ready && recipes.value &&
      active) {
    // Keyed by the diet: choices made for one new diet never carry over to another.
    change_modal = ui::component(&DietChangeModal,
                                 DietChangeModalProps{*recipes.value, *active, client_id,
                                                      h.close_diet_change, h.close_diet_change})
                       .with_key(active->id);
  }
  ui::Node mismatch = ui::none();
  // The warning needs both sides present to show both division labels.
  if (show_division_mismatch.get() && active && division) {
    mismatch =
        ui::component(&DivisionMismatchWarning,
                      DivisionMismatchWarningProps{*active, *division, client_id,
                                                   h.on_clone_with_division, h.close_mismatch});
  }

  auto list = diets.state();
  // A list that is loading or has failed is not "empty", so the empty message shows only for a
  // ready list with no diets.
  bool empty = list.status == ui::LoadStatus::ready && list.value && list.value->empty();
  std::vector<ui::Node> items;
  // Items come from whatever value the resource holds, so the last list stays visible during a
  // reload.
  if (list.value) {
    for (const auto& diet : *list.value) {
      items.push_back(ui::component(&DietItem, DietItemProps{diet, client_id, diet.active,
                                                             h.on_activate, h.on_clone})
                          .with_key(diet.id));
    }
  }
  std::optional<records::Diet> start;
  // With no diets, start stays empty and the form falls back to ratio 2 and zeros. In the same
  // case, Cancel is hidden because show_cancel is !empty.
  if (!empty) start = clone_source.get() ? clone_source.get() : active;

  ClientResourceSectionProps section;
  section.title = "Diets";
  section.loading = list.status == ui::LoadStatus::loading;
  // A failed load shows the error instead of the list state.
  if (list.status == ui::LoadStatus::failed) section.error = "Failed to load diets";
  section.show_create_form = show_create_form.get();
  section.create_button_text = "Create Diet";
  section.on_create_click = h.on_create_click;
  section.create_form =
      ui::component(&DietForm, DietFormProps{start, h.on_save, h.on_cancel, client_id, !empty});
  section.list_content = ui::fragment(std::move(items));
  section.empty_message = "No diets configured. Create your first diet to get started.";
  section.is_empty = empty;

  // Keyed, so that a dialog coming or going leaves the section (and the button that had the
  // focus) in place instead of building it again.
  auto keyed = [](ui::Node n, const char* key) {
    // An absent dialog stays an unkeyed empty node.
    return n.kind == ui::NodeKind::empty ? n : std::move(n).with_key(key);
  };
  return ui::fragment(
      keyed(std::move(change_modal), "change"), keyed(std::move(mismatch), "mismatch"),
      keyed(error_line(write_error.get()), "error"),
      ui::component(&ClientResourceSection, std::move(section)).with_key("section"));
}

// The field's text is shown as typed, and each input event passes the raw string to field.typed. A
// null min leaves the attribute out, so that input has no lower bound.
ui::Node number_group(const std::string& label, const std::string& id, NumberField field,
                      const char* step, const char* min, ui::Node note = ui::none()) {
  auto input = ui::el("input", ui::id(id), ui::type("number"), ui::attr("step", step),
                      ui::attr("required", ""), ui::value(field.text.get()),
                      ui::on_input([field](const std::string& v) { field.typed(v); }));
  if (min) input.attrs.push_back(ui::attr("min", min));
  return ui::el("div", ui::cls("form-group"), ui::el("label", ui::attr("for", id), label),
                std::move(input), std::move(note));
}

struct DietFields {
  NumberField target_ratio, water, fiber, protein, carbs, kcal, fat;
};

// The diet is stamped with the first active division in the form's own division load. Every
// failure comes back as an Error for the form to show. on_save runs only after the service
// accepted the diet, and success returns nullopt.
ui::Task<std::optional<Error>> save_diet(AppState state, std::int64_t client_id,
                                         ui::AsyncValue<DivisionList> divisions,
                                         records::DietForCreate diet,
                                         ui::Callback<void()> on_save) {
  // Refuses to save while the divisions are loading or after their load failed, instead of
  // guessing a division.
  if (divisions.status != ui::LoadStatus::ready || !divisions.value) {
    co_return Error::generic("Divisions not loaded. Please try again.");
  }
  const records::Division* active = nullptr;
  for (const auto& division : *divisions.value) {
    if (division.active) {
      active = &division;
      break;
    }
  }
  if (!active)
    co_return Error::generic("No active division found. Please create a division first.");
  // Whatever division_id the caller set is replaced here.
  diet.division_id = active->id;
  auto work = create_diet(std::move(state), client_id, std::move(diet));
  auto outcome = co_await std::move(work);
  if (!outcome) co_return Error::network(outcome.error(), "Request failed");
  if (!outcome->ok()) {
    co_return Error::generic("Failed to save diet: " + net::status_text(outcome->status));
  }
  // on_save may be empty, in which case only the null result reports success.
  if (on_save) on_save();
  co_return std::nullopt;
}

}  // namespace

ui::Node DietManagement(const DietManagementProps& p) {
  // Only the id is read from the memo.
  auto client_id = p.client.get().id;
  // Keying by the id makes a different client mount a fresh DietSection.
  return ui::component(&DietSection, DietSectionProps{client_id, p.plan_revision})
      .with_key(client_id);
}

ui::Node DietItem(const DietItemProps& p) {
  const auto& diet = p.diet;
  // The ratio is recomputed from fat, protein, carbs and fiber; it is not the stored target_ratio,
  // which is shown beside it.
  float ratio = records::ketogenic_ratio(diet.fat, diet.protein, diet.carbs, diet.fiber);
  std::string status = status_class(ratio);
  auto on_activate = p.on_activate;
  auto on_clone = p.on_clone;
  auto id = diet.id;
  ui::Node activate_button = ui::none();
  // The active diet gets no Activate button.
  if (!p.is_active) {
    activate_button =
        ui::el("button", ui::cls("btn btn-sm btn-primary"), ui::on_click([on_activate, id] {
                 // Only the id goes up; the section runs the activation.
                 if (on_activate) on_activate(id);
               }),
               "Activate");
  }
  return ui::el(
      "div", ui::cls(p.is_active ? "resource-item active" : "resource-item"),
      ui::el("div", ui::cls("resource-item-header"),
             ui::el("div", ui::cls("resource-item-title"), diet.label()),
             ui::el("div", ui::cls("resource-item-actions"), std::move(activate_button),
                    ui::el("button", ui::cls("btn btn-sm btn-secondary"),
                           ui::on_click([on_clone, diet] {
                             // Sends the diet as captured when this item was rendered.
                             if (on_clone) on_clone(diet);
                           }),
                           "Clone"))),
      ui::el(
          "div", ui::cls("resource-item-content"),
          ui::el("div", ui::cls("diet-ratio-display"),
                 ui::el("div", ui::cls("ratio-header"), "Ketogenic Ratio"),
                 ui::el("div", ui::cls("ratio-value " + status), ratio_text(ratio)),
                 ui::el("div", ui::cls("ratio-target"), "Target: " + ratio_text(diet.target_ratio)),
                 ui::el("div", ui::cls("ratio-status " + status),
                        ratio >= 1.0f ? "✓ Ketogenic" : "⚠ Non-Ketogenic")),
          ui::el("div", ui::cls("diet-macros"),
                 ui::el("div", ui::cls("macro"), "Calories: " + fixed(diet.kcal, 0)),
                 ui::el("div", ui::cls("macro"), "Protein: " + fixed(diet.protein, 1) + "g"),
                 ui::el("div", ui::cls("macro"), "Carbs: " + fixed(diet.carbs, 1) + "g"),
                 ui::el("div", ui::cls("macro"), "Fat: " + fixed(diet.fat, 1) + "g"),
                 ui::el("div", ui::cls("macro"), "Fiber: " + fixed(diet.fiber, 1) + "g"),
                 ui::el("div", ui::cls("macro"), "Water: " + fixed(diet.water, 0) + "ml"))));
}

ui::Node DietForm(const DietFormProps& p) {
  auto state = use_app_state();
  // The starting values are read on the first render only: a later `diet` never resets what was
  // typed.
  const auto& start = p.diet;
  // Takes the given member from the start diet when there is one, or else the fallback.
  auto pick = [&](float records::Diet::*field, float otherwise) {
    return start ? (*start).*field : otherwise;
  };
  DietFields f{
      .target_ratio = use_number_field(pick(&records::Diet::target_ratio, 2.0f)),
      .water = use_number_field(pick(&records::Diet::water, 0)),
      .fiber = use_number_field(pick(&records::Diet::fiber, 0)),
      .protein = use_number_field(pick(&records::Diet::protein, 0)),
      .carbs = use_number_field(pick(&records::Diet::carbs, 0)),
      .kcal = use_number_field(pick(&records::Diet::kcal, 0)),
      .fat = use_number_field(pick(&records::Diet::fat, 0)),
  };
  auto save = ui::use_action<Error>();
  const auto client_id = p.client_id;
  auto divisions = ui::use_resource(
      [client_id] { return fetch<DivisionList>(client_path(client_id) + "/division"); });

  float ratio =
      records::ketogenic_ratio(f.fat.get(), f.protein.get(), f.carbs.get(), f.fiber.get());
  std::string status = status_class(ratio);
  // Compared against the typed target, not the stored one.
  bool target_met = ratio >= f.target_ratio.get();
  bool saving = save.busy.get();

  auto on_save = p.on_save;
  auto on_cancel = p.on_cancel;
  auto on_submit = [=] {
    // Read untracked at submit time, so the handler uses the latest division load without
    // subscribing to it. That value is what save_diet checks.
    auto loaded = ui::untrack([&] { return divisions.state(); });
    // division_id 0 is only a placeholder; save_diet overwrites it.
    records::DietForCreate diet{
        .division_id = 0,
        .active = true,
        .target_ratio = f.target_ratio.peek(),
        .water = f.water.peek(),
        .fiber = f.fiber.peek(),
        .protein = f.protein.peek(),
        .carbs = f.carbs.peek(),
        .kcal = f.kcal.peek(),
        .fat = f.fat.peek(),
    };
    // The action's busy flag disables the Save button, and its error is shown under the form.
    save.run(save_diet(state, client_id, std::move(loaded), diet, on_save));
  };
  ui::Node cancel = ui::none();
  // Without show_cancel the form has no way to close itself; the section's Create button toggles
  // it instead.
  if (p.show_cancel) {
    cancel = ui::el("button", ui::cls("btn btn-secondary"), ui::type("button"),
                    ui::on_click([on_cancel] {
                      if (on_cancel) on_cancel();
                    }),
                    "Cancel");
  }
  return ui::el(
      "div", ui::cls("diet-form"), ui::el("h3", "Create New Diet"),
      ui::el(
          "div", ui::cls("ratio-feedback"),
          ui::el("div", ui::cls("ratio-display"),
                 "Current Ratio: ", ui::el("span", ui::cls(status), ratio_text(ratio))),
          ui::el("div", ui::cls("ratio-status"),
                 ui::el("span", ui::cls(status), ratio >= 1.0f ? "✓ Ketogenic" : "⚠ Non-Ketogenic"),
                 target_met ? " • Target met" : " • Below target")),
      ui::el("form", ui::on_submit(on_submit),
             ui::el("div", ui::cls("form-row"),
                    takes_focus(number_group("Target Ratio:", "target_ratio", f.target_ratio, "0.1",
                                             "1.0",
                                             ui::el("small", "Minimum 1.0:1 for ketogenic diet"))),
                    number_group("Calories:", "kcal", f.kcal, "1", nullptr),
                    number_group("Protein (g):", "protein", f.protein, "0.01", "0"),
                    number_group("Carbs (g):", "carbs", f.carbs, "0.01", "0")),
             ui::el("div", ui::cls("form-row"), number_group("Fat (g):", "fat", f.fat, "0.01", "0"),
                    number_group("Fiber (g):", "fiber", f.fiber, "0.01", "0"),
                    number_group("Water (ml):", "water", f.water, "1", nullptr)),
             ui::el("div", ui::cls("form-actions"),
                    ui::el("button", ui::cls("btn btn-primary"), ui::type("submit"),
                           ui::disabled(saving), saving ? "Saving..." : "Save Diet"),
                    std::move(cancel))),
      error_line(save.error.get()));
}

}  // namespace app
