/*
 * Builds the create and edit forms for a custom food over one shared layout. Each field is a text
 * signal that holds exactly what was typed. Only on submit does read_values turn the five nutrient
 * texts into per-gram floats; create or update then sends the food and reports the outcome through
 * a ui::use_action runner, whose busy flag disables the button and whose error is shown above the
 * form. After a success, the create path clears its fields, while the edit path leaves them and
 * hands control to its callback.
 */
#include "app/src/components/food_forms.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/src/components/food_units.hpp"
#include "app/src/components/form_parts.hpp"
#include "app/src/error/error.hpp"
#include "app/src/main/hc.hpp"
#include "records/records.hpp"
#include "ui/action.hpp"

namespace app {
namespace {

using Text = ui::Signal<std::string>;
using records::Food;

// What the fields show, as typed; numbers are read only on submit.
struct Fields {
  Text name, description, carbs, protein, fat, fiber, kcal;
};

// Filled only by read_values, already divided by 100, so these are the per-gram figures that
// create and update copy into the food.
struct Values {
  float carbs = 0, protein = 0, fat = 0, fiber = 0, kcal = 0;  // per gram
};

// The five texts in n fill carbs, protein, fat, fiber and kcal, in that order, which is the order
// read_values reads them back.
Fields use_fields(std::string name, std::string description, const std::array<std::string, 5>& n) {
  return Fields{ui::use_signal(std::move(name)),
                ui::use_signal(std::move(description)),
                ui::use_signal(n[0]),
                ui::use_signal(n[1]),
                ui::use_signal(n[2]),
                ui::use_signal(n[3]),
                ui::use_signal(n[4])};
}

// The first field that is not a number names the error, in the order of the form.
base::Result<Values, Error> read_values(const Fields& f) {
  // The array order is both the order the fields are checked in and the index order of parsed,
  // which the return statement relies on.
  const std::pair<Text, const char*> order[] = {{f.carbs, "carbs"},
                                                {f.protein, "protein"},
                                                {f.fat, "fat"},
                                                {f.fiber, "fiber"},
                                                {f.kcal, "kcal"}};
  std::array<float, 5> parsed{};
  for (std::size_t i = 0; i < std::size(order); ++i) {
    // Example: carbs "12.3" parses to 12.3 and per_gram makes it 0.123. An empty text, "abc" or
    // "inf" gives no value, so the loop stops with "Invalid carbs value", even when later fields
    // are also bad.
    auto value = parse_number_field(order[i].first.peek());
    if (!value) {
      return base::unexpected(Error::generic(std::string("Invalid ") + order[i].second + " value"));
    }
    parsed[i] = per_gram(*value);
  }
  return Values{parsed[0], parsed[1], parsed[2], parsed[3], parsed[4]};
}

// A description of blanks only is no description; any other is kept exactly as typed.
std::optional<std::string> description_of(const std::string& text) {
  // An empty text counts as blank too, since all_of holds on an empty range, so a cleared
  // description is sent as none. Each byte is cast to unsigned char before isspace, which keeps
  // bytes above 127 in the range isspace accepts.
  bool blank =
      std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
  if (blank) return std::nullopt;
  return text;
}

ui::Task<std::optional<Error>> create(std::int64_t client_id, Fields f,
                                      ui::Callback<void()> on_created) {
  // Nothing is sent when any number is bad: the parse error goes back to the action to be shown,
  // and the fields keep their text.
  auto values = read_values(f);
  if (!values) co_return values.error();
  // A new food is always a custom, user-created food owned by this one client, filed as Other /
  // Uncategorized with water 0, whatever was typed.
  records::FoodForCreate food;
  food.food_type = records::FoodType::Custom;
  food.client_ids = {client_id};
  food.source = records::FoodSource::Client;
  food.title = f.name.peek();
  food.description = description_of(f.description.peek());
  food.category = records::FoodCategory::Other;
  food.subcategory = records::FoodSubcategory::Uncategorized;
  food.carbs = values->carbs;
  food.protein = values->protein;
  food.fat = values->fat;
  food.fiber = values->fiber;
  food.water = 0;
  food.kcal = values->kcal;
  food.trust_level = records::TrustLevel::UserCreated;
  const std::string path = "/api/food";
  const std::string body = records::write(food);
  // A failed request and a response with a non-success status give different errors; only a
  // success response goes on.
  auto outcome = co_await post(path, body);
  if (!outcome) co_return Error::network(outcome.error(), "Error creating food");
  if (!outcome->ok()) {
    co_return Error::generic("Failed to create food: HTTP " + net::status_text(outcome->status));
  }
  // The fields are reset only after a success, to the same values FoodCreateForm starts with, and
  // on_created runs last, after they are cleared.
  f.name.set("");
  f.description.set("");
  for (Text number : {f.carbs, f.protein, f.fat, f.fiber, f.kcal}) number.set("0.0");
  on_created();
  co_return std::nullopt;
}

// The food is taken by value and only its title, description and five nutrients change, so every
// other member goes back to the server as it came in, addressed by its id in the path.
ui::Task<std::optional<Error>> update(Food food, Fields f, ui::Callback<void()> on_updated) {
  auto values = read_values(f);
  if (!values) co_return values.error();
  food.title = f.name.peek();
  food.description = description_of(f.description.peek());
  food.carbs = values->carbs;
  food.protein = values->protein;
  food.fat = values->fat;
  food.fiber = values->fiber;
  food.kcal = values->kcal;
  const std::string path = "/api/food/" + std::to_string(food.id);
  const std::string body = records::write(food);
  auto outcome = co_await put(path, body);
  if (!outcome) co_return Error::network(outcome.error(), "Error updating food");
  if (!outcome->ok()) {
    co_return Error::generic("Failed to update food: HTTP " + net::status_text(outcome->status));
  }
  on_updated();
  co_return std::nullopt;
}

// Same markup as one entry of the page's error list, with role alert so the message is announced
// when it appears.
ui::Node error_messages(const std::optional<Error>& error) {
  if (!error) return ui::none();
  return ui::el(
      "div", ui::cls("error-messages"),
      ui::el("div", ui::cls("error-message"), ui::attr("role", "alert"), error->display()));
}

// A label's text without its trailing colon, as the field's accessible name.
std::string label_name(std::string_view label) {
  // Only one trailing colon is removed: "Carbs:" gives "Carbs", and "Food Name" is returned
  // unchanged.
  if (label.ends_with(':')) label.remove_suffix(1);
  return std::string(label);
}

ui::Node text_field(const char* label, const char* name, Text cell, bool required) {
  // Named by its label's text: the create and edit forms can be open at once, so ids would clash.
  auto input = ui::el("input", ui::type("text"), ui::attr("name", name),
                      ui::attr("aria-label", label_name(label)), ui::value(cell.get()),
                      ui::on_input([cell](std::string v) { cell.set(std::move(v)); }));
  // required is pushed onto the built element, so the name field demands text while the
  // description stays optional.
  if (required) input.attrs.push_back(ui::attr("required", ""));
  return ui::el("div", ui::cls("form-group"), ui::el("label", label), std::move(input));
}

// step, min and required only guide the browser's input; on submit, the text is still checked by
// parse_number_field.
ui::Node number_field(const char* label, const char* name, Text cell) {
  return ui::el("div", ui::cls("form-group"), ui::el("label", label),
                ui::el("input", ui::type("number"), ui::attr("name", name),
                       ui::attr("aria-label", label_name(label)), ui::attr("step", "0.1"),
                       ui::attr("min", "0"), ui::attr("required", ""), ui::value(cell.get()),
                       ui::on_input([cell](std::string v) { cell.set(std::move(v)); })));
}

// The form both share; `heading` and the errors stand before it, the button text is the form's.
ui::Node food_form(ui::Node heading, const std::optional<Error>& error, const Fields& f,
                   ui::Callback<void()> submit, bool submitting, const char* button) {
  // takes_focus marks the name input, the first field inside it, so the form starts there when it
  // opens.
  return ui::el(
      "div", ui::cls("form-group"), std::move(heading), error_messages(error),
      ui::el("form", ui::on_submit([submit] { submit(); }),
             takes_focus(text_field("Food Name", "name", f.name, true)),
             text_field("Description (optional)", "description", f.description, false),
             // The labels name the unit of each value; the basis they share is said once.
             ui::el("p", ui::cls("food-form-basis"),
                    "Nutrient values per 100 g of the food, as on its label."),
             ui::el("div", ui::cls("form-row"), number_field("Carbs (g)", "carbs", f.carbs),
                    number_field("Protein (g)", "protein", f.protein)),
             ui::el("div", ui::cls("form-row"), number_field("Fat (g)", "fat", f.fat),
                    number_field("Fiber (g)", "fiber", f.fiber)),
             number_field("Calories (kcal)", "kcal", f.kcal),
             ui::el("div", ui::cls("form-actions"),
                    ui::el("button", ui::cls("btn btn-primary"), ui::type("submit"),
                           ui::disabled(submitting), button))));
}

}  // namespace

ui::Node FoodCreateForm(const FoodCreateFormProps& p) {
  // The create form starts with empty texts and "0.0" in each number, the same values create puts
  // back after a success.
  auto fields = use_fields("", "", {"0.0", "0.0", "0.0", "0.0", "0.0"});
  auto submitting = ui::use_action<Error>();

  bool busy = submitting.busy.get();
  // The field signals, the action, the client id and the callback are copied into the handler at
  // render; a submit runs create under the action, which tracks its busy state and any returned
  // error.
  auto submit = [=, client_id = p.client.id, on_created = p.on_created] {
    submitting.run(create(client_id, fields, on_created));
  };
  return food_form(ui::el("h3", "Create New Custom Food"), submitting.error.get(), fields, submit,
                   busy, busy ? "Creating..." : "Create Food");
}

ui::Node FoodEditForm(const FoodEditFormProps& p) {
  const Food& food = p.food;
  // The fields start from the stored food. A missing description shows as empty text, and each
  // per-gram value is shown per 100 g, e.g. 0.123 as "12.3", so an untouched field saves the same
  // float.
  auto fields =
      use_fields(food.title, food.description.value_or(""),
                 {per_100g_text(food.carbs), per_100g_text(food.protein), per_100g_text(food.fat),
                  per_100g_text(food.fiber), per_100g_text(food.kcal)});
  auto submitting = ui::use_action<Error>();

  bool busy = submitting.busy.get();
  // The food is copied at render, so update sends that copy with the field values as they stand at
  // submit.
  auto submit = [=, food = p.food, on_updated = p.on_updated] {
    submitting.run(update(food, fields, on_updated));
  };
  return food_form(ui::el("h4", "Edit Food: " + food.title), submitting.error.get(), fields, submit,
                   busy, busy ? "Updating..." : "Update Food");
}

}  // namespace app
