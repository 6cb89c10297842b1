/*
 * Renders the form that creates a recipe for a client and posts it to the service. The form's
 * cells sit together in a Fields value, and the input handlers write them. On submit, the title
 * and, for components, the finished weight are checked before a body from to_create goes to the
 * create task through the action. The component-only inputs are drawn only while the type cell
 * holds component. After a successful post every cell is reset and on_created runs. Any failure
 * becomes an Error shown under the form.
 */
#include <optional>
#include <string>
#include <vector>

#include "app/src/components/dialog_parts.hpp"
#include "app/src/components/form_parts.hpp"
#include "app/src/components/number_text.hpp"
#include "app/src/components/recipe_management.hpp"
#include "app/src/components/recipe_type.hpp"
#include "app/src/error/error.hpp"
#include "app/src/main/hc.hpp"
#include "records/records.hpp"
#include "ui/action.hpp"

namespace app {
namespace {

using records::RecipeType;
using Decimal = ui::Signal<std::optional<float>>;

// The dialog's cells, all reset together after a successful create.
struct Fields {
  ui::Signal<std::string> title;
  ui::Signal<RecipeType> type;
  Decimal finished;
  ui::Signal<bool> locked;
  Decimal step;
  Decimal min;
  Decimal max;

  // It can be const because each member is a Signal handle: set changes the shared cell, so the
  // copy of Fields held by create resets the cells the dialog draws.
  void reset() const {
    title.set("");
    type.set(RecipeType::meal);
    finished.set(std::nullopt);
    locked.set(false);
    // Same value as default_step, which RecipeModal gives the step cell at first.
    step.set(0.5f);
    min.set(std::nullopt);
    max.set(std::nullopt);
  }
};

constexpr float default_step = 0.5f;

// Also true for an empty string: with nothing to scan, find_first_not_of returns npos.
bool is_blank(std::string_view text) {
  return text.find_first_not_of(" \t\n\r\f\v") == std::string_view::npos;
}

// An absent value gives empty text, so the number input shows its placeholder instead of a zero.
std::string optional_text(const std::optional<float>& value) {
  return value ? shortest_text(*value) : std::string();
}

// The constraint defaults only mean something for a component; any other type sends none of
// them, whatever the hidden fields still hold.
records::RecipeForCreate to_create(std::int64_t client_id, const Fields& f) {
  records::RecipeForCreate body;
  body.client_id = client_id;
  // The title goes as typed, without trimming: "  Soup " is sent with its spaces, because
  // on_submit only refuses a title that is all blanks.
  body.title = f.title.peek();
  body.recipe_type = f.type.peek();
  if (body.recipe_type == RecipeType::component) {
    body.finished_grams = f.finished.peek();
    body.default_locked = f.locked.peek();
    body.default_step_size = f.step.peek();
    body.default_min_grams = f.min.peek();
    body.default_max_grams = f.max.peek();
  }
  return body;
}

// Recipe and fields are taken by value, so the coroutine owns them across the suspension at
// co_await. The result is nullopt on success, or the Error to show.
ui::Task<std::optional<Error>> create(records::RecipeForCreate recipe, Fields fields,
                                      ui::Callback<void()> on_created) {
  auto body = records::write(recipe);
  // post goes through send, which also updates SERVICE_UNREACHABLE from whether any answer came
  // back.
  auto outcome = co_await post("/api/recipe", std::move(body));
  if (!outcome) co_return Error::network(outcome.error(), "Request failed");
  if (!outcome->ok()) {
    // Any status the response does not count as ok ends here, e.g. "Failed to create recipe: 404
    // Not Found". The cells are left as typed.
    co_return Error::generic("Failed to create recipe: " + net::status_text(outcome->status));
  }
  // Reset comes before on_created and only after success, so a failed post keeps everything the
  // user entered.
  fields.reset();
  on_created();
  co_return std::nullopt;
}

// Shared markup for the step, min and max inputs: `min` is the browser-side lower bound, and the
// value is read with get so the input follows its cell.
ui::Node number_input(const Decimal& cell, std::string min, std::string placeholder,
                      ui::Listener on_input) {
  return ui::el("input", ui::type("number"), ui::attr("step", "0.1"), ui::attr("min", min),
                ui::value(optional_text(cell.get())), ui::placeholder(std::move(placeholder)),
                std::move(on_input));
}

// Minimum and maximum: an emptied field clears the value, other text that is not a number keeps
// the previous one.
ui::Listener optional_limit_input(Decimal cell) {
  return ui::on_input([cell](const std::string& text) {
    if (auto v = parse_decimal(text)) {
      cell.set(*v);
    } else if (text.empty()) {
      cell.set(std::nullopt);
    }
  });
}

}  // namespace

ui::Node RecipeModal(const RecipeModalProps& props) {
  // Aggregate initialisation in member order: title empty, type meal, finished none, locked false,
  // step default_step, min and max none. These are the values reset restores.
  const Fields f{ui::use_signal(std::string()),
                 ui::use_signal(RecipeType::meal),
                 ui::use_signal<std::optional<float>>(std::nullopt),
                 ui::use_signal(false),
                 ui::use_signal<std::optional<float>>(default_step),
                 ui::use_signal<std::optional<float>>(std::nullopt),
                 ui::use_signal<std::optional<float>>(std::nullopt)};
  // The action holds the busy flag and the error cell. run starts a task, and fail records an
  // error without sending anything.
  auto creating = ui::use_action<Error>();

  // The handler reads the cells with peek when the form is submitted, not while rendering.
  auto on_submit = [f, creating, client_id = props.client_id, on_created = props.on_created] {
    // The title is checked first, so a component with a blank title and no weight reports only the
    // title.
    if (is_blank(f.title.peek())) {
      creating.fail(Error::generic("Recipe title is required"));
      return;
    }
    // Only absence is refused here: a parsed weight of 0 passes this check, though the input's min
    // of 0.1 may stop it in the browser.
    if (f.type.peek() == RecipeType::component && !f.finished.peek()) {
      creating.fail(Error::generic("Finished weight is required for component recipes"));
      return;
    }
    // The body is a snapshot taken now. The Fields copy lets create reset the cells once the post
    // succeeds.
    creating.run(create(to_create(client_id, f), f, on_created));
  };

  // Read with get so the buttons and the Escape handler are rebuilt when a create starts or ends.
  bool busy = creating.busy.get();
  std::vector<ui::Node> options;
  // Options come in RECIPE_TYPES order, each with the wire spelling as its value and the option
  // text as its label.
  for (auto type : RECIPE_TYPES) {
    options.push_back(ui::el("option", ui::attr("value", std::string(recipe_type_value(type))),
                             std::string(recipe_type_option(type))));
  }

  ui::Node component_fields = ui::none();
  // Switching away from component hides these inputs but keeps their cells. to_create then sends
  // none of those values.
  if (f.type.get() == RecipeType::component) {
    component_fields = ui::fragment(
        ui::el(
            "div", ui::cls("form-group"),
            ui::el("label", ui::attr("for", "finished-grams"), "Finished Weight (grams):"),
            ui::el("input", ui::id("finished-grams"), ui::type("number"), ui::attr("step", "0.1"),
                   ui::attr("min", "0.1"), ui::value(optional_text(f.finished.get())),
                   ui::placeholder("e.g., 180.5"), ui::attr("required", ""),
                   ui::on_input([finished = f.finished](const std::string& text) {
                     // Unlike step, min and max, any text that does not parse, including an
                     // emptied field, clears the weight, e.g. "abc" gives none, which on_submit
                     // then refuses.
                     finished.set(parse_decimal(text));
                   })),
            ui::el("small", "Weight after cooking (accounts for water loss/gain)")),
        ui::el(
            "div", ui::cls("form-group"), ui::el("label", "Default Constraints:"),
            ui::el(
                "div", ui::cls("constraint-fields"),
                ui::el(
                    "div", ui::cls("checkbox-group"),
                    ui::el("input", ui::id("default-locked"), ui::type("checkbox"),
                           ui::checked(f.locked.get()),
                           ui::on_change(
                               [locked = f.locked](const ui::Event& e) { locked.set(e.checked); })),
                    ui::el("label", ui::attr("for", "default-locked"), "Lock amount in recipes")),
                ui::el("div", ui::cls("input-row"),
                       ui::el("label", "Step size (g):",
                              number_input(f.step, "0.1", "0.5",
                                           // The step cannot be emptied: it keeps its value.
                                           ui::on_input([step = f.step](const std::string& text) {
                                             if (auto v = parse_decimal(text)) step.set(*v);
                                           })))),
                ui::el("div", ui::cls("input-row"),
                       ui::el("label", "Min amount (g):",
                              number_input(f.min, "0", "Optional", optional_limit_input(f.min)))),
                ui::el("div", ui::cls("input-row"),
                       ui::el("label", "Max amount (g):",
                              number_input(f.max, "0", "Optional", optional_limit_input(f.max))))),
            ui::el("small", "Defaults applied when this component is used in other recipes")));
  }

  // A click on the overlay closes the dialog whether or not a create is running. Escape, below,
  // checks busy first.
  return ui::el(
      "div", ui::cls("modal-overlay"), ui::on_click([on_close = props.on_close] { on_close(); }),
      close_on_escape([on_close = props.on_close, busy] {
        // busy is the value captured from this render.
        if (!busy) on_close();
      }),
      as_dialog(
          ui::el(
              "div", ui::cls("modal-content"),
              ui::on(
                  "click", [] {}, ui::stop_propagation),
              ui::el("h3", ui::id("recipe-modal-title"), "Create New Recipe"),
              ui::el("form", ui::on_submit(on_submit),
                     ui::el("div", ui::cls("form-group"),
                            ui::el("label", ui::attr("for", "recipe-title"), "Recipe Name:"),
                            ui::el("input", ui::id("recipe-title"), ui::type("text"),
                                   ui::value(f.title.get()), ui::placeholder("Enter recipe name"),
                                   ui::attr("required", ""), ui::attr("autofocus", ""),
                                   ui::on_input([title = f.title](std::string v) {
                                     title.set(std::move(v));
                                   }))),
                     ui::el("div", ui::cls("form-group"),
                            ui::el("label", ui::attr("for", "recipe-type"), "Recipe Type:"),
                            ui::el("select", ui::id("recipe-type"), std::move(options),
                                   ui::value(std::string(recipe_type_value(f.type.get()))),
                                   ui::on_change([type = f.type](const ui::Event& e) {
                                     // Maps the select's value back to a type; an unrecognised
                                     // value becomes meal.
                                     type.set(recipe_type_from_value(e.value));
                                   })),
                            ui::el("small",
                                   "Choose meal/snack for diet tracking, or component for reusable "
                                   "ingredients")),
                     std::move(component_fields),
                     ui::el("div", ui::cls("modal-buttons"),
                            ui::el("button", ui::cls("btn btn-primary"), ui::type("submit"),
                                   ui::disabled(busy), busy ? "Creating..." : "Create Recipe"),
                            ui::el("button", ui::cls("btn btn-secondary"), ui::type("button"),
                                   ui::disabled(busy),
                                   ui::on_click([on_close = props.on_close] { on_close(); }),
                                   "Cancel"))),
              error_line(creating.error.get())),
          "recipe-modal-title", false));
}

}  // namespace app
