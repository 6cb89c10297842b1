// The food forms: values typed per 100 g and sent per gram, shown back as typed, the body each
// form sends, and the messages of every failure.

#include <gtest/gtest.h>

#include <functional>

#include "app/src/components/food_forms.hpp"
#include "app/src/components/food_units.hpp"
#include "app/tests/fixture.hpp"
#include "records/records.hpp"

namespace app::testing {
namespace {

using records::Food;

// Used as the transport failure text; network errors show it inside parentheses after their
// message.
const std::string refused = "Could not resolve host: service.invalid";
// Client id 1, which is why the create body sends client_ids [1].
const records::Client ann{1, "Ann"};

// Surrounding spaces, a comma, 1e40 (beyond float range), inf and nan are all rejected, while
// negatives and exponents are accepted.
TEST(FoodUnits, NumberFieldTakesOnlyAWholeFiniteNumber) {
  struct Case {
    const char* text;
    std::optional<float> value;
  };
  const Case cases[] = {
      {"12.5", 12.5f},       {"0.0", 0.0f},         {"3", 3.0f},           {".5", 0.5f},
      {"1e2", 100.0f},       {"-1", -1.0f},         {"", std::nullopt},    {" 1", std::nullopt},
      {"1 ", std::nullopt},  {"1,5", std::nullopt}, {"abc", std::nullopt}, {"1e40", std::nullopt},
      {"inf", std::nullopt}, {"nan", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_number_field(c.text), c.value);
  }
}

TEST(FoodUnits, PerGramValuesShowPer100g) {
  struct Case {
    float per_gram;
    const char* text;
    const char* one_decimal;
  };
  const Case cases[] = {
      {0.0f, "0", "0.0"},       {1.0f, "100", "100.0"},     {0.025f, "2.5", "2.5"},
      {0.123f, "12.3", "12.3"}, {0.035f, "3.5", "3.5"},     {2.1f, "210", "210.0"},
      {0.0001f, "0.01", "0.0"}, {0.1234f, "12.34", "12.3"}, {0.0996f, "9.96", "10.0"},
      {9.0f, "900", "900.0"},   {-0.05f, "-5", "-5.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(per_100g_text(c.per_gram), c.text);
    EXPECT_EQ(per_100g_one_decimal(c.per_gram), c.one_decimal);
  }
}

// Whatever a person types (up to three decimals) is sent per gram and comes back in the edit
// form as the same decimal, with no float noise.
TEST(FoodUnits, ATypedValueComesBackAsTyped) {
  // Walks every decimal from 0 to whole_limit in steps of one unit in the last place; with
  // decimals 2, n 1205 gives 12.05, 1250 gives 12.5 and 1200 gives 12. It stops after five
  // mismatches to keep the output short.
  auto check = [](int whole_limit, int decimals) {
    int scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    int failures = 0;
    for (int n = 0; n <= whole_limit * scale && failures < 5; ++n) {
      std::string typed = std::to_string(n / scale);
      if (decimals > 0) {
        std::string frac = std::to_string(n % scale);
        // Pads the fraction with leading zeros: with decimals 2, an n % scale of 5 becomes 05.
        frac.insert(0, static_cast<std::size_t>(decimals) - frac.size(), '0');
        while (!frac.empty() && frac.back() == '0') frac.pop_back();
        if (!frac.empty()) typed += "." + frac;
      }
      auto value = parse_number_field(typed);
      ASSERT_TRUE(value) << typed;
      // A round trip through the per-gram value the form sends, then back to the text the edit
      // form shows.
      std::string shown = per_100g_text(per_gram(*value));
      if (shown != typed) {
        ADD_FAILURE() << "typed " << typed << ", shown " << shown;
        ++failures;
      }
    }
  };
  check(1000, 1);
  check(1000, 2);
  // Three decimals go only up to 100, so each run stays near a hundred thousand values.
  check(100, 3);
}

// ---- the forms ----

class FoodForms : public ::testing::Test {
 protected:
  AppHarness h;
  // A reference into the harness, so it must be declared after h.
  ui::testing::Renderer& r = h.r;
  // Counted by the callbacks passed to each form, which run on a successful answer.
  int created = 0;
  int updated = 0;

  void mount_create() {
    r.mount(ui::component(&FoodCreateForm,
                          FoodCreateFormProps{ann, ui::Callback<void()>([this] { ++created; })}));
  }
  void mount_edit(const Food& food) {
    r.mount(ui::component(
        &FoodEditForm, FoodEditFormProps{food, ann, ui::Callback<void()>([this] { ++updated; })}));
  }
  void fill(const char* name, const std::string& text) {
    r.input(std::string("form input[name=") + name + "]", text);
  }
  std::string field(const char* name) { return r.value(std::string("input[name=") + name + "]"); }
  std::vector<std::string> messages() {
    std::vector<std::string> out;
    // Each error message shown, in order; empty when the errors block is absent.
    for (auto& e : r.find_all(".error-messages > div.error-message")) out.push_back(e.text());
    return out;
  }
};

// Holds per-gram values; data is taken from a whole food read from JSON, so its nested object must
// come back unchanged in the PUT body.
Food stored_food() {
  Food f;
  f.id = 31;
  f.food_type = records::FoodType::Custom;
  f.user_id = 7;
  f.source = records::FoodSource::Client;
  f.title = "Hospital custard";
  f.description = "Kitchen recipe 12";
  f.data = records::read<Food>(R"({"id":0,"food_type":"Custom","source":"Client","title":"",
      "category":"Other","subcategory":"Uncategorized","carbs":0,"protein":0,"fat":0,"fiber":0,
      "water":0,"kcal":0,"last_updated":"2026-01-01T00:00:00Z","trust_level":"UserCreated",
      "data":{"kitchen":{"batch":[1,2]}}})")
               ->data;
  f.category = records::FoodCategory::DairyAndAlternatives;
  f.subcategory = records::FoodSubcategory::Desserts;
  // Per 100 g these show as 12.3, 3.5, 20 and 2.5, with 100 kcal.
  f.carbs = 0.123f;
  f.protein = 0.035f;
  f.fat = 0.2f;
  f.fiber = 0.025f;
  f.water = 0.61f;
  f.kcal = 1.0f;
  f.calcium_mg = 1.2f;
  f.last_updated = *records::parse_rfc3339("2026-03-04T05:06:07Z");
  f.trust_level = records::TrustLevel::UserCreated;
  return f;
}

TEST_F(FoodForms, CreateMarkup) {
  mount_create();
  EXPECT_EQ(r.text("div.form-group > h3"), "Create New Custom Food");
  EXPECT_FALSE(r.exists(".error-messages"));
  const char* labels[] = {
      "Food Name", "Description (optional)", "Carbs (g)", "Protein (g)", "Fat (g)",
      "Fiber (g)", "Calories (kcal)"};
  auto shown = r.find_all("form label");
  ASSERT_EQ(shown.size(), std::size(labels));
  for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i].text(), labels[i]);
  EXPECT_EQ(r.text("form p.food-form-basis"),
            "Nutrient values per 100 g of the food, as on its label.");
  // Four of the five number fields sit in the two rows.
  EXPECT_EQ(r.count("form > div.form-row"), 2u);
  EXPECT_EQ(r.count("form > div.form-row > div.form-group > input[type=number]"), 4u);
  EXPECT_EQ(r.attr("form > div.form-group > input[name=name]", "required"), "");
  EXPECT_EQ(r.attr("form > div.form-group > input[name=name]", "autofocus"), "");
  // Only the name field takes focus.
  EXPECT_EQ(r.count("[autofocus]"), 1u);
  EXPECT_EQ(r.attr("form > div.form-group > input[name=description]", "required"), std::nullopt);
  for (auto& number : r.find_all("input[type=number]")) {
    EXPECT_EQ(number.attr("step"), "0.1");
    EXPECT_EQ(number.attr("min"), "0");
    EXPECT_EQ(number.attr("required"), "");
    EXPECT_EQ(number.value(), "0.0");
  }
  EXPECT_EQ(r.text("form > div.form-actions > button.btn.btn-primary[type=submit]"), "Create Food");
}

TEST_F(FoodForms, CreateSendsPerGramValuesThenResets) {
  mount_create();
  fill("name", "Label bar");
  fill("description", "  oat and coconut  ");
  // Typed per 100 g: 3.5 carbs is sent as 0.035, 20 protein as 0.2, 12.3 fat as 0.123, 2.5 fiber
  // as 0.025 and 210 kcal as 2.1.
  fill("carbs", "3.5");
  fill("protein", "20");
  fill("fat", "12.3");
  fill("fiber", "2.5");
  fill("kcal", "210");
  // Held so the button can be checked while the request is in flight.
  h.service.on(Method::Post, "/api/food", 201, R"({"id":40})", held);
  r.submit("form");
  EXPECT_EQ(r.text("button[type=submit]"), "Creating...");
  EXPECT_TRUE(r.find("button[type=submit]").html().find("disabled") != std::string::npos);
  r.submit("form");  // a second submit while the first is out sends nothing more
  h.release();

  auto sent = h.service.requests_to(Method::Post, "/api/food");
  ASSERT_EQ(sent.size(), 1u);
  // The description is sent with its spaces kept, water goes out as 0.0 with no field for it, and
  // category and subcategory take Other and Uncategorized.
  EXPECT_EQ(*sent[0].body,
            R"({"food_type":"Custom","client_ids":[1],"fdc_id":null,"source":"Client",)"
            R"("title":"Label bar","description":"  oat and coconut  ","data":null,)"
            R"("category":"Other","subcategory":"Uncategorized","carbs":0.035,"protein":0.2,)"
            R"("fat":0.123,"fiber":0.025,"water":0.0,"kcal":2.1,"keto_ratio":null,)"
            R"("calcium_mg":null,"iron_mg":null,"potassium_mg":null,)"
            R"("trust_level":"UserCreated","source_recipe_id":null})");
  EXPECT_EQ(created, 1);
  // After success the form resets to its initial values and counts one creation.
  EXPECT_EQ(field("name"), "");
  EXPECT_EQ(field("description"), "");
  for (const char* n : {"carbs", "protein", "fat", "fiber", "kcal"}) EXPECT_EQ(field(n), "0.0");
  EXPECT_EQ(r.text("button[type=submit]"), "Create Food");
}

TEST_F(FoodForms, DescriptionOfBlanksIsNone) {
  struct Case {
    const char* typed;
    std::optional<std::string> sent;
  };
  // Blank or whitespace-only text is sent as absent; anything else is sent as typed, spaces
  // included.
  const Case cases[] = {
      {"", std::nullopt}, {"   ", std::nullopt}, {" \t ", std::nullopt}, {" a ", " a "}};
  mount_create();
  // A lasting answer, so every case's submit gets 201.
  h.service.on(Method::Post, "/api/food", 201, R"({"id":40})");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // Forgets earlier requests so each case sees only its own.
    h.service.clear_requests();
    fill("name", "Egg");
    fill("description", c.typed);
    r.submit("form");
    auto sent = h.service.requests_to(Method::Post, "/api/food");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(records::read<records::FoodForCreate>(*sent[0].body)->description, c.sent);
  }
}

TEST_F(FoodForms, TheFirstFieldThatIsNotANumberIsNamedAndNothingIsSent) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> typed;
    const char* message;
  };
  // Fields are checked in form order, so with carbs and fat both empty only carbs is named.
  const Case cases[] = {
      {{{"carbs", ""}, {"fat", ""}}, "Generic Error: Invalid carbs value"},
      {{{"protein", "x"}, {"kcal", ""}}, "Generic Error: Invalid protein value"},
      {{{"fat", " 1"}}, "Generic Error: Invalid fat value"},
      {{{"fiber", "1e40"}}, "Generic Error: Invalid fiber value"},
      {{{"kcal", "nan"}}, "Generic Error: Invalid kcal value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // A new harness per case, so no earlier message or state is left over.
    AppHarness fresh;
    // An empty callback, since this test never counts successes.
    fresh.r.mount(ui::component(&FoodCreateForm, FoodCreateFormProps{ann, [] {}}));
    fresh.r.input("input[name=name]", "Egg");
    for (auto [name, text] : c.typed) fresh.r.input(std::string("input[name=") + name + "]", text);
    fresh.r.submit("form");
    auto shown = fresh.r.find_all(".error-messages > div.error-message");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text(), c.message);
    EXPECT_TRUE(fresh.service.requests_to(Method::Post, "/api/food").empty());
    EXPECT_EQ(fresh.r.text("button[type=submit]"), "Create Food");
    // The errors block stands between the heading and the form.
    EXPECT_NE(fresh.r.html().find("</h3><div class=\"error-messages\">"), std::string::npos);
  }
}

TEST_F(FoodForms, CreateFailuresKeepWhatWasTyped) {
  struct Case {
    const char* name;
    std::function<void(net::FakeService&)> script;
    std::string message;
  };
  // A failure to send becomes a Network Error carrying the transport text; an HTTP error status
  // becomes a Generic Error with its status line.
  const Case cases[] = {
      {"not sent", [](auto& s) { s.fail_once(Method::Post, "/api/food", refused); },
       "Network Error: Error creating food (" + refused + ")"},
      {"400", [](auto& s) { s.on_once(Method::Post, "/api/food", 400, R"({"error":"x"})"); },
       "Generic Error: Failed to create food: HTTP 400 Bad Request"},
      {"404", [](auto& s) { s.on_once(Method::Post, "/api/food", 404, ""); },
       "Generic Error: Failed to create food: HTTP 404 Not Found"},
  };
  mount_create();
  fill("name", "Egg");
  fill("carbs", "1.1");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each script answers only the next request, so later cases and the final submit get their own
    // answer.
    c.script(h.service);
    r.submit("form");
    EXPECT_EQ(messages(), std::vector<std::string>{c.message});
    // A failed create keeps every typed value and does not call the callback.
    EXPECT_EQ(field("name"), "Egg");
    EXPECT_EQ(field("carbs"), "1.1");
    EXPECT_EQ(created, 0);
  }
  // The next submit clears the message.
  h.service.on(Method::Post, "/api/food", 201, R"({"id":3})");
  r.submit("form");
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(created, 1);
}

// Stored per-gram values show per 100 g with trailing zeros dropped: 0.2 fat shows 20 and 1.0 kcal
// shows 100.
TEST_F(FoodForms, EditShowsStoredValuesPer100g) {
  mount_edit(stored_food());
  EXPECT_EQ(r.text("div.form-group > h4"), "Edit Food: Hospital custard");
  EXPECT_EQ(field("name"), "Hospital custard");
  EXPECT_EQ(field("description"), "Kitchen recipe 12");
  EXPECT_EQ(field("carbs"), "12.3");
  EXPECT_EQ(field("protein"), "3.5");
  EXPECT_EQ(field("fat"), "20");
  EXPECT_EQ(field("fiber"), "2.5");
  EXPECT_EQ(field("kcal"), "100");
  EXPECT_EQ(r.text("button[type=submit]"), "Update Food");
  EXPECT_EQ(r.text("form p.food-form-basis"),
            "Nutrient values per 100 g of the food, as on its label.");

  // The heading keeps the stored title while the name is edited.
  fill("name", "Custard");
  EXPECT_EQ(r.text("div.form-group > h4"), "Edit Food: Hospital custard");
}

TEST_F(FoodForms, EditSendsTheWholeFoodWithOnlyTheFormsFieldsChanged) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> typed;
    std::function<void(Food&)> expected_change;
  };
  // The untouched case proves each stored value survives the per-100 g text and back unchanged,
  // since the body must match the stored food exactly.
  const Case cases[] = {
      {"untouched: exactly what was stored", {}, [](Food&) {}},
      {"fiber", {{"fiber", "4"}}, [](Food& f) { f.fiber = 0.04f; }},
      {"name, blank description, kcal",
       {{"name", "Custard"}, {"description", "  "}, {"kcal", "95.5"}},
       [](Food& f) {
         f.title = "Custard";
         f.description = std::nullopt;
         // 95.5 kcal per 100 g goes out as 0.955 per gram.
         f.kcal = 0.955f;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppHarness fresh;
    int done = 0;
    fresh.r.mount(
        ui::component(&FoodEditForm, FoodEditFormProps{stored_food(), ann, [&] { ++done; }}));
    for (auto [name, text] : c.typed) fresh.r.input(std::string("input[name=") + name + "]", text);
    // The answer is held so the Updating... label can be seen before release().
    fresh.service.on(Method::Put, "/api/food/31", 200, records::write(stored_food()), held);
    fresh.r.submit("form");
    EXPECT_EQ(fresh.r.text("button[type=submit]"), "Updating...");
    fresh.release();
    auto sent = fresh.service.requests_to(Method::Put, "/api/food/31");
    ASSERT_EQ(sent.size(), 1u);
    Food expected = stored_food();
    c.expected_change(expected);
    // Compared as whole serialized foods, so fields the form lacks, such as data and calcium_mg,
    // must pass through untouched.
    EXPECT_EQ(*sent[0].body, records::write(expected));
    EXPECT_EQ(done, 1);
    EXPECT_EQ(fresh.r.text("button[type=submit]"), "Update Food");
  }
}

TEST_F(FoodForms, EditFailures) {
  struct Case {
    const char* name;
    std::function<void(net::FakeService&)> script;
    std::string message;
  };
  // Same mapping as create: a transport failure becomes a Network Error, and an HTTP status
  // becomes a Generic Error.
  const Case cases[] = {
      {"not sent", [](auto& s) { s.fail_once(Method::Put, "/api/food/31", refused); },
       "Network Error: Error updating food (" + refused + ")"},
      {"404", [](auto& s) { s.on_once(Method::Put, "/api/food/31", 404, ""); },
       "Generic Error: Failed to update food: HTTP 404 Not Found"},
      {"400", [](auto& s) { s.on_once(Method::Put, "/api/food/31", 400, ""); },
       "Generic Error: Failed to update food: HTTP 400 Bad Request"},
  };
  mount_edit(stored_food());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.script(h.service);
    r.submit("form");
    EXPECT_EQ(messages(), std::vector<std::string>{c.message});
    // The errors block follows the edit heading.
    EXPECT_NE(r.html().find("</h4><div class=\"error-messages\">"), std::string::npos);
    EXPECT_EQ(updated, 0);
  }
  // Emptying a number field gives a validation message in place of the last server one.
  fill("carbs", "");
  r.submit("form");
  EXPECT_EQ(messages(), std::vector<std::string>{"Generic Error: Invalid carbs value"});
}

}  // namespace
}  // namespace app::testing
