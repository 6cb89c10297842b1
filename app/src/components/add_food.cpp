/*
 * Searches foods by name once typing pauses and adds the chosen one to a recipe. Each keystroke
 * stores the text in the query signal and calls query_changed, which clears the results at once
 * for blank text or else spawns settle. settle waits SEARCH_SETTLE and hands a still-current query
 * to search, whose answer is filtered against the recipe's foods before it becomes the results.
 * Clicking Add spawns add, which posts one delta and, on success, empties the search and calls
 * on_change. All of these share one Search value, whose signals and hook-held pointers are copied
 * into the tasks and persist across renders.
 */
#include "app/src/components/add_food.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/src/components/number_text.hpp"
#include "app/src/components/trust_indicator.hpp"
#include "app/src/error/error.hpp"
#include "app/src/main/hc.hpp"
#include "app/src/main/percent_encoding.hpp"
#include "records/records.hpp"

namespace app {
namespace {

using records::Food;
using Results = ui::Signal<std::optional<std::vector<Food>>>;
using Errors = ui::Signal<std::vector<Error>>;
using FoodIds = std::shared_ptr<std::vector<std::int64_t>>;

// Empty text counts as blank too, since find_first_not_of then finds nothing; so does a
// spaces-only query such as "  ".
bool is_blank(std::string_view text) {
  return text.find_first_not_of(" \t\n\r\f\v") == std::string_view::npos;
}

// What the search's tasks share with the component.
struct Search {
  ui::Signal<std::string> query;
  Results results;
  ui::Signal<bool> searching;
  Errors errors;
  // A shared vector rather than a signal: a task holding a copy of Search reads, after its await,
  // the list that the latest render wrote.
  FoodIds in_recipe;               // the recipe's food ids, as of the last render
  // Lets a dropped answer tell whether another search is still out before it turns off the
  // searching flag.
  std::shared_ptr<int> in_flight;  // searches sent and not yet answered
  // Foods added so far: each add gives the search field a new autofocus value, so the focus
  // goes back to it (the Add button pressed has gone with the results).
  ui::Signal<std::uint64_t> added;
};

// Adds to the shown list instead of replacing it, so failures pile up until a successful search or
// add clears the list.
void append(Errors errors, Error e) {
  errors.update([&](std::vector<Error>& list) { list.push_back(std::move(e)); });
}

ui::Task<void> search(Search s, std::string query) {
  s.searching.set(true);
  ++*s.in_flight;
  auto path = "/api/food?q=" + percent_encode(query);
  auto outcome = co_await get(path);
  --*s.in_flight;
  // An answer for a query the user has since changed or cleared is dropped: a slow answer
  // must never replace newer results or bring back a cleared search.
  if (s.query.peek() != query) {
    // For example, "ap" then "app" are both sent: when the "ap" answer lands the count is 1, so
    // the spinner stays on for "app".
    if (*s.in_flight == 0) s.searching.set(false);
    co_return;
  }
  // Each of the three failures appends its message and sets an empty list, which renders as "No
  // foods found" rather than hiding the results.
  if (!outcome) {
    append(s.errors, Error::network(outcome.error(), "Error searching for foods"));
    s.results.set(std::vector<Food>{});
  } else if (!outcome->ok()) {
    append(s.errors, Error::generic("Search failed: HTTP " + net::status_text(outcome->status)));
    s.results.set(std::vector<Food>{});
  } else if (auto foods = records::read<std::vector<Food>>(outcome->body); !foods) {
    append(s.errors, Error::generic("Failed to parse search results"));
    s.results.set(std::vector<Food>{});
  } else {
    const auto& ids = *s.in_recipe;
    // Drops foods the recipe already has, matched by id, so they are not offered again.
    std::erase_if(*foods, [&](const Food& f) {
      return std::find(ids.begin(), ids.end(), f.id) != ids.end();
    });
    s.results.set(std::move(*foods));
    s.errors.set({});
  }
  s.searching.set(false);
}

// Every keystroke starts one of these; only the one whose query is still current after the
// pause goes on to search.
ui::Task<void> settle(Search s, std::string query) {
  co_await ui::sleep(SEARCH_SETTLE);
  // A newer keystroke changed the query during the pause; that keystroke's own settle takes over.
  if (s.query.peek() != query) co_return;
  if (is_blank(query)) {
    s.results.set(std::nullopt);
    co_return;
  }
  co_await search(s, std::move(query));
}

// Called from the input handler and after an add; blank text needs no pause, so it clears at once.
void query_changed(const Search& s, const std::string& query) {
  if (is_blank(query)) {
    s.results.set(std::nullopt);
    s.searching.set(false);  // whatever is in flight will be dropped
    return;
  }
  // Typing "egg" quickly spawns three settles; only the one holding "egg" still matches after the
  // pause.
  ui::spawn(settle(s, query));
}

ui::Task<void> add(std::int64_t recipe_id, std::int64_t food_id, Search s,
                   ui::Callback<void()> on_change) {
  records::DeltaOperation op;
  op.operation_type = records::OperationType::AddFood;
  op.food_id = food_id;
  op.amount = 1.0f;
  auto path = "/api/recipe/" + std::to_string(recipe_id) + "/delta";
  auto body = records::write(records::DeltaForCreate{recipe_id, {op}});
  auto outcome = co_await post(path, std::move(body));
  if (!outcome) {
    append(s.errors, Error::network(outcome.error(), "Error adding food to recipe"));
    co_return;
  }
  if (!outcome->ok()) {
    append(s.errors,
           Error::generic("Failed to add food: HTTP " + net::status_text(outcome->status)));
    co_return;
  }
  // On success the errors go, the query is emptied and query_changed("") clears the results and
  // the searching flag, so any answer still in flight is later dropped as stale.
  s.errors.set({});
  s.query.set("");
  query_changed(s, "");
  // Goes from 0 to 1 on the first add; 0 renders no autofocus attribute at all, so the field only
  // takes focus after an add.
  s.added.set(s.added.peek() + 1);
  on_change();
}

ui::Node result_row(const Food& food, ui::Callback<void()> on_add) {
  return ui::el(
      "div", ui::cls("food-result"),
      ui::el("div", ui::cls("food-result-header"),
             ui::el("div",
                    ui::el("div", ui::cls("food-title-with-trust"), ui::el("strong", food.title),
                           ui::component(&TrustIndicator,
                                         TrustIndicatorProps{food.trust_level, false})),
                    food.description
                        ? ui::el("div", ui::cls("food-result-description"), *food.description)
                        : ui::none(),
                    ui::el("div", ui::cls("food-result-nutrition"),
                           "Carbs: " + fixed_text(food.carbs, 1) + "g | Protein: " +
                               fixed_text(food.protein, 1) + "g | Fat: " + fixed_text(food.fat, 1) +
                               "g | Kcal: " + fixed_text(food.kcal, 1))),
             ui::el("button", ui::cls("btn btn-primary btn-sm"), ui::on_click(on_add), "Add")));
}

}  // namespace

ui::Node AddFood(const AddFoodProps& props) {
  const Search s{
      ui::use_signal(std::string()),
      ui::use_signal<std::optional<std::vector<Food>>>(std::nullopt),
      ui::use_signal(false),
      ui::use_signal(std::vector<Error>{}),
      ui::use_hook([] { return std::make_shared<std::vector<std::int64_t>>(); }),
      ui::use_hook([] { return std::make_shared<int>(0); }),
      ui::use_signal<std::uint64_t>(0),
  };
  // The filter applies to answers as they arrive, so it follows the latest list given.
  s.in_recipe->clear();
  // Rewritten on every render from the props, so an ingredient removed from the recipe shows up in
  // later results again.
  for (const auto& ingredient : props.ingredients) s.in_recipe->push_back(ingredient.food_id);

  std::vector<ui::Node> error_lines;
  for (const auto& e : s.errors.get()) {
    error_lines.push_back(
        ui::el("div", ui::cls("error-message"), ui::attr("role", "alert"), e.display()));
  }

  auto search_input =
      ui::el("input", ui::cls("search-input"), ui::type("text"),
             ui::placeholder("Search for foods..."), ui::attr("aria-label", "Search for foods"),
             ui::value(s.query.get()), ui::on_input([s](const std::string& text) {
               // Stored before query_changed, so settle and search, which compare against it
               // later, see this text as current.
               s.query.set(text);
               query_changed(s, text);
             }));
  if (auto added = s.added.get())
    search_input.attrs.push_back({"autofocus", std::to_string(added)});

  ui::Node shown = ui::none();
  // No results value (nothing searched yet, or cleared) shows nothing; an empty list shows "No
  // foods found".
  if (auto results = s.results.get()) {
    if (results->empty()) {
      shown = ui::el("div", "No foods found");
    } else {
      std::vector<ui::Node> rows;
      for (const auto& food : *results) {
        auto on_add = [s, food_id = food.id, recipe_id = props.recipe_id,
                       on_change = props.on_change] {
          ui::spawn(add(recipe_id, food_id, s, on_change));
        };
        rows.push_back(result_row(food, on_add).with_key(food.id));
      }
      shown = ui::el("div", ui::cls("search-results"), std::move(rows));
    }
  }

  return ui::el("div", ui::cls("add-food"), ui::el("h4", "Add Food to Recipe"),
                std::move(error_lines),
                ui::el("div", ui::cls("search-container"), std::move(search_input),
                       ui::el("button", ui::cls("btn btn-secondary"), ui::on_click([s] {
                                // Clear resets the cells directly; an answer still in flight is
                                // later dropped because its query no longer matches the empty one.
                                s.query.set("");
                                s.results.set(std::nullopt);
                                s.errors.set({});
                                s.searching.set(false);
                              }),
                              "Clear")),
                s.searching.get() ? ui::el("div", "Searching...") : ui::none(), std::move(shown));
}

}  // namespace app
