/*
 * Manages one client's diet divisions. DivisionSection owns the list, the error and the form flag.
 * It reloads through a resource that reads a revision counter, which creating, cloning and
 * activating all bump. Each load fetches the divisions and then the diets, so the section can warn
 * when the active diet was built on another division than the active one. DivisionItem shows one
 * division with Activate and Clone. DivisionForm edits meals in key-stable rows and allows Save
 * only when the total is within 0.1 of 100.
 */
#include "app/src/components/diet_division_management.hpp"

#include <cmath>
#include <string>
#include <utility>

#include "app/src/components/client_resource_section.hpp"
#include "app/src/components/form_parts.hpp"
#include "app/src/components/number_field.hpp"
#include "app/src/main/assets.hpp"
#include "app/src/main/hc.hpp"
#include "records/records.hpp"
#include "ui/scope.hpp"

namespace app {
namespace {

using DivisionList = std::vector<records::Division>;
using Revision = ui::Signal<std::uint64_t>;
using Message = ui::Signal<std::optional<std::string>>;

std::string divisions_path(std::int64_t client_id) {
  return "/api/client/" + std::to_string(client_id) + "/division";
}

// Any change to the counter reruns the load that reads it; the value itself carries no meaning.
void bump(Revision revision) {
  revision.update([](std::uint64_t& n) { ++n; });
}

// One run of the section's load: the divisions (or why not), then the active diet's division.
struct PlanLoad {
  std::optional<DivisionList> divisions;
  std::optional<std::string> error;
  std::optional<std::int64_t> diet_division_id;
};

// Always yields a result. A failure with the divisions becomes a message, and a failure with the
// diets only leaves `diet_division_id` empty.
ui::Task<std::optional<PlanLoad>> load_plan(std::int64_t client_id) {
  PlanLoad result;
  auto path = divisions_path(client_id);
  auto outcome = co_await get(path);
  // The three messages tell a transport failure, a bad status and an unreadable body apart.
  if (!outcome) {
    result.error = "Network error loading divisions";
  } else if (!outcome->ok()) {
    result.error = "Failed to load divisions";
  } else if (auto list = records::read<DivisionList>(outcome->body)) {
    result.divisions = std::move(*list);
  } else {
    result.error = "Failed to parse division data";
  }
  // Whatever the divisions gave: the banner needs the active diet's division.
  auto diets_path = "/api/client/" + std::to_string(client_id) + "/diet";
  auto diets = co_await get(diets_path);
  if (diets && diets->ok()) {
    if (auto list = records::read<std::vector<records::Diet>>(diets->body)) {
      // The first active diet wins. With none active, the id stays empty and no banner can show.
      for (const auto& diet : *list) {
        if (diet.active) {
          result.diet_division_id = diet.division_id;
          break;
        }
      }
    }
  }
  co_return result;
}

// Posts an existing division's meals and snacks as a new division for the same client.
ui::Task<void> clone_division(std::int64_t client_id, records::DivisionConfig config,
                              Revision revision) {
  auto path = divisions_path(client_id);
  auto body = records::write(records::DivisionForCreate{std::move(config)});
  co_await post(path, std::move(body));
  bump(revision);  // whatever came of it
}

ui::Task<void> activate_division(std::int64_t client_id, std::int64_t division_id, Message error,
                                 ui::Callback<void()> on_activated) {
  auto path = divisions_path(client_id) + "/" + std::to_string(division_id) + "/active/true";
  auto outcome = co_await put(path);
  if (!outcome) {
    error.set("Network error activating division");
  } else if (!outcome->ok()) {
    error.set("Failed to activate division");
  } else {
    // This item's message is cleared on success. `on_activated` then bumps the section's revision
    // so that the list reloads with the new active flag.
    error.set(std::nullopt);
    if (on_activated) on_activated();
  }
}

ui::Task<void> create_division(std::int64_t client_id, records::DivisionConfig config,
                               Message error, ui::Callback<void()> on_created) {
  auto path = divisions_path(client_id);
  auto body = records::write(records::DivisionForCreate{std::move(config)});
  auto outcome = co_await post(path, std::move(body));
  // On failure the form stays open under the message. On success, the section's `on_created`
  // closes the form and bumps the revision.
  if (!outcome) {
    error.set("Network error creating division");
  } else if (!outcome->ok()) {
    error.set("Failed to create division");
  } else if (on_created) {
    on_created();
  }
}

// Joins each item as its name and percentage to one decimal, e.g. "Breakfast (50.0%), Dinner
// (50.0%)". No items give an empty string.
std::string describe(const std::vector<records::MealDivisionItem>& items) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += ", ";
    out += item.name + " (" + fixed(item.percentage, 1) + "%)";
  }
  return out;
}

struct DivisionSectionProps {
  std::int64_t client_id = 0;
  Revision revision;
  friend bool operator==(const DivisionSectionProps&, const DivisionSectionProps&) = default;
};

// The section of one client; DietDivisionManagement keys it by the client.
ui::Node DivisionSection(const DivisionSectionProps& p) {
  const auto client_id = p.client_id;
  auto revision = p.revision;
  auto divisions = ui::use_signal(DivisionList{});
  auto error = ui::use_signal<std::optional<std::string>>(std::nullopt);
  auto show_form = ui::use_signal(false);
  auto active_diet_division_id = ui::use_signal<std::optional<std::int64_t>>(std::nullopt);
  auto scope = ui::use_scope();
  // A newer load abandons an older one, so a slow old answer never lands over a fresh one.
  auto load = ui::use_resource([client_id, revision] {
    // Reading the revision inside the resource ties each bump to a fresh load.
    revision.get();
    return load_plan(client_id);
  });
  ui::use_effect([load, divisions, error, active_diet_division_id] {
    auto run = load.state();
    // Only a finished load that has a value touches the signals, so the previous list stays during
    // loading.
    if (run.status != ui::LoadStatus::ready || !run.value) return;
    // A failure keeps the last list on screen under its message.
    if (run.value->divisions) divisions.set(*run.value->divisions);
    // Replaced on every finished load, so a good load clears an old message.
    error.set(run.value->error);
    // A load without an active diet keeps the previously known id.
    if (run.value->diet_division_id) active_diet_division_id.set(run.value->diet_division_id);
  });

  struct Handlers {
    ui::Callback<void()> on_create_click;
    ui::Callback<void()> on_created;
    ui::Callback<void()> on_cancel;
    ui::Callback<void()> on_activated;
    ui::Callback<void(records::Division)> on_clone;
  };
  // Built once per section, so the callbacks stay the same across renders and the children's props
  // can compare equal.
  const auto& h = ui::use_hook([&] {
    return Handlers{
        .on_create_click = [show_form] { show_form.set(!show_form.peek()); },
        .on_created =
            [show_form, revision] {
              show_form.set(false);
              bump(revision);
            },
        .on_cancel = [show_form] { show_form.set(false); },
        .on_activated = [revision] { bump(revision); },
        // On the section: the reload after it must happen even if the list is being redrawn.
        .on_clone =
            [scope, client_id, revision](records::Division division) {
              scope.spawn(clone_division(client_id, std::move(division.divisions), revision));
            },
    };
  });

  bool loading = load.status() == ui::LoadStatus::loading;
  auto list = divisions.get();
  auto message = error.get();

  ui::Node banner = ui::none();
  // Compares the active division with the one the active diet was built on. With active division 4
  // and a diet on 3, the warning shows. With no active division or no diet id, nothing shows.
  if (auto diet_division = active_diet_division_id.get()) {
    for (const auto& division : list) {
      if (!division.active) continue;
      if (division.id != *diet_division) {
        banner = ui::el("div", ui::cls("resource-error"),
                        "⚠️ Division Mismatch: Your active diet uses a different division "
                        "configuration than your current active division. Consider creating a new "
                        "diet with the current active division.");
      }
      break;
    }
  }

  std::vector<ui::Node> items;
  for (const auto& division : list) {
    // Keyed by division id, so each item keeps its own activation error when the list changes.
    items.push_back(ui::component(&DivisionItem, DivisionItemProps{division, client_id,
                                                                   h.on_activated, h.on_clone})
                        .with_key(division.id));
  }
  // Empty only after a load that finished without an error, so the empty message never shows
  // during loading or with an error.
  bool empty = list.empty() && !loading && !message;

  ClientResourceSectionProps section;
  section.title = "Diet Divisions";
  section.loading = loading;
  section.error = message;
  section.show_create_form = show_form.get();
  section.create_button_text = "Add Division";
  section.on_create_click = h.on_create_click;
  // Built on every render, but ClientResourceSection shows it only while `show_form` is set.
  section.create_form =
      ui::component(&DivisionForm, DivisionFormProps{client_id, h.on_created, h.on_cancel});
  section.list_content = ui::fragment(std::move(items));
  section.empty_message = "No divisions configured. Add a division to organize meals and snacks.";
  section.is_empty = empty;
  return ui::fragment(std::move(banner), ui::component(&ClientResourceSection, std::move(section)));
}

// One meal of the form; the key stays with the meal when an earlier one is removed, and the
// percentage field keeps what was typed (see NumberField).
struct MealRow {
  std::uint64_t key = 0;
  std::string name;
  float percentage = 0;
  // The field shows `typed`. Text that does not parse leaves `percentage` at its last parsed
  // value.
  std::string typed;
  friend bool operator==(const MealRow&, const MealRow&) = default;
};

MealRow meal_row(std::uint64_t key, std::string name, float percentage) {
  return MealRow{key, std::move(name), percentage, shortest(percentage)};
}

std::vector<records::MealDivisionItem> items_of(const std::vector<MealRow>& rows) {
  std::vector<records::MealDivisionItem> items;
  for (const auto& row : rows) items.push_back({row.name, row.percentage});
  return items;
}

}  // namespace

float division_total(const std::vector<records::MealDivisionItem>& meals,
                     const std::vector<records::MealDivisionItem>& snacks) {
  // Sums meals and snacks as floats; e.g. 33.3 + 33.3 + 33.4 comes out near 100 rather than
  // exactly 100.
  float total = 0.0f;
  for (const auto& meal : meals) total += meal.percentage;
  for (const auto& snack : snacks) total += snack.percentage;
  return total;
}

bool division_valid(float total) {
  // The tolerance absorbs float rounding: 99.95 passes and 99.8 fails.
  return std::fabs(total - 100.0f) < 0.1f;
}

ui::Node DietDivisionManagement(const DietDivisionManagementProps& p) {
  auto client_id = p.client.id;
  // Keying the section by client id gives a new client a fresh section, with its own signals and
  // load.
  return ui::fragment(
      ui::stylesheet(std::string(DIET_DIVISION_CSS)),
      ui::component(&DivisionSection, DivisionSectionProps{client_id, p.plan_revision})
          .with_key(client_id));
}

ui::Node DivisionItem(const DivisionItemProps& p) {
  // Each item holds its own activation error, shown beneath it.
  auto error = ui::use_signal<std::optional<std::string>>(std::nullopt);

  const auto& division = p.division;
  std::string content = "Meals: " + describe(division.divisions.meals);
  if (!division.divisions.snacks.empty()) content += " + " + describe(division.divisions.snacks);
  auto client_id = p.client_id;
  auto division_id = division.id;
  auto on_activated = p.on_activated;
  auto on_clone = p.on_clone;
  ui::Node activate = ui::none();
  // Only inactive divisions offer Activate.
  if (!division.active) {
    activate = ui::el("button", ui::cls("btn btn-sm btn-primary"), ui::on_click([=] {
                        ui::spawn(activate_division(client_id, division_id, error, on_activated));
                      }),
                      "Activate");
  }
  auto message = error.get();
  return ui::el("div", ui::cls(division.active ? "resource-item active" : "resource-item"),
                ui::el("div", ui::cls("resource-item-header"),
                       ui::el("div", ui::cls("resource-item-title"), division.label()),
                       ui::el("div", ui::cls("resource-item-actions"), std::move(activate),
                              ui::el("button", ui::cls("btn btn-sm btn-secondary"),
                                     ui::on_click([on_clone, division] {
                                       // The whole division is passed up; the section posts its
                                       // meals and snacks as a new division.
                                       if (on_clone) on_clone(division);
                                     }),
                                     "Clone"))),
                ui::el("div", ui::cls("resource-item-content"), content),
                message
                    ? ui::el("div", ui::cls("resource-error"), ui::attr("role", "alert"), *message)
                    : ui::none());
}

ui::Node DivisionForm(const DivisionFormProps& p) {
  // Starts with two meals at 50% each, so the form is valid before any edit. Keys 0 and 1 are
  // taken, hence `next_key` starts at 2.
  auto rows = ui::use_signal(
      std::vector<MealRow>{meal_row(0, "Breakfast", 50.0f), meal_row(1, "Dinner", 50.0f)});
  auto next_key = ui::use_signal<std::uint64_t>(2);
  // The form has no editor for snacks: they are always sent empty.
  auto snacks = ui::use_signal(std::vector<records::MealDivisionItem>{});
  auto error = ui::use_signal<std::optional<std::string>>(std::nullopt);

  auto meals = rows.get();
  float total = division_total(items_of(meals), snacks.get());
  bool valid = division_valid(total);

  std::vector<ui::Node> inputs;
  for (const auto& meal : meals) {
    auto key = meal.key;
    // Rows are found by key, not index, so an edit still lands on its own row after an earlier row
    // is removed.
    auto edit = [rows, key](auto change) {
      rows.update([&](std::vector<MealRow>& all) {
        for (auto& row : all) {
          if (row.key == key) change(row);
        }
      });
    };
    inputs.push_back(ui::el(
        "div", ui::cls("meal-input"), ui::key(std::to_string(key)),
        ui::el("input", ui::type("text"), ui::placeholder("Meal name"),
               ui::attr("aria-label", "Meal name"), ui::value(meal.name),
               ui::on_input(
                   [edit](const std::string& v) { edit([&](MealRow& row) { row.name = v; }); })),
        ui::el("input", ui::type("number"), ui::attr("min", "0"), ui::attr("max", "100"),
               ui::attr("step", "0.1"), ui::attr("aria-label", "Percentage of the day"),
               ui::value(meal.typed), ui::on_input([edit](const std::string& v) {
                 edit([&](MealRow& row) {
                   row.typed = v;
                   if (auto number = parse_float(v)) row.percentage = *number;
                 });
               })),
        ui::el("span", "%"),
        ui::el("button", ui::cls("btn btn-sm btn-danger"), ui::attr("aria-label", "Remove meal"),
               ui::on_click([rows, key] {
                 if (rows.peek().size() < 2) return;  // a division keeps at least one meal
                 rows.update([key](std::vector<MealRow>& all) {
                   std::erase_if(all, [key](const MealRow& row) { return row.key == key; });
                 });
               }),
               "×")));
  }
  if (!inputs.empty()) inputs.front() = takes_focus(std::move(inputs.front()));

  auto client_id = p.client_id;
  auto on_created = p.on_created;
  auto on_cancel = p.on_cancel;
  auto feedback = "Total: " + fixed(total, 1) + (valid ? "% ✓" : "% (must equal 100%)");
  auto message = error.get();
  return ui::el(
      "div", ui::cls("form-section"), ui::el("h3", "Add Division"),
      ui::el("div", ui::cls("division-inputs"), ui::el("h4", "Meals"), std::move(inputs),
             ui::el("button", ui::cls("btn btn-sm"), ui::on_click([rows, next_key] {
                      // Keys only grow, so a new row never reuses a removed row's key.
                      auto key = next_key.peek();
                      next_key.set(key + 1);
                      rows.update([key](std::vector<MealRow>& all) {
                        all.push_back(meal_row(key, "New Meal", 0.0f));
                      });
                    }),
                    "Add Meal")),
      ui::el("div", ui::cls("validation-feedback"),
             ui::el("span", ui::cls(valid ? "compliant" : "non-compliant"), feedback)),
      message ? ui::el("div", ui::cls("error-message"), ui::attr("role", "alert"), *message)
              : ui::none(),
      ui::el("div", ui::cls("form-actions"),
             ui::el("button", ui::cls("btn btn-primary"), ui::disabled(!valid), ui::on_click([=] {
                      // Reads the rows at click time. Save is disabled unless the rendered total
                      // is valid.
                      records::DivisionConfig config{items_of(rows.peek()), snacks.peek()};
                      ui::spawn(create_division(client_id, std::move(config), error, on_created));
                    }),
                    "Save"),
             ui::el("button", ui::cls("btn btn-secondary"), ui::on_click([on_cancel] {
                      if (on_cancel) on_cancel();
                    }),
                    "Cancel")));
}

}  // namespace app
