#include "app/src/components/recipe_management.hpp"

#include <optional>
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
  error.set(std::nullopt);
  if (title != recipe.title) {
    // Encoded: a "/", "?", "#" or "%" in a title would otherwise change the path it is sent to.
    auto path = recipe_path(recipe.id) + "/title/" + percent_encode(title);
    auto outcome = co_await put(path);
    if (!outcome) {
      error.set(Error::network(outcome.error(), "Failed to update title"));
      co_return;
    }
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
  editing.set(false);
  on_update();
}

ui::Task<void> remove(std::int64_t id, ErrorCell error, ui::Signal<bool> confirm,
                      ui::Signal<bool> deleting, ui::Callback<void()> on_update) {
  deleting.set(true);
  error.set(std::nullopt);
  auto path = recipe_path(id);
  auto outcome = co_await del(path);
  if (!outcome) {
    error.set(Error::network(outcome.error(), "Delete request failed"));
    confirm.set(false);
  } else if (!outcome->ok()) {
    error.set(Error::generic("Failed to delete recipe: " + net::status_text(outcome->status)));
    confirm.set(false);
  } else {
    on_update();
  }
  deleting.set(false);
}

ui::Node type_options() {
  std::vector<ui::Node> options;
  for (auto type : RECIPE_TYPES) {
    options.push_back(ui::el("option", ui::attr("value", std::string(recipe_type_value(type))),
                             std::string(recipe_type_option(type))));
  }
  return ui::fragment(std::move(options));
}

ui::Node section_title(std::string_view plural, std::size_t count) {
  return ui::el("h3", ui::cls("section-title"),
                std::string(plural) + " (" + std::to_string(count) + ")");
}

ui::Node recipe_list(const std::vector<Recipe>& recipes, const ui::Callback<void()>& on_update) {
  std::vector<ui::Node> items;
  for (const auto& recipe : recipes) {
    items.push_back(
        ui::component(&RecipeItem, RecipeItemProps{recipe, on_update}).with_key(recipe.id));
  }
  return ui::el("div", ui::cls("recipe-list"), std::move(items));
}

}  // namespace

ui::Node RecipeManagement(const RecipeManagementProps& props) {
  auto dialog_open = ui::use_signal(false);
  const std::int64_t client_id = props.client.id;
  auto list = ui::use_resource([client_id] { return load_recipes(client_id); });
  const auto& reload =
      ui::use_hook([list] { return ui::Callback<void()>([list] { list.restart(); }); });
  const auto& close = ui::use_hook(
      [dialog_open] { return ui::Callback<void()>([dialog_open] { dialog_open.set(false); }); });
  const auto& created = ui::use_hook([dialog_open, list] {
    return ui::Callback<void()>([dialog_open, list] {
      dialog_open.set(false);
      list.restart();
    });
  });

  auto create_button =
      ui::el("button", ui::cls("btn btn-primary btn-sm"),
             ui::on_click([dialog_open] { dialog_open.set(true); }), "Create Recipe");

  auto state = list.state();
  ui::Node area;
  if (!state.value) {
    if (state.status == ui::LoadStatus::failed) {
      // A failed load says so and offers another try instead of loading for ever.
      area = ui::el("div", ui::cls("recipe-load-failed"),
                    ui::el("div", ui::cls("error"), "Failed to load recipes: " + state.error),
                    ui::el("button", ui::cls("btn btn-secondary btn-sm"),
                           ui::on_click([list] { list.restart(); }), "Try Again"));
    } else {
      area = ui::el("div", ui::cls("loading"), "Loading recipes...");
    }
  } else if (state.value->empty()) {
    area = ui::el("div", ui::cls("recipe-sections"),
                  ui::el("div", ui::cls("recipe-section"),
                         ui::el("div", ui::cls("section-header"), section_title("🍽️ Meals", 0),
                                std::move(create_button)),
                         ui::el("div", ui::cls("no-recipes"),
                                "No recipes found. Create your first recipe!")));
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
    std::vector<ui::Node> sections;
    sections.push_back(
        ui::el("div", ui::cls("recipe-section"),
               ui::el("div", ui::cls("section-header"),
                      section_title("🍽️ Meals", meals.size()), std::move(create_button)),
               meals.empty() ? ui::none() : recipe_list(meals, reload)));
    auto other = [&](std::string_view plural, const std::vector<Recipe>& recipes) {
      if (recipes.empty()) return;
      sections.push_back(
          ui::el("div", ui::cls("recipe-section"),
                 ui::el("div", ui::cls("section-header"), section_title(plural, recipes.size())),
                 recipe_list(recipes, reload)));
    };
    other("🍪 Snacks", snacks);
    other("🧩 Components", components);
    area = ui::el("div", ui::cls("recipe-sections"), std::move(sections));
  }

  return ui::el("div", ui::cls("recipe-management"),
                dialog_open.get()
                    ? ui::component(&RecipeModal, RecipeModalProps{client_id, close, created})
                    : ui::none(),
                std::move(area));
}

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
    if (is_blank(title.peek())) {
      error.set(Error::generic("Recipe title cannot be empty"));
      return;
    }
    ui::spawn(save(recipe, title.peek(), type.peek(), error, editing, props.on_update));
  };
  auto on_delete = [=] {
    if (deleting.peek()) return;
    if (!confirm.peek()) {
      confirm.set(true);
      return;
    }
    ui::spawn(remove(recipe.id, error, confirm, deleting, props.on_update));
  };

  bool is_editing = editing.get();
  bool armed = confirm.get();
  bool removing = deleting.get();
  ui::Node title_part;
  ui::Node controls;
  if (is_editing) {
    title_part =
        ui::el("div", ui::cls("recipe-editing"),
               ui::el("input", ui::cls("title-input"), ui::type("text"), ui::value(title.get()),
                      ui::placeholder("Recipe title"), ui::attr("required", ""),
                      ui::on_input([title](std::string v) { title.set(std::move(v)); })),
               ui::el("select", ui::cls("recipe-type-selector"), type_options(),
                      ui::value(std::string(recipe_type_value(type.get()))),
                      ui::on_change([type](const ui::Event& e) {
                        type.set(recipe_type_from_value(e.value));
                      })));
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
    controls = ui::el(
        "div", ui::cls("btn-group"),
        ui::el("button", ui::cls("btn btn-sm btn-primary"),
               ui::on_click([id] { ui::navigate(Route::recipe_view(id)); }), "Open Recipe"),
        ui::el("button", ui::cls("btn-expand"), ui::on_click([reset] { reset(true); }), "▶"));
  }

  return ui::el("div", ui::cls("recipe-item"), error_line(error.get()),
                ui::el("div", ui::cls("recipe-header"),
                       ui::el("div", ui::cls("recipe-title"), std::move(title_part)),
                       ui::el("div", ui::cls("recipe-controls"), std::move(controls))));
}

}  // namespace app
