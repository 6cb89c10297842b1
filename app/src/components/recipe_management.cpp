/*
 * Shows one client's recipes in sections for meals, snacks and components, and lets each row be
 * renamed, retyped, deleted or opened. RecipeManagement loads the list as a resource and hands
 * every row a reload callback and a delete callback. When the create dialog reports a new recipe,
 * the ids shown so far are remembered, so the row the reload adds takes the focus. Each delete
 * bumps a counter and records the recipe's type, which moves the focus to a section heading. Each
 * RecipeItem keeps its edit state in its own signals and runs save or remove as spawned tasks that
 * report failures in the row's error line.
 */
#include "app/src/components/recipe_management.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/src/components/form_parts.hpp"
#include "app/src/components/recipe_type.hpp"
#include "app/src/error/error.hpp"
#include "app/src/main/hc.hpp"
#include "app/src/main/percent_encoding.hpp"
#include "app/src/main/route.hpp"
#include "records/records.hpp"
#include "ui/router.hpp"

namespace app {
namespace {

using records::Recipe;
using records::RecipeType;
using ErrorCell = ui::Signal<std::optional<Error>>;

// Both an empty string and a string of whitespace count as blank, because find_first_not_of
// returns npos for each.
bool is_blank(std::string_view text) {
  return text.find_first_not_of(" \t\n\r\f\v") == std::string_view::npos;
}

std::string recipe_path(std::int64_t id) {
  return "/api/recipe/" + std::to_string(id);
}

ui::Task<ui::Loaded<std::vector<Recipe>>> load_recipes(std::int64_t client_id) {
  return fetch<std::vector<Recipe>>("/api/recipe?client_id=" + std::to_string(client_id));
}

// Title first, then type; the first failure stops the save and leaves the row in editing with
// what the user typed. A title saved before a failed type change stays saved.
ui::Task<void> save(Recipe recipe, std::string title, RecipeType type, ErrorCell error,
                    ui::Signal<bool> editing, ui::Callback<void()> on_update) {
  // Clears the error from an earlier attempt before anything is sent, so an old message never sits
  // next to a new try.
  error.set(std::nullopt);
  // A field is sent only when it differs from the loaded recipe. If neither field changed, no
  // request is made and the row just leaves editing and reloads.
  if (title != recipe.title) {
    // Encoded: a "/", "?", "#" or "%" in a title would otherwise change the path it is sent to.
    auto path = recipe_path(recipe.id) + "/title/" + percent_encode(title);
    auto outcome = co_await put(path);
    if (!outcome) {
      error.set(Error::network(outcome.error(), "Failed to update title"));
      co_return;
    }
    // Here the request arrived but the service answered with a status that is not ok, which is a
    // different failure from a transport error.
    if (!outcome->ok()) {
      error.set(Error::generic("Failed to save title: " + net::status_text(outcome->status)));
      co_return;
    }
  }
  if (type != recipe.recipe_type) {
    auto path = recipe_path(recipe.id) + "/recipe_type/" + std::string(recipe_type_value(type));
    auto outcome = co_await put(path);
    if (!outcome) {
      error.set(Error::network(outcome.error(), "Failed to update meal type"));
      co_return;
    }
    if (!outcome->ok()) {
      error.set(Error::generic("Failed to save meal type: " + net::status_text(outcome->status)));
      co_return;
    }
  }
  // Editing ends only after every needed request succeeded, and on_update then reloads the list,
  // which brings the saved values back in through props.
  editing.set(false);
  on_update();
}

ui::Task<void> remove(std::int64_t id, ErrorCell error, ui::Signal<bool> confirm,
                      ui::Signal<bool> deleting, ui::Callback<void()> on_update) {
  // deleting is set before the request and cleared after any outcome; on_delete checks it, so a
  // click during the request sends nothing.
  deleting.set(true);
  error.set(std::nullopt);
  auto path = recipe_path(id);
  auto outcome = co_await del(path);
  if (!outcome) {
    error.set(Error::network(outcome.error(), "Delete request failed"));
    // A failed delete also disarms the confirmation, so another try needs two clicks again.
    confirm.set(false);
  } else if (!outcome->ok()) {
    error.set(Error::generic("Failed to delete recipe: " + net::status_text(outcome->status)));
    confirm.set(false);
  } else {
    // On success the confirmation stays armed and only the callback runs.
    on_update();
  }
  deleting.set(false);
}

ui::Node type_options() {
  std::vector<ui::Node> options;
  // Adds one option per entry of RECIPE_TYPES, valued with the string that the row's select reads
  // back through recipe_type_from_value.
  for (auto type : RECIPE_TYPES) {
    options.push_back(ui::el("option", ui::attr("value", std::string(recipe_type_value(type))),
                             std::string(recipe_type_option(type))));
  }
  return ui::fragment(std::move(options));
}

// After a delete the focus goes to the heading of the section the recipe was in (or of the
// meals, which are always shown): `focus` is a count of deletes, and each new value moves it.
ui::Node section_title(std::string_view plural, std::size_t count, std::uint64_t focus = 0) {
  auto title = ui::el("h3", ui::cls("section-title"),
                      std::string(plural) + " (" + std::to_string(count) + ")");
  // tabindex -1 lets the heading receive focus without entering the tab order. With focus 0,
  // meaning no delete yet or not this heading, no focus attributes are added.
  if (focus > 0) {
    title.attrs.push_back({"tabindex", "-1"});
    title.attrs.push_back({"autofocus", std::to_string(focus)});
  }
  return title;
}

// What the list knows about the rows for the focus: which recipe was just created (any id not
// in `before`), and how rows report a delete.
struct RowFocus {
  std::optional<std::set<std::int64_t>> before;
  ui::Callback<void(RecipeType)> on_deleted;
};

ui::Node recipe_list(const std::vector<Recipe>& recipes, const ui::Callback<void()>& on_update,
                     const RowFocus& focus) {
  std::vector<ui::Node> items;
  for (const auto& recipe : recipes) {
    // before is set only between a create and the next delete. For example, with before {3, 5} and
    // a reload showing 3, 5 and 8, only row 8 takes the focus. With before unset, no row counts as
    // fresh.
    bool fresh = focus.before && !focus.before->contains(recipe.id);
    items.push_back(
        ui::component(&RecipeItem, RecipeItemProps{recipe, on_update, focus.on_deleted, fresh})
            .with_key(recipe.id));
  }
  return ui::el("div", ui::cls("recipe-list"), std::move(items));
}

}  // namespace

ui::Node RecipeManagement(const RecipeManagementProps& props) {
  auto dialog_open = ui::use_signal(false);
  const std::int64_t client_id = props.client.id;
  // The resource loads on the first render; the reload callback and Try Again both restart it.
  auto list = ui::use_resource([client_id] { return load_recipes(client_id); });
  // Each callback is built inside use_hook instead of as a new lambda in the render body.
  const auto& reload =
      ui::use_hook([list] { return ui::Callback<void()>([list] { list.restart(); }); });
  const auto& close = ui::use_hook(
      [dialog_open] { return ui::Callback<void()>([dialog_open] { dialog_open.set(false); }); });
  // The ids shown when the last recipe was created: the one the reload adds takes the focus.
  auto shown_before = ui::use_signal<std::optional<std::set<std::int64_t>>>(std::nullopt);
  auto deletes = ui::use_signal<std::uint64_t>(0);
  auto deleted_type = ui::use_signal(RecipeType::meal);
  // Takes a snapshot of the ids currently listed, then closes the dialog and reloads. If the list
  // had not loaded yet, the snapshot is empty, so every row of the reload counts as new.
  const auto& created = ui::use_hook([dialog_open, list, shown_before] {
    return ui::Callback<void()>([dialog_open, list, shown_before] {
      std::set<std::int64_t> ids;
      if (auto recipes = list.peek()) {
        for (const auto& r : *recipes) ids.insert(r.id);
      }
      shown_before.set(std::move(ids));
      dialog_open.set(false);
      list.restart();
    });
  });
  const auto& deleted = ui::use_hook([deletes, deleted_type, shown_before] {
    return ui::Callback<void(RecipeType)>([deletes, deleted_type, shown_before](RecipeType type) {
      // Dropping the snapshot stops a row of the next reload from taking the focus away from the
      // heading.
      shown_before.set(std::nullopt);
      deleted_type.set(type);
      // The count goes from 0 to 1 on the first delete and from 1 to 2 on the next. Each new value
      // is both the flag that picks a heading and the changed autofocus value.
      deletes.set(deletes.peek() + 1);
    });
  });

  auto create_button =
      ui::el("button", ui::cls("btn btn-primary btn-sm"),
             ui::on_click([dialog_open] { dialog_open.set(true); }), "Create Recipe");

  auto state = list.state();
  const RowFocus row_focus{shown_before.get(), deleted};
  const std::uint64_t delete_count = deletes.get();
  // Which section heading the focus goes to after a delete: that of the recipe's own type if
  // its section is still shown, else the meals'.
  auto focus_for = [&](RecipeType type, bool shown) -> std::uint64_t {
    // No heading takes the focus before the first delete.
    if (delete_count == 0) return 0;
    auto wanted = deleted_type.get();
    if (type == wanted) return delete_count;
    // For example, when the last snack is deleted, snacks is empty and its section is gone, so
    // wanted_shown is false and the meals heading takes the focus instead.
    if (type == RecipeType::meal && !shown) return delete_count;
    return 0;
  };
  ui::Node area;
  if (!state.value) {
    if (state.status == ui::LoadStatus::failed) {
      // A failed load says so and offers another try instead of loading for ever.
      area = ui::el("div", ui::cls("recipe-load-failed"),
                    ui::el("div", ui::cls("error"), ui::attr("role", "alert"),
                           "Failed to load recipes: " + state.error),
                    ui::el("button", ui::cls("btn btn-secondary btn-sm"),
                           ui::on_click([list] { list.restart(); }), "Try Again"));
    } else {
      area = ui::el("div", ui::cls("loading"), "Loading recipes...");
    }
  } else if (state.value->empty()) {
    // With no recipes only the meals section is drawn, still carrying the create button and the
    // delete count, because deleting the client's last recipe of any type ends up here.
    area = ui::el(
        "div", ui::cls("recipe-sections"),
        ui::el(
            "div", ui::cls("recipe-section"),
            ui::el("div", ui::cls("section-header"),
                   section_title("🍽️ Meals", 0, delete_count), std::move(create_button)),
            ui::el("div", ui::cls("no-recipes"), "No recipes found. Create your first recipe!")));
  } else {
    std::vector<Recipe> meals, snacks, components;
    for (const auto& recipe : *state.value) {
      switch (recipe.recipe_type) {
        case RecipeType::meal:
          meals.push_back(recipe);
          break;
        case RecipeType::snack:
          snacks.push_back(recipe);
          break;
        case RecipeType::component:
          components.push_back(recipe);
          break;
      }
    }
    // Meals are always shown, so this is true whenever the deleted recipe was a meal; for a snack
    // or a component it is whether that section still has rows after the reload.
    const bool wanted_shown =
        deleted_type.get() == RecipeType::meal ||
        (deleted_type.get() == RecipeType::snack ? !snacks.empty() : !components.empty());
    std::vector<ui::Node> sections;
    sections.push_back(ui::el("div", ui::cls("recipe-section"),
                              ui::el("div", ui::cls("section-header"),
                                     section_title("🍽️ Meals", meals.size(),
                                                   focus_for(RecipeType::meal, wanted_shown)),
                                     std::move(create_button)),
                              meals.empty() ? ui::none() : recipe_list(meals, reload, row_focus)));
    auto other = [&](std::string_view plural, RecipeType type, const std::vector<Recipe>& recipes) {
      // Empty snack and component sections are left out, unlike meals, whose section always holds
      // the create button.
      if (recipes.empty()) return;
      sections.push_back(
          ui::el("div", ui::cls("recipe-section"),
                 ui::el("div", ui::cls("section-header"),
                        section_title(plural, recipes.size(), focus_for(type, wanted_shown))),
                 recipe_list(recipes, reload, row_focus)));
    };
    other("🍪 Snacks", RecipeType::snack, snacks);
    other("🧩 Components", RecipeType::component, components);
    area = ui::el("div", ui::cls("recipe-sections"), std::move(sections));
  }

  // Keyed, so that opening or closing the dialog before the list leaves the list's elements
  // (and the button that had the focus) in place instead of building them again.
  return ui::el("div", ui::cls("recipe-management"),
                dialog_open.get()
                    ? ui::component(&RecipeModal, RecipeModalProps{client_id, close, created})
                          .with_key("dialog")
                    : ui::none(),
                std::move(area).with_key("list"));
}

// reset copies the props' title and type back into the row's signals when editing starts or is
// cancelled, and drops any unsaved edits, the error and an armed delete.
ui::Node RecipeItem(const RecipeItemProps& props) {
  const Recipe& recipe = props.recipe;
  auto editing = ui::use_signal(false);
  auto title = ui::use_signal(recipe.title);
  auto type = ui::use_signal(recipe.recipe_type);
  auto error = ui::use_signal<std::optional<Error>>(std::nullopt);
  auto confirm = ui::use_signal(false);
  auto deleting = ui::use_signal(false);

  auto reset = [=](bool edit) {
    editing.set(edit);
    title.set(recipe.title);
    type.set(recipe.recipe_type);
    error.set(std::nullopt);
    confirm.set(false);
  };
  auto on_save = [=] {
    // The typed text is checked before any request: a title of only spaces stops here with an
    // error, and the row stays in editing.
    if (is_blank(title.peek())) {
      error.set(Error::generic("Recipe title cannot be empty"));
      return;
    }
    // The task gets the title and type as they are at the click, so typing while the save runs
    // does not change what is sent.
    ui::spawn(save(recipe, title.peek(), type.peek(), error, editing, props.on_update));
  };
  auto on_delete = [=] {
    // Clicks are ignored while a delete runs; otherwise the first click only arms the
    // confirmation, and the second one sends the delete.
    if (deleting.peek()) return;
    if (!confirm.peek()) {
      confirm.set(true);
      return;
    }
    // gone reports the deleted recipe's type before the reload, so RecipeManagement knows which
    // heading should take the focus.
    ui::Callback<void()> gone = [on_update = props.on_update, on_deleted = props.on_deleted,
                                 type = recipe.recipe_type] {
      if (on_deleted) on_deleted(type);
      on_update();
    };
    ui::spawn(remove(recipe.id, error, confirm, deleting, gone));
  };

  bool is_editing = editing.get();
  bool armed = confirm.get();
  bool removing = deleting.get();
  ui::Node title_part;
  ui::Node controls;
  if (is_editing) {
    title_part = ui::el(
        "div", ui::cls("recipe-editing"),
        ui::el("input", ui::cls("title-input"), ui::type("text"), ui::value(title.get()),
               ui::placeholder("Recipe title"), ui::attr("required", ""),
               ui::attr("aria-label", "Recipe title"), ui::attr("autofocus", ""),
               ui::on_input([title](std::string v) { title.set(std::move(v)); })),
        ui::el("select", ui::cls("recipe-type-selector"), ui::attr("aria-label", "Recipe type"),
               type_options(), ui::value(std::string(recipe_type_value(type.get()))),
               ui::on_change(
                   [type](const ui::Event& e) { type.set(recipe_type_from_value(e.value)); })));
    // Once armed, the delete button turns red and reads Confirm Delete, and the warning appears
    // under the buttons.
    controls = ui::fragment(
        ui::el(
            "div", ui::cls("btn-group"),
            ui::el("button", ui::cls("btn btn-sm btn-success"), ui::on_click(on_save), "Save"),
            ui::el("button", ui::cls(armed ? "btn btn-sm btn-danger" : "btn btn-sm btn-secondary"),
                   ui::disabled(removing), ui::on_click(on_delete),
                   removing ? "Deleting..." : (armed ? "Confirm Delete" : "Delete")),
            ui::el("button", ui::cls("btn btn-sm btn-secondary"),
                   ui::on_click([reset] { reset(false); }), "Cancel")),
        armed ? ui::el("div", ui::cls("delete-warning"),
                       "⚠️ This will permanently delete the recipe and all its foods")
              : ui::none());
  } else {
    title_part = ui::el(
        "div", ui::cls("recipe-info"), ui::el("span", ui::cls("recipe-name"), recipe.title),
        ui::el("span", ui::cls("recipe-type"), std::string(recipe_type_label(recipe.recipe_type))));
    const std::int64_t id = recipe.id;
    // Open Recipe navigates to the recipe's own route; the expand button enters editing with
    // values taken fresh from the props.
    controls = ui::el(
        "div", ui::cls("btn-group"),
        ui::el("button", ui::cls("btn btn-sm btn-primary"),
               ui::on_click([id] { ui::navigate(Route::recipe_view(id)); }), "Open Recipe"),
        ui::el("button", ui::cls("btn-expand"), ui::attr("aria-label", "Edit " + recipe.title),
               ui::attr("aria-expanded", "false"), ui::on_click([reset] { reset(true); }), "▶"));
  }

  auto item = ui::el("div", ui::cls("recipe-item"), error_line(error.get()),
                     ui::el("div", ui::cls("recipe-header"),
                            ui::el("div", ui::cls("recipe-title"), std::move(title_part)),
                            ui::el("div", ui::cls("recipe-controls"), std::move(controls))));
  // A row just created takes the focus when it appears (the attribute stays: it acts only when
  // the row enters the page).
  if (props.take_focus) {
    // tabindex -1 makes the row's div focusable, so that autofocus can move the focus onto it.
    item.attrs.push_back({"tabindex", "-1"});
    item.attrs.push_back({"autofocus", ""});
  }
  return item;
}

}  // namespace app
