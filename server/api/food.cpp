// A user's own foods: create, update, delete. (Listing and searching foods live in
// food_search.cpp.)
//
// The service, not the body, decides who owns a food, its type, source, trust level and date:
// a user must never raise a food's trust level or take over someone else's food by sending
// other values. Nutrient values are per gram of the food, on the wire and in storage; values
// no food can have per gram (most often a label's per-100 g figures) are refused with a
// message saying so, because stored as they are they would make every recipe using the food
// a hundred times too rich.

#include <algorithm>
#include <cmath>

#include "server/api/routes.hpp"
#include "server/api/support.hpp"
#include "server/store/custom_foods.hpp"

namespace api {

namespace {

// Water, protein, fat, carbohydrate and fiber are parts of one gram of food; a little slack
// covers rounding in published tables. Pure fat, the densest food, has about 9 kcal per gram.
constexpr double max_grams_per_gram = 1.05;
constexpr double max_kcal_per_gram = 9.5;

struct Nutrients {
  float carbs, protein, fat, fiber, water, kcal;
  std::optional<float> keto_ratio, calcium_mg, iron_mg, potassium_mg;
};

template <class T>
Nutrients nutrients_of(const T& f) {
  return {f.carbs, f.protein,    f.fat,        f.fiber,   f.water,
          f.kcal,  f.keto_ratio, f.calcium_mg, f.iron_mg, f.potassium_mg};
}

void check_value(const char* name, float value) {
  if (!std::isfinite(value)) throw http::Error(400, std::string(name) + " is not a finite number");
  if (value < 0)
    throw http::Error(400, std::string(name) + " is " + number_text(value) +
                               "; nutrient values cannot be negative");
}

void check_food(const std::string& title, const std::optional<std::string>& description,
                const Nutrients& n) {
  if (title.find_first_not_of(" \t\r\n") == std::string::npos)
    throw http::Error(400, "title is empty");
  if (title.size() > 200) throw http::Error(400, "title is longer than 200 characters");
  if (description && description->size() > 2000)
    throw http::Error(400, "description is longer than 2000 characters");
  const std::pair<const char*, float> required[] = {{"carbs", n.carbs}, {"protein", n.protein},
                                                    {"fat", n.fat},     {"fiber", n.fiber},
                                                    {"water", n.water}, {"kcal", n.kcal}};
  for (const auto& [name, value] : required) check_value(name, value);
  const std::pair<const char*, std::optional<float>> optional[] = {
      {"keto_ratio", n.keto_ratio},
      {"calcium_mg", n.calcium_mg},
      {"iron_mg", n.iron_mg},
      {"potassium_mg", n.potassium_mg}};
  for (const auto& [name, value] : optional)
    if (value) check_value(name, *value);
  double grams = double(n.water) + n.protein + n.fat + n.carbs + n.fiber;
  if (grams > max_grams_per_gram)
    throw http::Error(400, "water + protein + fat + carbs + fiber is " + number_text(float(grams)) +
                               " g per gram of food; no food holds more than 1.05 g per gram "
                               "(values are per gram, not per 100 g)");
  if (n.kcal > max_kcal_per_gram)
    throw http::Error(400, "kcal is " + number_text(n.kcal) +
                               " per gram of food; no food has more than 9.5 kcal per gram "
                               "(values are per gram, not per 100 g)");
}

std::string recipes_text(std::int64_t n) {
  return std::to_string(n) + (n == 1 ? " recipe" : " recipes");
}

http::Response create(Call& call) {
  auto me = call.require_user();
  auto payload = call.body<records::FoodForCreate>();
  check_food(payload.title, payload.description, nutrients_of(payload));
  auto clients = payload.client_ids;
  std::sort(clients.begin(), clients.end());
  clients.erase(std::unique(clients.begin(), clients.end()), clients.end());

  records::Food food;
  food.food_type = records::FoodType::Custom;
  food.user_id = me;
  food.fdc_id = payload.fdc_id;
  food.source = records::FoodSource::Client;
  food.title = payload.title;
  food.description = payload.description;
  food.data = payload.data;
  food.category = payload.category;
  food.subcategory = payload.subcategory;
  food.carbs = payload.carbs;
  food.protein = payload.protein;
  food.fat = payload.fat;
  food.fiber = payload.fiber;
  food.water = payload.water;
  food.kcal = payload.kcal;
  food.keto_ratio = payload.keto_ratio;
  food.calcium_mg = payload.calcium_mg;
  food.iron_mg = payload.iron_mg;
  food.potassium_mg = payload.potassium_mg;
  food.trust_level = records::TrustLevel::UserCreated;
  // A custom food is typed in, not derived from a recipe; a recipe id here could only point
  // at a recipe the caller has nothing to do with.
  food.source_recipe_id = std::nullopt;

  auto& c = call.db();
  store::Transaction tx(c);
  // Checked inside the transaction: access withdrawn meanwhile must not leave a food behind.
  for (auto client : clients) call.require_client(me, client);
  auto id = store::insert_custom_food(c, food, clients);
  tx.commit();
  return json(201, records::JSONID{id});
}

http::Response update(Call& call) {
  auto me = call.require_user();
  auto id = call.path_id("id");
  auto payload = call.body<records::Food>();
  auto& c = call.db();
  store::Transaction tx(c);
  // Another user's food answers like a missing one.
  if (!store::find_owned_food(c, me, id)) throw http::Error(404, "food not found");
  check_food(payload.title, payload.description, nutrients_of(payload));
  store::update_custom_food(c, id, payload);
  auto stored = store::find_owned_food(c, me, id);
  tx.commit();
  return json(200, *stored);
}

http::Response remove(Call& call) {
  auto me = call.require_user();
  auto id = call.path_id("id");
  auto& c = call.db();
  store::Transaction tx(c);
  if (!store::find_owned_food(c, me, id)) throw http::Error(404, "food not found");
  // Deleting would silently take the food out of those recipes and change their totals.
  if (auto n = store::recipes_using_food(c, id); n > 0)
    throw http::Error(
        409, "the food is used in " + recipes_text(n) + "; remove it from them before deleting it");
  store::delete_custom_food(c, id);
  tx.commit();
  return http::Response::no_content();
}

void install(http::Router& router, Services& services) {
  add(router, services, "POST", "/api/food", create);
  add(router, services, "PUT", "/api/food/{id}", update);
  add(router, services, "DELETE", "/api/food/{id}", remove);
}

const RegisterRoutes registered{install};

}  // namespace

}  // namespace api
