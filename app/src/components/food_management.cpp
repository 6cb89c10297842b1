/*
 * Shows the custom foods fetched from the server as a searchable list, with a form to add a food
 * and, on each row, an edit form and a delete button. FoodManagement owns the list state:
 * load_foods fills it, keeping only the answer of the newest request, and a memo narrows it to the
 * search text through filter_foods. Rows are FoodItem components that run their own edits and
 * deletes, then call back into the page to reload the list, report an error or move the focus.
 * After a create, the page remembers which ids it showed so the new row can take the focus; after
 * a delete, the heading takes it.
 */
#include "app/src/components/food_management.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "app/src/components/food_forms.hpp"
#include "app/src/components/food_units.hpp"
#include "app/src/components/trust_indicator.hpp"
#include "app/src/main/hc.hpp"
#include "records/records.hpp"
#include "ui/action.hpp"
#include "ui/scope.hpp"

namespace app {
namespace {

using records::Food;
using Foods = std::vector<Food>;
using Errors = std::vector<Error>;

// Lower-cases byte by byte with std::tolower, so only single-byte letters change; it is applied to
// both the query and the searched texts, so matching ignores their case.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Example: "  egg " gives "egg", and "   " gives the empty string, since the last non-blank then
// lies before the first.
std::string trimmed(const std::string& text) {
  auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  auto first = std::find_if_not(text.begin(), text.end(), blank);
  auto last = std::find_if_not(text.rbegin(), text.rend(), blank).base();
  return first < last ? std::string(first, last) : std::string();
}

// Signal handles and a shared counter, copied into each load so that the page and all of its loads
// work on the same state.
struct LoadState {
  ui::Signal<std::optional<Foods>> foods;
  ui::Signal<bool> loading;
  ui::Signal<Errors> errors;
  // Only the latest load may set the list: an older answer arriving late is dropped.
  std::shared_ptr<std::uint64_t> latest;
};

ui::Task<void> load_foods(LoadState s) {
  // Each load takes the next number. A load that finds the counter has moved on while it waited
  // returns without touching the list, the errors or the loading flag, and the newer load sets
  // them instead.
  const std::uint64_t mine = ++*s.latest;
  s.loading.set(true);
  // Errors from earlier loads and deletes are cleared as each load starts.
  s.errors.set({});
  const std::string path = "/api/food";
  auto outcome = co_await get(path);
  if (mine != *s.latest) co_return;
  // A failure only adds an error. foods keeps what it held, so the previous list stays on screen,
  // or nothing is listed if no load has succeeded yet.
  auto fail = [&](Error e) {
    s.errors.update([&](Errors& list) { list.push_back(std::move(e)); });
  };
  if (!outcome) {
    fail(Error::network(outcome.error(), "Error loading foods"));
  } else if (!outcome->ok()) {
    fail(Error::generic("Failed to load foods: HTTP " + net::status_text(outcome->status)));
  } else if (auto list = records::read<Foods>(outcome->body); !list) {
    fail(Error::generic("Failed to parse food list"));
  } else {
    // Component foods are kept with their recipes; this page is for the foods typed in.
    std::erase_if(*list, [](const Food& f) { return f.food_type != records::FoodType::Custom; });
    s.foods.set(std::move(*list));
  }
  // Reached on every path of the newest load, so the loading flag is cleared whether the load
  // failed or not.
  s.loading.set(false);
}

// on_change runs only when the server accepted the delete; each failure goes to on_error instead
// and leaves the list as it was.
ui::Task<void> delete_food(std::int64_t id, ui::Signal<bool> deleting,
                           ui::Callback<void()> on_change, ui::Callback<void(Error)> on_error) {
  deleting.set(true);
  const std::string path = "/api/food/" + std::to_string(id);
  auto outcome = co_await del(path);
  if (!outcome) {
    on_error(Error::network(outcome.error(), "Error deleting food"));
  } else if (outcome->status == 409) {
    on_error(Error::generic(
        "Cannot delete this food because it is used in one or more recipes. Please remove it "
        "from recipes first."));
  } else if (!outcome->ok()) {
    on_error(Error::generic("Failed to delete food: HTTP " + net::status_text(outcome->status)));
  } else {
    on_change();
  }
  // Set back on every path, so the button is enabled again after a failure.
  deleting.set(false);
}

std::string_view type_name(records::FoodType type) {
  switch (type) {
    case records::FoodType::Generic:
      return "Generic";
    case records::FoodType::Custom:
      return "Custom";
    case records::FoodType::Component:
      return "Component";
  }
  // Reached only for a value outside the three cases.
  return "Generic";
}

}  // namespace

std::vector<Food> filter_foods(const std::vector<Food>& foods, const std::string& query) {
  // A blank-only query returns a copy of the whole list. Otherwise the needle is the query
  // lower-cased but not trimmed: "Oat" matches the title "Rolled oats", but " oat" does not match
  // "Oatmeal", which has no space before it.
  if (trimmed(query).empty()) return foods;
  const std::string needle = lower(query);
  std::vector<Food> out;
  for (const Food& food : foods) {
    bool found = lower(food.title).find(needle) != std::string::npos ||
                 (food.description && lower(*food.description).find(needle) != std::string::npos);
    if (found) out.push_back(food);
  }
  return out;
}

ui::Node FoodManagement(const FoodManagementProps& p) {
  auto scope = ui::use_scope();
  // The counter comes from use_hook as a shared pointer, so every copy of LoadState and every load
  // point at the same number.
  LoadState s{ui::use_signal<std::optional<Foods>>(std::nullopt), ui::use_signal(false),
              ui::use_signal(Errors{}),
              ui::use_hook([] { return std::make_shared<std::uint64_t>(0); })};
  auto search_query = ui::use_signal(std::string());
  auto show_create_form = ui::use_signal(false);
  // Recomputed from the loaded list and the query; empty while nothing has loaded.
  auto filtered_foods = ui::use_memo([s, search_query] {
    auto foods = s.foods.get();
    return foods ? filter_foods(*foods, search_query.get()) : Foods{};
  });
  // The list reloads on the page's own scope: a row that asked for it may be gone by then.
  auto load = ui::use_hook(
      [&] { return ui::Callback<void()>([scope, s] { scope.spawn(load_foods(s)); }); });
  // Appends to the same errors signal that load_foods clears, so a row's delete error stays shown
  // until the next load starts.
  auto on_error = ui::use_hook([&] {
    return ui::Callback<void(Error)>([errors = s.errors](Error e) {
      errors.update([&](Errors& l) { l.push_back(std::move(e)); });
    });
  });
  // Focus: the row of a food just created (one not among those shown before), and after a
  // delete the list's heading, whose autofocus value counts the deletes.
  auto shown_before = ui::use_signal<std::optional<std::set<std::int64_t>>>(std::nullopt);
  auto deletes = ui::use_signal<std::uint64_t>(0);
  // Records the ids shown before the reload, so that afterwards the id missing from that set marks
  // the new food; then it closes the form and reloads. Example: with foods 4 and 7 shown, a newly
  // created food 9 comes back as the only fresh row.
  auto on_created = ui::use_hook([&] {
    return ui::Callback<void()>([show_create_form, load, shown_before, foods = s.foods] {
      std::set<std::int64_t> ids;
      if (auto list = foods.peek()) {
        for (const auto& f : *list) ids.insert(f.id);
      }
      shown_before.set(std::move(ids));
      show_create_form.set(false);
      load();
    });
  });
  // Clears the snapshot so that no row takes the focus after the reload, and counts the delete,
  // which changes the heading's autofocus value.
  auto on_deleted = ui::use_hook([&] {
    return ui::Callback<void()>([shown_before, deletes] {
      shown_before.set(std::nullopt);
      deletes.set(deletes.peek() + 1);
    });
  });
  // The list is fetched from an effect rather than during the render.
  ui::use_effect([load] { ui::untrack([&] { load(); }); });

  const auto errors = s.errors.get();
  const auto foods = s.foods.get();
  const bool loading = s.loading.get();
  const bool creating = show_create_form.get();
  const std::string query = search_query.get();
  const auto shown = filtered_foods.get();

  ui::Node error_list = ui::none();
  if (!errors.empty()) {
    std::vector<ui::Node> lines;
    for (const Error& e : errors)
      lines.push_back(
          ui::el("div", ui::cls("error-message"), ui::attr("role", "alert"), e.display()));
    error_list = ui::el("div", ui::cls("error-messages"), std::move(lines));
  }

  ui::Node content;
  // Before any success, this is blank while the first load is running, and a failure notice once
  // it has stopped with no list.
  if (!foods) {
    content = loading ? ui::el("div") : ui::el("div", ui::cls("no-data"), "Failed to load foods");
  } else if (!shown.empty()) {
    std::vector<ui::Node> items;
    const auto before = shown_before.get();
    for (const Food& food : shown) {
      // No row is fresh until a create has taken the snapshot, so the first load focuses no row.
      bool fresh = before && !before->contains(food.id);
      // Keyed by food id, so each row stays tied to its food across reloads and filters.
      items.push_back(
          ui::component(&FoodItem, FoodItemProps{food, p.client, load, on_error, on_deleted, fresh})
              .with_key(food.id));
    }
    content = ui::el("div", ui::cls("food-list"), std::move(items));
  } else if (!trimmed(query).empty()) {
    content = ui::el("div", ui::cls("no-data"), "No foods found matching '" + query + "'");
  } else {
    content = ui::el("div", ui::cls("no-data"), ui::el("h4", "No Custom Foods"),
                     ui::el("p", "Create your first custom food using the button above."));
  }

  return ui::el(
      "div", ui::id("food"), ui::attr("role", "main"), std::move(error_list),
      ui::el("div", ui::cls("section-header"),
             ui::el("h2", ui::attr("tabindex", "-1"),
                    ui::attr("autofocus", deletes.get() ? std::to_string(deletes.get()) : ""),
                    "Custom Foods for " + p.client.title),
             ui::el("button", ui::cls("btn btn-primary"), ui::on_click([show_create_form] {
                      // Toggles the form; the button reads Cancel while the form is open, and a
                      // successful create closes it through on_created.
                      show_create_form.set(!show_create_form.peek());
                    }),
                    creating ? "Cancel" : "Create New Food")),
      creating ? ui::component(&FoodCreateForm, FoodCreateFormProps{p.client, on_created})
               : ui::none(),
      ui::el(
          "div", ui::cls("food-search-container"),
          ui::el("input", ui::cls("form-group input"), ui::type("text"),
                 ui::placeholder("Search custom foods..."),
                 ui::attr("aria-label", "Search custom foods"), ui::value(query),
                 ui::on_input([search_query](std::string v) { search_query.set(std::move(v)); })),
          ui::el("button", ui::cls("btn btn-secondary"),
                 ui::on_click([search_query] { search_query.set(""); }), "Clear")),
      loading ? ui::el("div", ui::cls("loading"), "Loading foods...") : ui::none(),
      std::move(content));
}

ui::Node FoodItem(const FoodItemProps& p) {
  auto editing = ui::use_signal(false);
  auto deleting = ui::use_signal(false);
  // Closes the editor before asking the page to reload, so the row returns to its view with the
  // saved values.
  auto on_updated = ui::use_hook([&] {
    return ui::Callback<void()>([editing, on_change = p.on_change] {
      editing.set(false);
      on_change();
    });
  });

  const Food& food = p.food;
  const bool is_editing = editing.get();
  const bool is_deleting = deleting.get();
  // Stored per-gram values are shown per 100 g with one decimal, e.g. carbs 0.123 as "Carbs:
  // 12.3g". Fiber is edited in the form but not shown here.
  const std::string nutrition = "Carbs: " + per_100g_one_decimal(food.carbs) +
                                "g | Protein: " + per_100g_one_decimal(food.protein) +
                                "g | Fat: " + per_100g_one_decimal(food.fat) +
                                "g | Kcal: " + per_100g_one_decimal(food.kcal);
  // The row's id and callbacks are copied into the handler, so the spawned delete holds its own
  // copies of them.
  auto on_delete = [id = food.id, deleting, on_change = p.on_change, on_deleted = p.on_deleted,
                    on_error = p.on_error] {
    // After a delete has gone through, on_deleted (when the page gave one) moves the focus before
    // on_change reloads the list.
    ui::Callback<void()> gone = [on_change, on_deleted] {
      if (on_deleted) on_deleted();
      on_change();
    };
    ui::spawn(delete_food(id, deleting, gone, on_error));
  };
  auto row = ui::el(
      "div", ui::cls("food-item"),
      ui::el(
          "div", ui::cls("food-item-info"),
          ui::el("div", ui::cls("food-item-title"), ui::el("h4", food.title),
                 ui::el("span",
                        ui::cls(food.food_type == records::FoodType::Custom ? "food-type-custom"
                                                                            : "food-type-generic"),
                        type_name(food.food_type)),
                 ui::component(&TrustIndicator, TrustIndicatorProps{food.trust_level, false})),
          food.description ? ui::el("div", ui::cls("food-item-description"), *food.description)
                           : ui::none(),
          ui::el("div", ui::cls("food-item-nutrition"), nutrition),
          // Stored per gram, shown as on a label.
          ui::el("div", ui::cls("food-item-basis"), "per 100 g")),
      ui::el("div", ui::cls("food-item-actions"),
             ui::el("button", ui::cls("btn btn-sm btn-secondary"),
                    ui::on_click([editing] { editing.set(!editing.peek()); }),
                    is_editing ? "Cancel" : "Edit"),
             ui::el("button", ui::cls("btn btn-sm btn-danger"), ui::disabled(is_deleting),
                    ui::on_click(on_delete), is_deleting ? "Deleting..." : "Delete")));
  // A row just created takes the focus when it appears (the attribute acts only then).
  if (p.take_focus) {
    row.attrs.push_back({"tabindex", "-1"});
    row.attrs.push_back({"autofocus", ""});
  }
  // While editing, the edit form follows the row as a sibling; it saves through on_updated, which
  // closes it.
  return ui::fragment(
      std::move(row),
      is_editing ? ui::component(&FoodEditForm, FoodEditFormProps{food, p.client, on_updated})
                 : ui::none());
}

}  // namespace app
