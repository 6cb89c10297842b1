// The recipe list: grouping by type, the row's rename / retype / delete, and the creation dialog.

#include <gtest/gtest.h>

#include "app/tests/fixture.hpp"
#include "records/records.hpp"

namespace app::testing {
namespace {

using records::Client;
using records::Recipe;
using records::RecipeType;

// The transport message the fake service reports for a failed send. Error texts must end with it
// verbatim.
const std::string refused = "Could not resolve host: service.invalid";
const Client ann{1, "Ann"};
const Client bob{2, "Bob"};

// Every recipe belongs to client 1, and the default type is meal.
Recipe recipe(std::int64_t id, std::string title, RecipeType type = RecipeType::meal) {
  Recipe r;
  r.id = id;
  r.client_id = 1;
  r.title = std::move(title);
  r.recipe_type = type;
  return r;
}

// The list is fetched per client through the client_id query, so each client's loads are counted
// apart.
std::string list_path(std::int64_t client_id = 1) {
  return "/api/recipe?client_id=" + std::to_string(client_id);
}

// The recipes page of a signed-in user whose first client is selected.
struct Page {
  AppHarness h;
  ui::testing::Renderer& r = h.r;

  // Clients and the list are served before the app mounts, so the first load finds its answer. An
  // empty client list leaves no client selected.
  explicit Page(const std::vector<Recipe>& recipes, std::vector<Client> clients = {ann}) {
    h.signed_in();
    h.serve_clients(clients);
    serve(recipes);
    h.mount_app("/");
  }
  // A later call for the same client sets the answer the next reload meets; tests use it to stage
  // the list a save or delete will return.
  void serve(const std::vector<Recipe>& recipes, std::int64_t client_id = 1) {
    h.service.on(Method::Get, list_path(client_id), 200, records::write(recipes));
  }
  std::size_t list_loads(std::int64_t client_id = 1) {
    return h.service.requests_to(Method::Get, list_path(client_id)).size();
  }
  // One line per section: its title, then the names of its rows.
  std::string sections() {
    std::string out;
    for (auto& section : r.find_all(".recipe-management > .recipe-sections > .recipe-section")) {
      out += section.find(".section-header > h3.section-title").text() + ":";
      for (auto& name : section.find_all(".recipe-list > .recipe-item span.recipe-name")) {
        out += " " + name.text();
      }
      out += "\n";
    }
    return out;
  }
  // The single row on the page.
  void edit() { r.click(".recipe-item button.btn-expand"); }
};

// Without a client, the page shows only its heading and a notice, and never requests a list.
TEST(RecipeList, WithoutAClientNothingIsLoaded) {
  Page p({}, {});
  EXPECT_NE(p.r.head_html().find("/assets/styling/recipes.css"), std::string::npos);
  EXPECT_EQ(p.r.text("div#recipes > h1"), "Recipes");
  EXPECT_EQ(p.r.text("div#recipes > div.no-client"), "Please select a client to view recipes");
  EXPECT_FALSE(p.r.exists(".recipe-management"));
  EXPECT_EQ(p.list_loads(), 0u);
}

// Meals always has a section, even when empty. Snacks and components get one only when they hold
// rows. Sections run meals, snacks, components, and each keeps the service's row order.
TEST(RecipeList, GroupedByTypeInTheServiceOrder) {
  struct Case {
    const char* name;
    std::vector<Recipe> recipes;
    std::string sections;
  };
  const Case cases[] = {
      {"none", {}, "🍽️ Meals (0):\n"},
      {"only snacks",
       {recipe(1, "Nuts", RecipeType::snack), recipe(2, "Cheese", RecipeType::snack)},
       "🍽️ Meals (0):\n🍪 Snacks (2): Nuts Cheese\n"},
      {"all three, interleaved",
       {recipe(1, "Stock", RecipeType::component), recipe(2, "Lunch"),
        recipe(3, "Nuts", RecipeType::snack), recipe(4, "Breakfast")},
       "🍽️ Meals (2): Lunch Breakfast\n🍪 Snacks (1): Nuts\n🧩 Components (1): Stock\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Page p(c.recipes);
    EXPECT_EQ(p.sections(), c.sections);
    // One create button, in the meals header, whatever the list holds.
    auto headers = p.r.find_all(".recipe-section > .section-header");
    ASSERT_FALSE(headers.empty());
    EXPECT_EQ(headers[0].find("button.btn.btn-primary.btn-sm").text(), "Create Recipe");
    EXPECT_EQ(p.r.count(".section-header button"), 1u);
    // An empty section has no list element. Only meals can be empty and still shown, so the list
    // count is the header count minus one when meals reads (0).
    EXPECT_EQ(p.r.count(".recipe-section > .recipe-list"),
              headers.size() - (c.sections.find("Meals (0)") == std::string::npos ? 0 : 1));
    // The no-recipes notice appears exactly when the service returns no recipes at all.
    EXPECT_EQ(p.r.exists("div.no-recipes"), c.recipes.empty());
    if (c.recipes.empty()) {
      EXPECT_EQ(p.r.text("div.no-recipes"), "No recipes found. Create your first recipe!");
    }
  }
}

// In viewing mode a row shows its name, type label, an open button and a collapsed arrow, and no
// editing fields.
TEST(RecipeList, RowInViewingMode) {
  Page p({recipe(5, "Stock", RecipeType::component)});
  EXPECT_EQ(p.r.text(".recipe-item .recipe-header .recipe-title .recipe-info span.recipe-name"),
            "Stock");
  EXPECT_EQ(p.r.text(".recipe-info span.recipe-type"), "🧩 Component");
  EXPECT_EQ(p.r.text(".recipe-controls .btn-group button.btn.btn-sm.btn-primary"), "Open Recipe");
  EXPECT_EQ(p.r.text(".recipe-controls .btn-group button.btn-expand"), "▶");
  EXPECT_FALSE(p.r.exists(".recipe-editing"));
  // The editor's two loads are answered before navigating, so the route change to /recipe/5 has
  // data to show.
  p.h.service.on(Method::Get, "/api/recipe/5", 200, records::write(recipe(5, "Stock")));
  p.h.service.on(Method::Get, "/api/recipe/5/food", 200, "[]");
  p.r.click_text("button", "Open Recipe");
  EXPECT_EQ(p.r.path(), "/recipe/5");
}

TEST(RecipeList, AnotherClientGetsItsOwnList) {
  Page p({recipe(1, "Lunch")}, {ann, bob});
  p.serve({recipe(9, "Dinner")}, 2);
  // Selecting client 2 requests its list once and replaces every section with that list.
  p.r.change("select.client-selector", "2");
  EXPECT_EQ(p.list_loads(2), 1u);
  EXPECT_EQ(p.sections(), "🍽️ Meals (1): Dinner\n");
}

// Mended: a failed load says so instead of "Loading recipes..." for ever, and can be tried again.
TEST(RecipeList, AFailedLoadShowsWhyAndCanBeRetried) {
  const std::string not_a_list = R"({"error":"boom"})";
  auto decoded = records::read<std::vector<Recipe>>(not_a_list);
  ASSERT_FALSE(decoded);
  struct Case {
    const char* name;
    std::function<void(net::FakeService&)> script;
    std::string message;
  };
  // A send failure shows the transport text. A 500 shows its status line, even though its body is
  // also not a list. A 200 whose body is not a list shows the decode message.
  const Case cases[] = {
      {"not sent", [](auto& s) { s.fail_once(Method::Get, list_path(), refused); },
       "Failed to load recipes: " + refused},
      {"500", [&](auto& s) { s.on_once(Method::Get, list_path(), 500, not_a_list); },
       "Failed to load recipes: 500 Internal Server Error"},
      {"not a list", [&](auto& s) { s.on_once(Method::Get, list_path(), 200, not_a_list); },
       "Failed to load recipes: " + decoded.error().message},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppHarness h;
    h.signed_in();
    h.serve_clients({ann});
    // The lasting answer is registered first. The one-shot answer from the case is what the first
    // load meets, so Try Again meets the lasting answer with Lunch.
    h.service.on(Method::Get, list_path(), 200, records::write(std::vector{recipe(1, "Lunch")}));
    c.script(h.service);
    h.mount_app("/");
    // A failed load must not leave the loading notice behind.
    EXPECT_FALSE(h.r.exists("div.loading"));
    EXPECT_EQ(h.r.text(".recipe-management div.error"), c.message);
    h.r.click_text(".recipe-management button", "Try Again");
    EXPECT_FALSE(h.r.exists(".recipe-management div.error"));
    EXPECT_EQ(h.r.text("span.recipe-name"), "Lunch");
  }
}

TEST(RecipeList, LoadingUntilTheListComes) {
  AppHarness h;
  h.signed_in();
  h.serve_clients({ann});
  // Held until release, so the loading notice can be observed.
  h.service.on(Method::Get, list_path(), 200, "[]", held);
  h.mount_app("/");
  EXPECT_EQ(h.r.text(".recipe-management > div.loading"), "Loading recipes...");
  h.release();
  EXPECT_FALSE(h.r.exists("div.loading"));
  EXPECT_TRUE(h.r.exists("div.no-recipes"));
}

TEST(RecipeItem, SaveSendsOnlyWhatChangedThenReloads) {
  struct Case {
    const char* name;
    std::string title;
    std::string type;
    std::vector<std::string> puts;
  };
  // Only changed fields are sent, the title before the type. The title is not trimmed: two leading
  // spaces reach the path as %20%20.
  const Case cases[] = {
      {"nothing", "Lunch", "meal", {}},
      {"title", "Brunch", "meal", {"/api/recipe/5/title/Brunch"}},
      {"type", "Lunch", "snack", {"/api/recipe/5/recipe_type/snack"}},
      {"both, title first",
       "  Brunch",
       "component",
       {"/api/recipe/5/title/%20%20Brunch", "/api/recipe/5/recipe_type/component"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Page p({recipe(5, "Lunch")});
    p.edit();
    EXPECT_EQ(p.r.value(".recipe-editing input.title-input"), "Lunch");
    EXPECT_EQ(p.r.attr("input.title-input", "placeholder"), "Recipe title");
    EXPECT_EQ(p.r.value("select.recipe-type-selector"), "meal");
    p.r.input("input.title-input", c.title);
    p.r.change("select.recipe-type-selector", c.type);
    for (const auto& path : c.puts) p.h.service.on(Method::Put, path, 200, "{}");
    // Dropping earlier requests leaves only the Save's effects. The single list load expected
    // afterwards is the reload, and it happens even when nothing changed.
    p.h.service.clear_requests();
    p.r.click_text(".recipe-controls button", "Save");
    std::vector<std::string> sent;
    for (const auto& req : p.h.service.requests()) {
      if (req.method == Method::Put) sent.push_back(req.path);
    }
    EXPECT_EQ(sent, c.puts);
    EXPECT_EQ(p.list_loads(), 1u);
    EXPECT_FALSE(p.r.exists(".recipe-editing"));
  }
}

// Mended: the title is one encoded path segment, so whatever it holds reaches the service as typed.
TEST(RecipeItem, TheTitleIsEncodedIntoItsPathSegment) {
  // Each title must arrive as one percent-encoded segment: "/" as %2F, "?" as %3F, "%" as %25, "#"
  // as %23, and non-ASCII letters as their UTF-8 bytes.
  const std::pair<std::string, std::string> cases[] = {
      {"Lunch / day 2?", "Lunch%20%2F%20day%202%3F"},
      {"50% #1", "50%25%20%231"},
      {"Crème brûlée", "Cr%C3%A8me%20br%C3%BBl%C3%A9e"},
  };
  for (const auto& [title, segment] : cases) {
    SCOPED_TRACE(title);
    Page p({recipe(5, "Lunch")});
    p.edit();
    p.r.input("input.title-input", title);
    p.h.service.on(Method::Put, "/api/recipe/5/title/" + segment, 200, "{}");
    // The reload returns the new title, and the row must show it exactly as typed.
    p.serve({recipe(5, title)});
    p.r.click_text("button", "Save");
    EXPECT_EQ(p.h.service.requests_to(Method::Put, "/api/recipe/5/title/" + segment).size(), 1u);
    EXPECT_EQ(p.r.text("span.recipe-name"), title);
  }
}

TEST(RecipeItem, AFailedSaveStaysInEditingWithTheEdits) {
  struct Case {
    const char* name;
    std::function<void(net::FakeService&)> script;
    std::string message;
  };
  const std::string title_path = "/api/recipe/5/title/Brunch";
  const std::string type_path = "/api/recipe/5/recipe_type/snack";
  // The type is sent only after the title succeeds, so the type cases first answer the title with
  // 200. Send failures are labelled Network Error and bad statuses Generic Error, each naming the
  // field.
  const Case cases[] = {
      {"title not sent", [&](auto& s) { s.fail_once(Method::Put, title_path, refused); },
       "Network Error: Failed to update title (" + refused + ")"},
      {"title 409", [&](auto& s) { s.on_once(Method::Put, title_path, 409, ""); },
       "Generic Error: Failed to save title: 409 Conflict"},
      {"type not sent",
       [&](auto& s) {
         s.on_once(Method::Put, title_path, 200, "{}");
         s.fail_once(Method::Put, type_path, refused);
       },
       "Network Error: Failed to update meal type (" + refused + ")"},
      {"type 400",
       [&](auto& s) {
         s.on_once(Method::Put, title_path, 200, "{}");
         s.on_once(Method::Put, type_path, 400, "");
       },
       "Generic Error: Failed to save meal type: 400 Bad Request"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Page p({recipe(5, "Lunch")});
    p.edit();
    p.r.input("input.title-input", "Brunch");
    p.r.change("select.recipe-type-selector", "snack");
    c.script(p.h.service);
    p.r.click_text("button", "Save");
    EXPECT_EQ(p.r.text(".recipe-item > div.error"), c.message);
    EXPECT_EQ(p.r.value("input.title-input"), "Brunch");
    EXPECT_EQ(p.r.value("select.recipe-type-selector"), "snack");
    // This count includes the initial mount, so 1 means a failed save does not reload the list.
    EXPECT_EQ(p.list_loads(), 1u);
    // Cancel brings back what the service holds.
    p.r.click_text("button", "Cancel");
    p.r.click("button.btn-expand");
    EXPECT_EQ(p.r.value("input.title-input"), "Lunch");
    EXPECT_EQ(p.r.value("select.recipe-type-selector"), "meal");
    EXPECT_FALSE(p.r.exists("div.error"));
  }
}

TEST(RecipeItem, ABlankTitleIsRefusedWithoutARequest) {
  Page p({recipe(5, "Lunch")});
  p.edit();
  // A title of spaces only is refused before any request is made, and the row stays in editing.
  p.r.input("input.title-input", "   ");
  p.h.service.clear_requests();
  p.r.click_text("button", "Save");
  EXPECT_EQ(p.r.text(".recipe-item > div.error"), "Generic Error: Recipe title cannot be empty");
  EXPECT_TRUE(p.h.service.requests().empty());
  EXPECT_TRUE(p.r.exists(".recipe-editing"));
}

TEST(RecipeItem, DeleteAsksForASecondClick) {
  // Two rows show that the first click only arms the delete for the expanded row. No request goes
  // out until the second click.
  Page p({recipe(5, "Lunch"), recipe(6, "Dinner")});
  p.r.find_all(".recipe-item")[0].find("button.btn-expand").click();
  auto delete_button = [&] { return p.r.find_all(".recipe-item .btn-group button")[1]; };
  EXPECT_EQ(delete_button().text(), "Delete");
  EXPECT_EQ(delete_button().attr("class"), "btn btn-sm btn-secondary");
  delete_button().click();
  EXPECT_TRUE(p.h.service.requests_to(Method::Delete, "/api/recipe/5").empty());
  EXPECT_EQ(delete_button().text(), "Confirm Delete");
  EXPECT_EQ(delete_button().attr("class"), "btn btn-sm btn-danger");
  EXPECT_EQ(p.r.text(".recipe-controls > div.delete-warning"),
            "⚠️ This will permanently delete the recipe and all its foods");

  // Held so that the busy "Deleting..." label and the disabled button can be checked.
  p.h.service.on(Method::Delete, "/api/recipe/5", 200, "{}", held);
  delete_button().click();
  EXPECT_EQ(delete_button().text(), "Deleting...");
  EXPECT_NE(delete_button().html().find("disabled"), std::string::npos);
  // The reload after the delete returns only Dinner, so the removed row disappears.
  p.serve({recipe(6, "Dinner")});
  p.h.release();
  EXPECT_EQ(p.h.service.requests_to(Method::Delete, "/api/recipe/5").size(), 1u);
  EXPECT_EQ(p.sections(), "🍽️ Meals (1): Dinner\n");
}

TEST(RecipeItem, AFailedDeleteDisarmsTheButton) {
  struct Case {
    const char* name;
    std::function<void(net::FakeService&)> script;
    std::string message;
  };
  const Case cases[] = {
      {"not sent", [](auto& s) { s.fail_once(Method::Delete, "/api/recipe/5", refused); },
       "Network Error: Delete request failed (" + refused + ")"},
      {"409", [](auto& s) { s.on_once(Method::Delete, "/api/recipe/5", 409, ""); },
       "Generic Error: Failed to delete recipe: 409 Conflict"},
  };
  // Each failure puts the error under the row, turns the button back into a plain Delete, hides
  // the warning and leaves the row in editing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Page p({recipe(5, "Lunch")});
    p.edit();
    c.script(p.h.service);
    p.r.click_text("button", "Delete");
    p.r.click_text("button", "Confirm Delete");
    EXPECT_EQ(p.r.text(".recipe-item > div.error"), c.message);
    EXPECT_EQ(p.r.find_text(".btn-group button", "Delete").attr("class"),
              "btn btn-sm btn-secondary");
    EXPECT_FALSE(p.r.exists(".delete-warning"));
    EXPECT_TRUE(p.r.exists(".recipe-editing"));
  }
}

// The expected body is serialised from the same record type with client_id 1. The comparison
// therefore covers exact field order and which optional fields are left out.
std::string create_body(std::function<void(records::RecipeForCreate&)> fill) {
  records::RecipeForCreate body;
  body.client_id = 1;
  fill(body);
  return records::write(body);
}

// The dialog opens with the meal type and no weight field. Clicks inside the content keep it open,
// a click on the overlay closes it, and reopening starts with an empty title. Cancel sends
// nothing.
TEST(RecipeModal, OpensFreshAndClosesFromOverlayOrCancel) {
  Page p({});
  EXPECT_FALSE(p.r.exists(".modal-overlay"));
  p.r.click_text("button", "Create Recipe");
  EXPECT_EQ(p.r.text(".recipe-management > .modal-overlay > .modal-content > h3"),
            "Create New Recipe");
  EXPECT_EQ(p.r.text("label[for=recipe-title]"), "Recipe Name:");
  EXPECT_EQ(p.r.attr("input#recipe-title", "placeholder"), "Enter recipe name");
  EXPECT_EQ(p.r.value("select#recipe-type"), "meal");
  EXPECT_EQ(p.r.text(".form-group small"),
            "Choose meal/snack for diet tracking, or component for reusable ingredients");
  EXPECT_FALSE(p.r.exists("input#finished-grams"));
  p.r.input("input#recipe-title", "Soup");
  p.r.click(".modal-content");  // inside the dialog: stays open
  p.r.click("input#recipe-title");
  EXPECT_EQ(p.r.value("input#recipe-title"), "Soup");
  p.r.click(".modal-overlay");
  EXPECT_FALSE(p.r.exists(".modal-overlay"));

  p.r.click_text("button", "Create Recipe");
  EXPECT_EQ(p.r.value("input#recipe-title"), "");
  p.r.click_text(".modal-buttons button", "Cancel");
  EXPECT_FALSE(p.r.exists(".modal-overlay"));
  EXPECT_TRUE(p.h.service.requests_to(Method::Post, "/api/recipe").empty());
}

TEST(RecipeModal, EscapeClosesItUnlessCreating) {
  Page p({});
  // The list stays the same elements while the dialog opens and closes: the page can give the
  // focus back to the button that opened it.
  const auto list_node = p.r.find(".recipe-sections").id();
  const auto button_node = p.r.find_text("button", "Create Recipe").id();
  p.r.click_text("button", "Create Recipe");
  EXPECT_EQ(p.r.find(".recipe-sections").id(), list_node);
  EXPECT_EQ(p.r.find_text(".section-header button", "Create Recipe").id(), button_node);
  // A modal dialog named by its heading; the name field takes the focus.
  EXPECT_EQ(p.r.attr(".modal-content", "role"), "dialog");
  EXPECT_EQ(p.r.attr(".modal-content", "aria-modal"), "true");
  auto heading = p.r.attr(".modal-content", "aria-labelledby");
  ASSERT_TRUE(heading);
  EXPECT_EQ(p.r.text("h3#" + *heading), "Create New Recipe");
  EXPECT_TRUE(p.r.attr("input#recipe-title", "autofocus"));
  // Enter in the name field leaves the dialog open.
  p.r.key_down("input#recipe-title", "Enter");
  EXPECT_TRUE(p.r.exists(".modal-overlay"));
  p.r.key_down("input#recipe-title", "Escape");
  EXPECT_FALSE(p.r.exists(".modal-overlay"));
  EXPECT_EQ(p.r.find_text("button", "Create Recipe").id(), button_node);

  // While the recipe is being made, Escape leaves the dialog open (as Cancel is disabled).
  p.r.click_text("button", "Create Recipe");
  p.r.input("input#recipe-title", "Soup");
  p.h.service.on(Method::Post, "/api/recipe", 200, records::write(recipe(9, "Soup")), held);
  p.r.click(".modal-buttons button[type=submit]");
  // Escape is pressed from the type select while the create is held, and the dialog still stays
  // open.
  p.r.key_down("select#recipe-type", "Escape");
  EXPECT_TRUE(p.r.exists(".modal-overlay"));
  // The list answer is set before release, so the reload that follows the create finds Soup.
  p.serve({recipe(9, "Soup")});
  p.h.release();
  EXPECT_FALSE(p.r.exists(".modal-overlay"));
}

// Focus follows the work: the new row after a create, the section heading after a delete.
TEST(RecipeList, FocusGoesToTheNewRowAndAfterADeleteToTheSectionHeading) {
  Page p({recipe(5, "Lunch"), recipe(7, "Crackers", RecipeType::snack)});
  // The page's heading takes the focus when the page opens.
  EXPECT_EQ(p.r.attr("div#recipes > h1", "autofocus"), "");
  EXPECT_EQ(p.r.attr("div#recipes > h1", "tabindex"), "-1");
  EXPECT_EQ(p.r.count(".recipe-management [autofocus]"), 0u);
  p.r.click_text("button", "Create Recipe");
  p.r.input("input#recipe-title", "Soup");
  p.h.service.on(Method::Post, "/api/recipe", 200, records::write(recipe(9, "Soup")));
  p.serve({recipe(5, "Lunch"), recipe(9, "Soup"), recipe(7, "Crackers", RecipeType::snack)});
  p.r.click(".modal-buttons button[type=submit]");
  // After a create, exactly one element in the management area has autofocus: the new row, made
  // focusable with tabindex -1.
  auto focused = p.r.find_all(".recipe-management [autofocus]");
  ASSERT_EQ(focused.size(), 1u);
  EXPECT_TRUE(focused[0].has_class("recipe-item"));
  EXPECT_EQ(focused[0].find("span.recipe-name").text(), "Soup");
  EXPECT_EQ(focused[0].attr("tabindex"), "-1");

  // The snack goes, and with it its section: the meals' heading takes the focus.
  auto snack = p.r.find_all(".recipe-item")[2];
  snack.find("button.btn-expand").click();
  p.h.service.on(Method::Delete, "/api/recipe/7", 200, "{}");
  p.serve({recipe(5, "Lunch"), recipe(9, "Soup")});
  p.r.click_text("button", "Delete");
  p.r.click_text("button", "Confirm Delete");
  focused = p.r.find_all(".recipe-management [autofocus]");
  ASSERT_EQ(focused.size(), 1u);
  // The heading's text carries the count, two meals after the snack section goes.
  EXPECT_EQ(focused[0].text(), "🍽️ Meals (2)");
  EXPECT_EQ(focused[0].attr("autofocus"), "1");
  // Another delete gives the heading a new value, so the page moves the focus there again.
  p.r.find_all(".recipe-item")[0].find("button.btn-expand").click();
  p.h.service.on(Method::Delete, "/api/recipe/5", 200, "{}");
  p.serve({recipe(9, "Soup")});
  p.r.click_text("button", "Delete");
  p.r.click_text("button", "Confirm Delete");
  // The first delete set the value to "1"; this second one gives "2".
  EXPECT_EQ(p.r.attr("h3.section-title", "autofocus"), "2");
}

// Titles are sent as typed, untrimmed. An emptied step size keeps its last value of 2.5. An
// emptied minimum is left out. Junk in the maximum is ignored, so it stays 40. A component
// switched to snack sends none of the component fields.
TEST(RecipeModal, CreateSendsTheRecordThenClosesAndReloads) {
  struct Case {
    const char* name;
    std::function<void(ui::testing::Renderer&)> fill;
    std::string body;
  };
  auto component_fields = [](ui::testing::Renderer& r) {
    r.change("select#recipe-type", "component");
    r.input("input#finished-grams", "180.5");
    r.check("input#default-locked", true);
    auto rows = r.find_all(".constraint-fields .input-row label > input");
    rows[0].input("2.5");
    rows[1].input("10");
    rows[2].input("40");
  };
  const Case cases[] = {
      {"a meal, title as typed", [](auto& r) { r.input("input#recipe-title", "  Soup "); },
       create_body([](auto& b) { b.title = "  Soup "; })},
      {"a component with its defaults",
       [&](auto& r) {
         r.input("input#recipe-title", "Stock");
         component_fields(r);
       },
       create_body([](auto& b) {
         b.title = "Stock";
         b.recipe_type = RecipeType::component;
         b.finished_grams = 180.5f;
         b.default_locked = true;
         b.default_step_size = 2.5f;
         b.default_min_grams = 10.0f;
         b.default_max_grams = 40.0f;
       })},
      {"field rules: the step keeps its value, an emptied limit clears, junk is ignored",
       [&](auto& r) {
         r.input("input#recipe-title", "Stock");
         component_fields(r);
         auto rows = r.find_all(".constraint-fields .input-row label > input");
         rows[0].input("");
         rows[1].input("");
         rows[2].input("abc");
         r.check("input#default-locked", false);
       },
       create_body([](auto& b) {
         b.title = "Stock";
         b.recipe_type = RecipeType::component;
         b.finished_grams = 180.5f;
         b.default_locked = false;
         b.default_step_size = 2.5f;
         b.default_max_grams = 40.0f;
       })},
      {"a component turned into a snack sends no defaults",
       [&](auto& r) {
         r.input("input#recipe-title", "Nuts");
         component_fields(r);
         r.change("select#recipe-type", "snack");
       },
       create_body([](auto& b) {
         b.title = "Nuts";
         b.recipe_type = RecipeType::snack;
       })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Page p({});
    p.r.click_text("button", "Create Recipe");
    c.fill(p.r);
    // A 201 with a body is accepted. Holding it shows "Creating..." and disables every dialog
    // button until release.
    p.h.service.on(Method::Post, "/api/recipe", 201, R"({"id":8})", held);
    // The reload answer differs from what was typed, so the sections show the list that was
    // reloaded.
    p.serve({recipe(8, "Made")});
    p.r.submit(".modal-content form");
    EXPECT_EQ(p.r.text(".modal-buttons button[type=submit]"), "Creating...");
    for (auto& b : p.r.find_all(".modal-buttons button")) {
      EXPECT_NE(b.html().find("disabled"), std::string::npos);
    }
    p.h.release();
    auto sent = p.h.service.requests_to(Method::Post, "/api/recipe");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body, c.body);
    EXPECT_FALSE(p.r.exists(".modal-overlay"));
    EXPECT_EQ(p.sections(), "🍽️ Meals (1): Made\n");
  }
}

// A new component starts with a step of 0.5, an empty weight, empty limits and the lock unchecked.
TEST(RecipeModal, ComponentFieldsAndDefaults) {
  Page p({});
  p.r.click_text("button", "Create Recipe");
  p.r.change("select#recipe-type", "component");
  EXPECT_EQ(p.r.text("label[for=finished-grams]"), "Finished Weight (grams):");
  EXPECT_EQ(p.r.attr("input#finished-grams", "placeholder"), "e.g., 180.5");
  EXPECT_EQ(p.r.value("input#finished-grams"), "");
  EXPECT_EQ(p.r.text("label[for=default-locked]"), "Lock amount in recipes");
  EXPECT_FALSE(p.r.checked("input#default-locked"));
  auto rows = p.r.find_all(".constraint-fields > .input-row > label");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].text(), "Step size (g):");
  EXPECT_EQ(rows[0].find("input").value(), "0.5");
  EXPECT_EQ(rows[1].find("input").attr("placeholder"), "Optional");
  EXPECT_EQ(rows[2].find("input").value(), "");
}

TEST(RecipeModal, RefusedOrFailedCreatesKeepTheDialog) {
  struct Case {
    const char* name;
    std::function<void(ui::testing::Renderer&)> fill;
    std::function<void(net::FakeService&)> script;
    std::string message;
    bool sent;
  };
  // A weight of "12" followed by "x" counts as no weight. Junk in the maximum, by contrast, keeps
  // the last good value. Blank or missing fields are refused before sending. Send and status
  // failures are sent exactly once.
  const Case cases[] = {
      {"blank title", [](auto& r) { r.input("input#recipe-title", " \t "); }, [](auto&) {},
       "Generic Error: Recipe title is required", false},
      {"component without a weight",
       [](auto& r) {
         r.input("input#recipe-title", "Stock");
         r.change("select#recipe-type", "component");
         r.input("input#finished-grams", "12");
         r.input("input#finished-grams", "x");
       },
       [](auto&) {}, "Generic Error: Finished weight is required for component recipes", false},
      {"not sent", [](auto& r) { r.input("input#recipe-title", "Soup"); },
       [](auto& s) { s.fail_once(Method::Post, "/api/recipe", refused); },
       "Network Error: Request failed (" + refused + ")", true},
      {"500", [](auto& r) { r.input("input#recipe-title", "Soup"); },
       [](auto& s) { s.on_once(Method::Post, "/api/recipe", 500, ""); },
       "Generic Error: Failed to create recipe: 500 Internal Server Error", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Page p({});
    p.r.click_text("button", "Create Recipe");
    c.fill(p.r);
    c.script(p.h.service);
    p.r.submit(".modal-content form");
    // The error appears inside the dialog. The submit button returns to its idle label, and the
    // count of 1 is only the initial load, since no reload follows a failure.
    EXPECT_EQ(p.r.text(".modal-content > div.error"), c.message);
    EXPECT_EQ(p.h.service.requests_to(Method::Post, "/api/recipe").size(), c.sent ? 1u : 0u);
    EXPECT_TRUE(p.r.exists(".modal-overlay"));
    EXPECT_EQ(p.r.text(".modal-buttons button[type=submit]"), "Create Recipe");
    EXPECT_EQ(p.list_loads(), 1u);
  }
}

}  // namespace
}  // namespace app::testing
