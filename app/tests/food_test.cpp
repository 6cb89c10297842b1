// The foods page: the user's custom foods with their macros per 100 g and trust badge, the
// search filter, and creating, editing and deleting foods from the list.

#include <gtest/gtest.h>

#include <functional>

#include "app/src/components/food_management.hpp"
#include "app/tests/fixture.hpp"
#include "records/records.hpp"

namespace app::testing {
namespace {

using records::Food;
using records::FoodType;

// Transport failure text for the fake service; the page is expected to repeat it verbatim inside
// parentheses after its own message, so the tests build expectations by concatenating it.
const std::string refused = "Could not resolve host: service.invalid";
// Client ids 1 and 2 are what later tests expect in the client_ids of a create request, depending
// on which client is selected.
const records::Client ann{1, "Ann"};
const records::Client bob{2, "Bob"};

// Builds a food with fixed per-gram macros and UserCreated trust; a Generic type gets a Foundation
// source and every other type a Client source, so a test only varies id, title, description and
// type.
Food food(std::int64_t id, std::string title, std::optional<std::string> description = {},
          FoodType type = FoodType::Custom) {
  Food f;
  f.id = id;
  f.food_type = type;
  f.source =
      type == FoodType::Generic ? records::FoodSource::Foundation : records::FoodSource::Client;
  f.title = std::move(title);
  f.description = std::move(description);
  // Macros are stored per gram; the page multiplies by 100, so these become 3.5, 20.0, 12.3 and
  // 210.0 on screen, and fiber 0.01 shows as "1" in the edit form.
  f.carbs = 0.035f;
  f.protein = 0.2f;
  f.fat = 0.123f;
  f.fiber = 0.01f;
  f.kcal = 2.1f;
  f.trust_level = records::TrustLevel::UserCreated;
  return f;
}

// Keeps titles in list order, so the filter expectations check both which foods survive and that
// their order is unchanged.
std::vector<std::string> titles(const std::vector<Food>& foods) {
  std::vector<std::string> out;
  for (const auto& f : foods) out.push_back(f.title);
  return out;
}

// The filter compares case-insensitively against the title, then the description: "oil" keeps the
// butter only through "coconut OIL" in its description, and the egg has neither.
TEST(FoodSearch, FiltersByTitleThenDescription) {
  const std::vector<Food> foods = {
      food(1, "Olive Oil"),
      food(2, "Butter", "Churned; no coconut OIL added"),
      food(3, "Oil Blend"),
      food(4, "Egg"),
  };
  struct Case {
    const char* query;
    std::vector<std::string> kept;
  };
  // " oil" with its leading blank matches "Olive Oil" and "coconut OIL" because a space precedes
  // "Oil" in both, but not "Oil Blend", where "Oil" starts the title; a query of only blanks keeps
  // every food.
  const Case cases[] = {
      {"oil", {"Olive Oil", "Butter", "Oil Blend"}},
      {"OIL", {"Olive Oil", "Butter", "Oil Blend"}},
      {"   ", {"Olive Oil", "Butter", "Oil Blend", "Egg"}},
      {"", {"Olive Oil", "Butter", "Oil Blend", "Egg"}},
      // Blanks around a query stay part of it.
      {" oil", {"Olive Oil", "Butter"}},
      {"egg", {"Egg"}},
      {"xyz", {}},
  };
  for (const auto& c : cases) {
    // Quotes the query so the blank, empty and space-prefixed cases can be told apart in a failure
    // report.
    SCOPED_TRACE(std::string("'") + c.query + "'");
    EXPECT_EQ(titles(filter_foods(foods, c.query)), c.kept);
  }
}

// Each test gets its own harness; the renderer alias points into it, so both share one mounted app
// and one fake service.
class FoodPage : public ::testing::Test {
 protected:
  AppHarness h;
  ui::testing::Renderer& r = h.r;

  // Responses are registered before mounting because mounting starts the client and food loads;
  // with the default list the first client ends up selected.
  void open(const std::vector<Food>& foods, std::vector<records::Client> clients = {ann}) {
    h.signed_in();
    h.serve_clients(clients);
    serve(foods);
    h.mount_app("/food");
  }
  // Registered with on rather than on_once, so every later GET of the list returns these foods
  // until a test calls serve again to change what the next reload sees.
  void serve(const std::vector<Food>& foods) {
    h.service.on(Method::Get, "/api/food", 200, records::write(foods));
  }
  // Takes only h4 elements inside item titles, so the "Edit Food" headings of open edit forms in
  // the list are not counted as foods.
  std::vector<std::string> shown_titles() {
    std::vector<std::string> out;
    for (auto& e : r.find_all(".food-list > .food-item .food-item-title h4"))
      out.push_back(e.text());
    return out;
  }
  // Direct error-message children only, in display order, so tests can check that failures are
  // appended and that a reload empties the list.
  std::vector<std::string> messages() {
    std::vector<std::string> out;
    for (auto& e : r.find_all("#food > .error-messages > div.error-message")) {
      out.push_back(e.text());
    }
    return out;
  }
  // Counts recorded list fetches; tests use it to prove that searching and client switching do not
  // refetch while create, update and delete each reload once.
  std::size_t loads() { return h.service.requests_to(Method::Get, "/api/food").size(); }
};

// With no clients nothing is selected: the page stylesheet is still linked into the head, a
// placeholder replaces the section, and #food is not rendered at all.
TEST_F(FoodPage, WithoutAClientSaysSo) {
  open({}, {});
  EXPECT_NE(r.head_html().find("/assets/styling/food.css"), std::string::npos);
  EXPECT_EQ(r.text(".food-no-client h2"), "No Client Selected");
  EXPECT_EQ(r.text(".food-no-client p"),
            "Please select a client from the dropdown in the top right to manage foods.");
  EXPECT_FALSE(r.exists("#food"));
}

// Of four served foods, the Generic and Component ones are hidden; only Custom foods are listed,
// in the order served.
TEST_F(FoodPage, ListsOnlyCustomFoodsPer100g) {
  // A missing description must leave out the description element entirely, as checked near the end
  // of this test.
  Food lab = food(5, "Lab custard", std::nullopt);
  lab.trust_level = records::TrustLevel::DieticianVerified;
  open({food(1, "Seed apple", {}, FoodType::Generic), food(2, "Label bar", "Oat and coconut"),
        food(3, "Component stew", {}, FoodType::Component), lab});
  EXPECT_EQ(r.text("#food > .section-header > h2"), "Custom Foods for Ann");
  EXPECT_EQ(r.text("#food > .section-header > button.btn.btn-primary"), "Create New Food");
  EXPECT_EQ(shown_titles(), (std::vector<std::string>{"Label bar", "Lab custard"}));

  auto items = r.find_all(".food-item");
  ASSERT_EQ(items.size(), 2u);
  auto bar = items[0];
  EXPECT_EQ(bar.find(".food-item-title > span").attr("class"), "food-type-custom");
  EXPECT_EQ(bar.find(".food-item-title > span").text(), "Custom");
  EXPECT_EQ(bar.find(".food-item-title > div.trust-indicator").attr("class"),
            "trust-indicator trust-user-created");
  // The trust badge carries a single child, so a badge without its label is caught.
  EXPECT_EQ(bar.find_all("div.trust-indicator > *").size(), 1u) << "badge without its label";
  EXPECT_EQ(bar.find(".food-item-description").text(), "Oat and coconut");
  // Stored per gram (0.035, 0.2, 0.123, 2.1), shown per 100 g.
  EXPECT_EQ(bar.find(".food-item-nutrition").text(),
            "Carbs: 3.5g | Protein: 20.0g | Fat: 12.3g | Kcal: 210.0");
  EXPECT_EQ(bar.find(".food-item-info > .food-item-basis").text(), "per 100 g");
  EXPECT_EQ(bar.find(".food-item-actions > button.btn.btn-sm.btn-secondary").text(), "Edit");
  EXPECT_EQ(bar.find(".food-item-actions > button.btn.btn-sm.btn-danger").text(), "Delete");

  // The second item's description was nullopt, so it has no description element, unlike the first.
  EXPECT_FALSE(items[1].find_all(".food-item-description").size() > 0);
  EXPECT_EQ(items[1].find("div.trust-indicator").attr("class"),
            "trust-indicator trust-dietician-verified");
}

// The search box filters the loaded list: " oil" keeps two of three as in the filter test, and a
// query with no match replaces the list with a message quoting the query exactly, blanks included.
TEST_F(FoodPage, SearchFieldClearAndNoMatch) {
  open({food(1, "Olive Oil"), food(2, "Butter", "no coconut oil"), food(3, "Oil Blend")});
  EXPECT_EQ(r.attr(".food-search-container > input.form-group.input", "placeholder"),
            "Search custom foods...");
  EXPECT_EQ(r.attr(".food-search-container > input", "type"), "text");
  r.input(".food-search-container > input", " oil");
  EXPECT_EQ(shown_titles(), (std::vector<std::string>{"Olive Oil", "Butter"}));
  r.input(".food-search-container > input", "xyz");
  EXPECT_FALSE(r.exists(".food-list"));
  EXPECT_EQ(r.text("#food > div.no-data"), "No foods found matching 'xyz'");
  r.input(".food-search-container > input", " xyz ");
  EXPECT_EQ(r.text("#food > div.no-data"), "No foods found matching ' xyz '");
  // The clear button empties the field and restores all three foods without a new fetch.
  r.click(".food-search-container > button.btn.btn-secondary");
  EXPECT_EQ(r.value(".food-search-container > input"), "");
  EXPECT_EQ(shown_titles().size(), 3u);
  EXPECT_EQ(loads(), 1u) << "searching filters what was loaded";
}

// A list holding only a Generic food counts as having no custom foods.
TEST_F(FoodPage, NoCustomFoods) {
  open({food(1, "Seed apple", {}, FoodType::Generic)});
  EXPECT_EQ(r.text("#food > div.no-data > h4"), "No Custom Foods");
  EXPECT_EQ(r.text("#food > div.no-data > p"),
            "Create your first custom food using the button above.");
  // A blank query is no query.
  r.input(".food-search-container > input", "  ");
  EXPECT_EQ(r.text("#food > div.no-data > h4"), "No Custom Foods");
}

// The held response pauses the first load until release, so the loading text and the empty
// trailing div can be observed before "[]" arrives and removes them.
TEST_F(FoodPage, LoadingThenLoadFailures) {
  h.signed_in();
  h.serve_clients({ann});
  h.service.on_once(Method::Get, "/api/food", 200, "[]", held);
  h.mount_app("/food");
  EXPECT_EQ(r.text("#food > div.loading"), "Loading foods...");
  auto parts = r.find_all("#food > *");
  ASSERT_FALSE(parts.empty());
  EXPECT_EQ(parts.back().html(), "<div></div>");
  h.release();
  EXPECT_FALSE(r.exists("#food > div.loading"));

  // Each case scripts its own failure into a fresh harness, so a failure queued for one case can
  // never answer another case's load.
  struct Case {
    const char* name;
    std::function<void(net::FakeService&)> script;
    std::string message;
  };
  // A transport failure, an HTTP error status and a 200 whose body is not a list each produce a
  // different message, but all three end with the same "Failed to load foods" placeholder.
  const Case cases[] = {
      {"not sent", [](auto& s) { s.fail_once(Method::Get, "/api/food", refused); },
       "Network Error: Error loading foods (" + refused + ")"},
      {"500", [](auto& s) { s.on_once(Method::Get, "/api/food", 500, R"({"error":"x"})"); },
       "Generic Error: Failed to load foods: HTTP 500 Internal Server Error"},
      {"not a list", [](auto& s) { s.on_once(Method::Get, "/api/food", 200, R"({"id":1})"); },
       "Generic Error: Failed to parse food list"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppHarness fresh;
    fresh.signed_in();
    fresh.serve_clients({ann});
    c.script(fresh.service);
    fresh.mount_app("/food");
    std::vector<std::string> shown;
    for (auto& e : fresh.r.find_all("#food > .error-messages > div.error-message")) {
      shown.push_back(e.text());
    }
    EXPECT_EQ(shown, std::vector<std::string>{c.message});
    EXPECT_EQ(fresh.r.text("#food > div.no-data"), "Failed to load foods");
    EXPECT_FALSE(fresh.r.exists("#food > div.loading"));
  }
}

// A 409 maps to a fixed recipe-usage message no matter what the body says; while the request is
// held the row's button reads "Deleting..." and is disabled.
TEST_F(FoodPage, DeleteRefusedWhileUsedKeepsTheFood) {
  open({food(1, "Olive Oil"), food(2, "Butter")});
  h.service.on_once(Method::Delete, "/api/food/1", 409,
                    R"({"error":"the food is used in 2 recipes"})", held);
  r.find_all(".food-item")[0].find("button.btn-danger").click();
  auto button = r.find_all(".food-item")[0].find("button.btn-danger");
  EXPECT_EQ(button.text(), "Deleting...");
  EXPECT_TRUE(button.html().find("disabled") != std::string::npos);
  h.release();
  EXPECT_EQ(messages(), std::vector<std::string>{
                            "Generic Error: Cannot delete this food because it is used in one or "
                            "more recipes. Please remove it from recipes first."});
  EXPECT_EQ(shown_titles(), (std::vector<std::string>{"Olive Oil", "Butter"}));
  EXPECT_EQ(r.find_all(".food-item")[0].find("button.btn-danger").text(), "Delete");
  // A refused delete does not reload, so the list stays as first loaded.
  EXPECT_EQ(loads(), 1u);

  // Other failures add to the list; the next load clears it.
  h.service.on_once(Method::Delete, "/api/food/2", 500, "");
  r.find_all(".food-item")[1].find("button.btn-danger").click();
  h.service.fail_once(Method::Delete, "/api/food/2", refused);
  r.find_all(".food-item")[1].find("button.btn-danger").click();
  auto shown = messages();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[1], "Generic Error: Failed to delete food: HTTP 500 Internal Server Error");
  EXPECT_EQ(shown[2], "Network Error: Error deleting food (" + refused + ")");

  // A successful 204 triggers a reload, and that reload clears the accumulated messages; serve
  // first so the reload returns the shortened list.
  h.service.on_once(Method::Delete, "/api/food/2", 204, "");
  serve({food(1, "Olive Oil")});
  r.find_all(".food-item")[1].find("button.btn-danger").click();
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(shown_titles(), std::vector<std::string>{"Olive Oil"});
  EXPECT_EQ(loads(), 2u);
}

// The delete succeeds but its reload answers 503: the error is shown and the previous list stays,
// even though the food was removed on the service.
TEST_F(FoodPage, AFailedReloadKeepsTheList) {
  open({food(1, "Olive Oil")});
  h.service.on_once(Method::Delete, "/api/food/1", 204, "");
  h.service.on_once(Method::Get, "/api/food", 503, "");
  r.click(".food-item button.btn-danger");
  EXPECT_EQ(messages(), std::vector<std::string>{
                            "Generic Error: Failed to load foods: HTTP 503 Service Unavailable"});
  EXPECT_EQ(shown_titles(), std::vector<std::string>{"Olive Oil"});
}

// The header button toggles the form: a first click opens it and shows "Cancel", a second closes
// it, a third opens it again for the create.
TEST_F(FoodPage, CreateClosesTheFormAndReloads) {
  open({});
  r.click("#food > .section-header > button");
  EXPECT_EQ(r.text("#food > .section-header > button"), "Cancel");
  EXPECT_EQ(r.text("#food > div.form-group > h3"), "Create New Custom Food");
  r.click("#food > .section-header > button");
  EXPECT_FALSE(r.exists("#food > div.form-group"));
  r.click("#food > .section-header > button");

  r.input("input[name=name]", "Label bar");
  r.input("input[name=kcal]", "210");
  h.service.on(Method::Post, "/api/food", 201, R"({"id":9})");
  serve({food(9, "Label bar")});
  // Kcal is typed per 100 g and sent per gram, so 210 becomes 2.1; client_ids holds only the
  // selected client's id, 1.
  r.submit("#food form");
  auto sent = h.service.requests_to(Method::Post, "/api/food");
  ASSERT_EQ(sent.size(), 1u);
  auto body = records::read<records::FoodForCreate>(*sent[0].body);
  ASSERT_TRUE(body);
  EXPECT_EQ(body->client_ids, std::vector<std::int64_t>{1});
  EXPECT_EQ(body->kcal, 2.1f);
  // After a successful create the form closes, the button label returns, and one reload brings the
  // new food, giving two loads in total.
  EXPECT_FALSE(r.exists("#food > div.form-group"));
  EXPECT_EQ(r.text("#food > .section-header > button"), "Create New Food");
  EXPECT_EQ(shown_titles(), std::vector<std::string>{"Label bar"});
  EXPECT_EQ(loads(), 2u);
}

// Focus follows the work: the heading on arrival, the new row after a create, the heading
// again (a new autofocus value) after each delete.
TEST_F(FoodPage, FocusGoesToTheNewRowAndAfterADeleteToTheHeading) {
  // On arrival the heading carries autofocus with an empty value and no row has it.
  open({food(1, "Olive Oil")});
  auto heading_focus = [&] { return r.attr("#food > .section-header > h2", "autofocus"); };
  EXPECT_EQ(heading_focus(), "");
  EXPECT_EQ(r.count(".food-item[autofocus]"), 0u);

  r.click("#food > .section-header > button");
  r.input("input[name=name]", "Label bar");
  r.input("input[name=kcal]", "210");
  h.service.on(Method::Post, "/api/food", 201, R"({"id":9})");
  serve({food(1, "Olive Oil"), food(9, "Label bar")});
  r.submit("#food form");
  // After the create exactly one row, the new one, carries autofocus, with tabindex -1 so it can
  // be focused from code without entering the tab order.
  auto fresh = r.find_all(".food-item[autofocus]");
  ASSERT_EQ(fresh.size(), 1u);
  EXPECT_EQ(fresh[0].find("h4").text(), "Label bar");
  EXPECT_EQ(fresh[0].attr("tabindex"), "-1");

  // Deletes the last row each time, id 9 and then id 1, serving the remaining list first so each
  // reload shows it; two deletes leave the heading's autofocus at "2".
  for (std::int64_t id : {9, 1}) {
    h.service.on_once(Method::Delete, "/api/food/" + std::to_string(id), 204, "");
    serve(id == 9 ? std::vector<Food>{food(1, "Olive Oil")} : std::vector<Food>{});
    r.find_all(".food-item").back().find("button.btn-danger").click();
  }
  EXPECT_EQ(heading_focus(), "2");
  EXPECT_EQ(r.count(".food-item"), 0u);
}

// Both rows are put in edit mode, then the second is closed again, leaving one form.
TEST_F(FoodPage, EditOpensUnderItsItemAndUpdateReloads) {
  open({food(1, "Olive Oil"), food(2, "Butter")});
  r.find_all(".food-item")[0].find("button.btn-secondary").click();
  r.find_all(".food-item")[1].find("button.btn-secondary").click();
  // Several items can be in edit mode at once; each form follows its item.
  EXPECT_EQ(r.count(".food-list > div.form-group"), 2u);
  // The form follows its own item directly: the item's closing tags are immediately followed by
  // the form and its "Edit Food" heading.
  EXPECT_NE(
      r.html(".food-list").find("</div></div><div class=\"form-group\"><h4>Edit Food: Olive Oil"),
      std::string::npos);
  EXPECT_EQ(r.find_all(".food-item")[0].find("button.btn-secondary").text(), "Cancel");
  r.find_all(".food-item")[1].find("button.btn-secondary").click();
  EXPECT_EQ(r.count(".food-list > div.form-group"), 1u);
  // Stored fiber 0.01 per gram is shown per 100 g as "1".
  EXPECT_EQ(r.value(".food-list input[name=fiber]"), "1");

  // Typed 2.5 per 100 g must be sent as 0.025 per gram in the PUT body.
  r.input(".food-list input[name=fiber]", "2.5");
  Food changed = food(1, "Olive Oil");
  changed.fiber = 0.025f;
  h.service.on(Method::Put, "/api/food/1", 200, records::write(changed));
  serve({changed, food(2, "Butter")});
  r.submit(".food-list form");
  auto sent = h.service.requests_to(Method::Put, "/api/food/1");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(records::read<Food>(*sent[0].body)->fiber, 0.025f);
  // A successful update closes the form, restores the "Edit" label and reloads once.
  EXPECT_FALSE(r.exists(".food-list > div.form-group"));
  EXPECT_EQ(r.find_all(".food-item")[0].find("button.btn-secondary").text(), "Edit");
  EXPECT_EQ(loads(), 2u);
  // Opened again, the form shows the stored value as it was typed.
  r.find_all(".food-item")[0].find("button.btn-secondary").click();
  EXPECT_EQ(r.value(".food-list input[name=fiber]"), "2.5");
}

// Switching clients changes the heading but does not refetch, since loads stays at one.
TEST_F(FoodPage, AnotherClientChangesTheTitleWithoutReloading) {
  open({food(1, "Olive Oil")}, {ann, bob});
  r.click("#food > .section-header > button");
  // Value "2" is the second client's id.
  r.change("select.client-selector", "2");
  EXPECT_EQ(r.text("#food > .section-header > h2"), "Custom Foods for Bob");
  EXPECT_EQ(loads(), 1u);
  // The open form now makes the food for the client shown.
  r.input("input[name=name]", "Egg");
  h.service.on(Method::Post, "/api/food", 201, R"({"id":9})");
  r.submit("#food > div.form-group form");
  auto sent = h.service.requests_to(Method::Post, "/api/food");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(records::read<records::FoodForCreate>(*sent[0].body)->client_ids,
            std::vector<std::int64_t>{2});
}

// Two deletes each trigger a reload; the first reload is held and would return a list still
// holding a food, the second returns an empty list.
TEST_F(FoodPage, OnlyTheLatestLoadSetsTheList) {
  open({food(1, "Olive Oil"), food(2, "Butter")});
  // Two deletes answered, then their reloads answered in the wrong order.
  h.service.on(Method::Delete, "/api/food/1", 204, "");
  h.service.on(Method::Delete, "/api/food/2", 204, "");
  h.service.on_once(Method::Get, "/api/food", 200, records::write(std::vector{food(2, "Butter")}),
                    held);
  r.find_all(".food-item")[0].find("button.btn-danger").click();
  // Queued after the first click, so this answer goes to the second delete's reload.
  h.service.on_once(Method::Get, "/api/food", 200, "[]");
  r.find_all(".food-item")[1].find("button.btn-danger").click();
  EXPECT_EQ(r.text("#food > div.no-data > h4"), "No Custom Foods");
  // Releasing the stale first answer afterwards must not bring the food back or show the loading
  // state again.
  h.release();
  EXPECT_EQ(r.text("#food > div.no-data > h4"), "No Custom Foods");
  EXPECT_FALSE(r.exists("#food > div.loading"));
}

}  // namespace
}  // namespace app::testing
