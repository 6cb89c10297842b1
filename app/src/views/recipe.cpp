#include "app/src/views/recipe.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/src/components/add_food.hpp"
#include "app/src/components/number_text.hpp"
#include "app/src/components/recipe_food_item.hpp"
#include "app/src/components/recipe_macros.hpp"
#include "app/src/components/recipe_type.hpp"
#include "app/src/main/assets.hpp"
#include "app/src/main/hc.hpp"
#include "app/src/state/app_state.hpp"
#include "records/records.hpp"

namespace app {
namespace {

using records::Recipe;
using records::RecipeFoodJoin;
using Ingredients = std::vector<RecipeFoodJoin>;

// Why a load of this page has nothing to show. The page tells the two apart: a service that
// cannot be reached is said as much, while an answer that does not decode keeps its own text.
struct LoadFailure {
  bool unreachable = false;
  std::string message;
  friend bool operator==(const LoadFailure&, const LoadFailure&) = default;
};
template <class T>
using Answer = base::Result<T, LoadFailure>;

// The body is decoded whatever the status: an error answer shows as a decoding failure.
template <class T>
ui::Task<std::optional<Answer<T>>> load_answer(std::string path) {
  auto outcome = co_await get(path);
  if (!outcome)
    co_return Answer<T>(base::unexpected(LoadFailure{true, outcome.error().description}));
  auto decoded = records::read<T>(outcome->body);
  if (!decoded) co_return Answer<T>(base::unexpected(LoadFailure{false, decoded.error().message}));
  co_return Answer<T>(std::move(*decoded));
}

ui::Task<std::optional<records::Diet>> load_recipe_diet(std::optional<Recipe> recipe) {
  if (!recipe || !recipe->diet_id) co_return std::nullopt;
  auto path = "/api/client/" + std::to_string(recipe->client_id) + "/diet/" +
              std::to_string(*recipe->diet_id);
  auto outcome = co_await get(path);
  if (!outcome || !outcome->ok()) co_return std::nullopt;
  auto diet = records::read<records::Diet>(outcome->body);
  if (!diet) co_return std::nullopt;
  co_return std::move(*diet);
}

ui::Task<void> update_to_current_diet(std::int64_t recipe_id, std::int64_t diet_id,
                                      ui::Resource<Answer<Recipe>> recipe) {
  auto path = "/api/recipe/" + std::to_string(recipe_id) + "/diet_id/" + std::to_string(diet_id);
  // Whatever the outcome: the reloaded recipe says which diet it now belongs to.
  co_await put(path);
  recipe.restart();
}

// "January 05, 2025": the date part of the application's date format.
std::string day_text(records::DateTime instant) {
  auto full = records::format_date(instant);
  return full.substr(0, full.find(" at "));
}

std::string total_amount_key(const Ingredients& ingredients) {
  float total = 0;
  for (const auto& i : ingredients) total += i.amount;
  return shortest_text(total);
}

ui::Node component_info(const Recipe& recipe) {
  return ui::el("div", ui::cls("component-info"), ui::el("h3", "Component Recipe"),
                recipe.finished_grams
                    ? ui::el("p", "Finished Weight: " + shortest_text(*recipe.finished_grams) + "g")
                    : ui::none(),
                ui::el("p",
                       "This recipe creates a component food that can be used in other "
                       "recipes."));
}

}  // namespace

ui::Node RecipeView(const RecipeViewProps& props) {
  auto state = use_app_state();
  const std::int64_t id = props.id;
  const std::string recipe_path = "/api/recipe/" + std::to_string(id);
  auto recipe = ui::use_resource([recipe_path] { return load_answer<Recipe>(recipe_path); });
  auto ingredients =
      ui::use_resource([recipe_path] { return load_answer<Ingredients>(recipe_path + "/food"); });
  // The recipe itself, while a reload is under way too; its diet follows only a real change.
  auto loaded = ui::use_memo([recipe]() -> std::optional<Recipe> {
    auto answer = recipe.get();
    if (!answer || !*answer) return std::nullopt;
    return **answer;
  });
  auto recipe_diet = ui::use_resource([loaded] { return load_recipe_diet(loaded.get()); });
  const auto& reload_ingredients = ui::use_hook(
      [ingredients] { return ui::Callback<void()>([ingredients] { ingredients.restart(); }); });
  // After an ingredient is deleted the focus goes to the recipe's heading: each delete gives
  // it a new autofocus value.
  auto ingredient_deletes = ui::use_signal<std::uint64_t>(0);
  const auto& ingredient_deleted = ui::use_hook([ingredient_deletes] {
    return ui::Callback<void()>(
        [ingredient_deletes] { ingredient_deletes.set(ingredient_deletes.peek() + 1); });
  });

  auto active = state.current_diet_division.get();
  auto current = loaded.get();

  // The warning: the recipe belongs to another diet than the active one, or to none known.
  ui::Node warning = ui::none();
  if (active && current && current->recipe_type != records::RecipeType::component) {
    auto diet = recipe_diet.get();
    if (!diet || diet->id != active->id) {
      std::string text = "⚠ This recipe is associated with a previously active diet";
      if (diet) text += ", created on " + day_text(diet->created_at);
      text += ". Update to the active diet to see the current target macros.";
      const std::int64_t active_id = active->id;
      warning = ui::el("div", ui::cls("diet-status-warning"),
                       ui::el("div", ui::cls("warning-content"), ui::el("span", std::move(text)),
                              ui::el("button", ui::cls("btn btn-sm btn-primary"), ui::on_click([=] {
                                       ui::spawn(update_to_current_diet(id, active_id, recipe));
                                     }),
                                     "Update to Current Diet")));
    }
  }

  // A service that could not be reached while loading the recipe is said in the ingredient
  // area; an answer that does not decode leaves the sidebar panel empty, as before.
  ui::Node recipe_failure = ui::none();
  if (auto answer = recipe.get(); answer && !*answer && answer->error().unreachable) {
    recipe_failure = ui::el("div", ui::cls("error"), ui::attr("role", "alert"),
                            "Failed to load the recipe: " + answer->error().message);
  }

  ui::Node area;
  auto list = ingredients.get();
  if (!list) {
    area = ui::text("Loading...");
  } else if (!*list) {
    const auto& failure = list->error();
    area = failure.unreachable ? ui::el("div", ui::cls("error"), ui::attr("role", "alert"),
                                        "Failed to load the recipe's foods: " + failure.message)
                               : ui::text("Error: " + failure.message);
  } else {
    const Ingredients& rows = **list;
    std::vector<ui::Node> items;
    for (const auto& row : rows) {
      items.push_back(
          ui::component(&RecipeFoodItem,
                        RecipeFoodItemProps{row, id, reload_ingredients, ingredient_deleted})
              .with_key(row.id));
    }
    ui::Node panel = ui::none();
    if (current) {
      if (current->recipe_type == records::RecipeType::component) {
        panel = component_info(*current);
      } else if (!active) {
        panel = ui::el("div", "No diet set to compare macros against");
      } else {
        // Keyed by the total weight: a change of the total builds the panel afresh.
        panel = ui::component(&RecipeMacros,
                              RecipeMacrosProps{rows, active->into_diet(current->recipe_type),
                                                current->recipe_type, id, reload_ingredients})
                    .with_key(total_amount_key(rows));
      }
    }
    area = ui::el("div", ui::cls("recipe-layout"),
                  ui::el("div", ui::cls("recipe-content"), std::move(items)),
                  ui::el("div", ui::cls("recipe-sidebar"), std::move(panel),
                         ui::component(&AddFood, AddFoodProps{id, rows, reload_ingredients})));
  }

  // Which recipe is open: its title and type above the editor.
  ui::Node heading = ui::none();
  if (current) {
    heading = ui::el("div", ui::cls("recipe-page-header"),
                     ui::el("h1", ui::cls("recipe-page-title"), ui::attr("tabindex", "-1"),
                            ui::attr("autofocus", ingredient_deletes.get()
                                                      ? std::to_string(ingredient_deletes.get())
                                                      : std::string()),
                            current->title),
                     ui::el("span", ui::cls("recipe-page-type"),
                            std::string(recipe_type_label(current->recipe_type))));
  }

  return ui::fragment(ui::stylesheet(std::string(RECIPE_CSS)), std::move(heading),
                      ui::el("div", ui::id("recipe"), ui::attr("role", "main"), std::move(warning),
                             std::move(recipe_failure), std::move(area)));
}

}  // namespace app
