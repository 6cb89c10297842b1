// Recipes: list, create, read, rename, change type or diet, delete; the foods in a recipe and
// the deltas that change them, with their history.

#include <charconv>
#include <cmath>

#include "base/json_string.hpp"
#include "records/recipe.hpp"
#include "server/api/routes.hpp"
#include "server/api/support.hpp"
#include "server/store/recipes.hpp"

namespace api {

namespace {

constexpr std::size_t max_title_characters = 200;

// A recipe the caller may reach (its client is theirs or shared with them); any other id
// answers exactly like a missing one.
records::Recipe reachable_recipe(Call& call, std::int64_t me) {
  auto recipe = store::find_recipe(call.db(), call.path_id("id"));
  if (!recipe || !store::client_role(call.db(), me, recipe->client_id))
    throw http::Error(404, "recipe not found");
  return *recipe;
}

void check_title(const std::string& title) {
  if (title.find_first_not_of(" \t\r\n") == std::string::npos)
    throw http::Error(400, "the recipe title is empty");
  std::size_t characters = 0;
  for (unsigned char ch : title) characters += (ch & 0xC0) != 0x80;
  if (characters > max_title_characters)
    throw http::Error(400, "the recipe title is longer than 200 characters");
}

void check_grams(const char* field, const std::optional<float>& value, bool zero_allowed) {
  if (!value) return;
  const bool ok =
      std::isfinite(*value) && (zero_allowed ? *value >= 0 : *value > 0) && *value <= 100'000;
  if (!ok)
    throw http::Error(
        400, std::string(field) + (zero_allowed ? " must be between 0 and 100000 g"
                                                : " must be above 0 g and at most 100000 g"));
}

std::optional<std::int64_t> query_id(Call& call, std::string_view name) {
  auto text = call.request.query_param(name);
  if (!text) return std::nullopt;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (ec != std::errc{} || end != text->data() + text->size() || value <= 0)
    throw http::Error(400, std::string(name) + " must be a positive integer");
  return value;
}

// store::Refused carries the status and a text meant for the user.
template <class F>
void or_refuse(F&& f) {
  try {
    f();
  } catch (const store::Refused& e) {
    throw http::Error(e.status(), e.what());
  }
}

http::Response list(Call& call) {
  auto me = call.require_user();
  auto client = query_id(call, "client_id");
  if (!client) throw http::Error(400, "client_id is required");
  call.require_client(me, *client);
  return json(200, store::list_recipes(call.db(), *client, query_id(call, "not_diet_id")));
}

http::Response create(Call& call) {
  auto me = call.require_user();
  auto payload = call.body<records::RecipeForCreate>();
  call.require_client(me, payload.client_id);
  check_title(payload.title);
  if (payload.recipe_type == records::RecipeType::component) {
    check_grams("finished_grams", payload.finished_grams, false);
    check_grams("default_step_size", payload.default_step_size, false);
    check_grams("default_min_grams", payload.default_min_grams, true);
    check_grams("default_max_grams", payload.default_max_grams, true);
    if (payload.default_min_grams && payload.default_max_grams &&
        *payload.default_min_grams > *payload.default_max_grams)
      throw http::Error(400, "default_min_grams is above default_max_grams");
  } else {
    // Only a component has a finished weight and defaults for the recipes that use it.
    payload.finished_grams.reset();
    payload.default_locked.reset();
    payload.default_step_size.reset();
    payload.default_min_grams.reset();
    payload.default_max_grams.reset();
  }
  auto& c = call.db();
  store::Transaction tx(c);
  // A meal or snack is made for the diet the client follows now.
  std::optional<std::int64_t> diet;
  if (payload.recipe_type != records::RecipeType::component) {
    if (auto active = c.query_one("SELECT id FROM diets WHERE client_id = ? AND active = 1",
                                  {payload.client_id}))
      diet = active->integer(0);
  }
  auto recipe = store::insert_recipe(c, me, payload, diet);
  tx.commit();
  return json(201, recipe);
}

http::Response one(Call& call) {
  return json(200, reachable_recipe(call, call.require_user()));
}

http::Response remove(Call& call) {
  auto me = call.require_user();
  auto& c = call.db();
  store::Transaction tx(c);
  auto recipe = reachable_recipe(call, me);
  or_refuse([&] { store::delete_recipe(c, recipe.id); });
  tx.commit();
  return http::Response::no_content();
}

http::Response rename(Call& call) {
  auto me = call.require_user();
  // The router hands the segment over percent-decoded: "Lunch%20%2F%20day%202%3F" is
  // "Lunch / day 2?".
  std::string title(call.request.param("title").value_or(""));
  auto& c = call.db();
  store::Transaction tx(c);
  auto recipe = reachable_recipe(call, me);
  check_title(title);
  store::set_recipe_title(c, recipe.id, title);
  auto updated = *store::find_recipe(c, recipe.id);
  tx.commit();
  return json(200, updated);
}

// "PUT /api/recipe/{id}/title/" and ".../title": the application sends an empty title as an
// empty last segment, which no placeholder holds.
http::Response rename_to_nothing(Call& call) {
  reachable_recipe(call, call.require_user());
  throw http::Error(400, "the recipe title is empty");
}

http::Response change_type(Call& call) {
  auto me = call.require_user();
  auto type =
      records::from_spelling<records::RecipeType>(call.request.param("recipe_type").value_or(""));
  auto& c = call.db();
  store::Transaction tx(c);
  auto recipe = reachable_recipe(call, me);
  if (!type) throw http::Error(400, "the recipe type must be meal, snack or component");
  or_refuse([&] { store::set_recipe_type(c, recipe.id, *type); });
  auto updated = *store::find_recipe(c, recipe.id);
  tx.commit();
  return json(200, updated);
}

http::Response change_diet(Call& call) {
  auto me = call.require_user();
  auto diet = call.path_id("diet_id");
  auto& c = call.db();
  store::Transaction tx(c);
  auto recipe = reachable_recipe(call, me);
  // Only a diet of the recipe's own client.
  if (!c.query_one("SELECT 1 FROM diets WHERE id = ? AND client_id = ?", {diet, recipe.client_id}))
    throw http::Error(404, "diet not found");
  store::set_recipe_diet(c, recipe.id, diet);
  auto updated = *store::find_recipe(c, recipe.id);
  tx.commit();
  return json(200, updated);
}

http::Response foods(Call& call) {
  auto me = call.require_user();
  auto& c = call.db();
  store::Transaction tx(c, store::Transaction::Mode::read);
  auto recipe = reachable_recipe(call, me);
  auto rows = store::list_recipe_foods(c, recipe.id);
  tx.commit();
  return json(200, rows);
}

http::Response delta(Call& call) {
  auto me = call.require_user();
  auto& c = call.db();
  // Access first: a caller who may not reach the recipe learns nothing from the body.
  auto recipe = reachable_recipe(call, me);
  auto payload = call.body<records::DeltaForCreate>();
  store::Transaction tx(c);
  recipe = reachable_recipe(call, me);  // as it is inside the transaction
  or_refuse([&] { store::apply_delta(c, recipe, me, payload); });
  auto rows = store::list_recipe_foods(c, recipe.id);
  tx.commit();
  return json(200, rows);
}

// The applied deltas, oldest first: who, when, and the operations as they were sent.
http::Response history(Call& call) {
  auto me = call.require_user();
  auto& c = call.db();
  store::Transaction tx(c, store::Transaction::Mode::read);
  auto recipe = reachable_recipe(call, me);
  auto changes = store::list_recipe_changes(c, recipe.id);
  tx.commit();
  std::string body = "[";
  for (const auto& change : changes) {
    if (body.size() > 1) body += ',';
    body +=
        "{\"id\":" + std::to_string(change.id) + ",\"recipe_id\":" + std::to_string(recipe.id) +
        ",\"user_id\":" + (change.user_id ? std::to_string(*change.user_id) : std::string("null")) +
        ",\"created_at\":";
    base::append_json_string(body, change.created_at);
    body += ",\"operations\":" + change.operations + '}';
  }
  body += ']';
  return http::Response::json(200, std::move(body));
}

void install(http::Router& router, Services& services) {
  add(router, services, "GET", "/api/recipe", list);
  add(router, services, "POST", "/api/recipe", create);
  add(router, services, "GET", "/api/recipe/{id}", one);
  add(router, services, "DELETE", "/api/recipe/{id}", remove);
  add(router, services, "PUT", "/api/recipe/{id}/title/{title}", rename);
  add(router, services, "PUT", "/api/recipe/{id}/title/", rename_to_nothing);
  add(router, services, "PUT", "/api/recipe/{id}/title", rename_to_nothing);
  add(router, services, "PUT", "/api/recipe/{id}/recipe_type/{recipe_type}", change_type);
  add(router, services, "PUT", "/api/recipe/{id}/diet_id/{diet_id}", change_diet);
  add(router, services, "GET", "/api/recipe/{id}/food", foods);
  add(router, services, "POST", "/api/recipe/{id}/delta", delta);
  add(router, services, "GET", "/api/recipe/{id}/delta", history);
}

const RegisterRoutes registered{install};

}  // namespace

}  // namespace api
