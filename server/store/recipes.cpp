/*
 * Reads and changes recipe rows and their food rows, and keeps each component recipe's food in
 * step through refresh_component_chain after creation, title and type changes. Recipe reads share
 * one column list and one row decoder, so the SELECT text and the indexes in to_recipe must change
 * together. Retyping and deleting consult component_food_uses first and throw Refused with status
 * 409 while other recipes still use the component.
 */
#include "server/store/recipes.hpp"

#include "records/codec.hpp"
#include "server/store/component_foods.hpp"
#include "server/store/food_rows.hpp"

namespace store {

namespace {

constexpr std::string_view recipe_columns =
    "id, client_id, title, recipe_type, diet_id, finished_grams, default_locked, "
    "default_step_size, default_min_grams, default_max_grams";

// Indexes follow recipe_columns; float columns go through food_rows::opt_float, so a NULL stays an
// empty optional.
records::Recipe to_recipe(const Row& r) {
  records::Recipe out;
  out.id = r.integer(0);
  out.client_id = r.integer(1);
  out.title = r.text(2);
  out.recipe_type = food_rows::enum_column<records::RecipeType>(r, 3);
  out.diet_id = r.opt_integer(4);
  out.finished_grams = food_rows::opt_float(r, 5);
  out.default_locked = r.opt_boolean(6);
  out.default_step_size = food_rows::opt_float(r, 7);
  out.default_min_grams = food_rows::opt_float(r, 8);
  out.default_max_grams = food_rows::opt_float(r, 9);
  return out;
}

void touch(Connection& c, std::int64_t id) {
  c.execute("UPDATE recipes SET updated_at = ? WHERE id = ?", {now_rfc3339(), id});
}

// Returns quietly when nothing uses the component; otherwise the message counts the uses, e.g. 2
// gives "used in 2 other recipes", and names the attempted action through `doing`.
void refuse_while_used(Connection& c, std::int64_t id, std::string_view doing) {
  auto uses = component_food_uses(c, id);
  if (uses == 0) return;
  throw Refused(409, "This component is used in " + std::to_string(uses) +
                         (uses == 1 ? " other recipe" : " other recipes") +
                         "; remove it from them before " + std::string(doing) + ".");
}

}  // namespace

std::optional<records::Recipe> find_recipe(Connection& c, std::int64_t id) {
  static const std::string sql =
      "SELECT " + std::string(recipe_columns) + " FROM recipes WHERE id = ?";
  auto row = c.query_one(sql, {id});
  if (!row) return std::nullopt;
  return to_recipe(*row);
}

std::vector<records::Recipe> list_recipes(Connection& c, std::int64_t client_id,
                                          std::optional<std::int64_t> not_diet_id) {
  static const std::string all =
      "SELECT " + std::string(recipe_columns) + " FROM recipes WHERE client_id = ? ORDER BY id";
  // In SQL, diet_id <> ? is not true for a NULL diet_id, so the explicit IS NULL keeps recipes
  // without a diet; e.g. with not_diet_id 7, rows with diet 3 or none pass, while diet 7 and
  // components do not.
  static const std::string other_diet =
      "SELECT " + std::string(recipe_columns) +
      " FROM recipes WHERE client_id = ? AND recipe_type <> 'component' AND "
      "(diet_id IS NULL OR diet_id <> ?) ORDER BY id";
  auto rows =
      not_diet_id ? c.query(other_diet, {client_id, *not_diet_id}) : c.query(all, {client_id});
  std::vector<records::Recipe> out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.push_back(to_recipe(r));
  return out;
}

records::Recipe insert_recipe(Connection& c, std::int64_t user_id,
                              const records::RecipeForCreate& recipe,
                              std::optional<std::int64_t> diet_id) {
  const auto now = now_rfc3339();
  auto id =
      c.query_one(
           "INSERT INTO recipes (client_id, title, recipe_type, diet_id, finished_grams, "
           "default_locked, default_step_size, default_min_grams, default_max_grams, "
           "created_by, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
           "RETURNING id",
           {recipe.client_id, recipe.title, std::string(records::spelling(recipe.recipe_type)),
            opt(diet_id), opt(recipe.finished_grams), opt(recipe.default_locked),
            opt(recipe.default_step_size), opt(recipe.default_min_grams),
            opt(recipe.default_max_grams), user_id, now, now})
          ->integer(0);
  // The component food is derived from the stored row, so it is refreshed before the recipe is
  // read back; the read finds the row just inserted on this connection.
  refresh_component_chain(c, id);
  return *find_recipe(c, id);
}

void set_recipe_title(Connection& c, std::int64_t id, std::string_view title) {
  c.execute("UPDATE recipes SET title = ? WHERE id = ?", {std::string(title), id});
  touch(c, id);
  refresh_component_chain(c, id);  // the component food carries the recipe's title
}

void set_recipe_type(Connection& c, std::int64_t id, records::RecipeType type) {
  // Staying a component needs no check; only leaving that type while other recipes use its food is
  // refused, before anything is written.
  if (type != records::RecipeType::component) refuse_while_used(c, id, "changing its type");
  c.execute("UPDATE recipes SET recipe_type = ? WHERE id = ?",
            {std::string(records::spelling(type)), id});
  touch(c, id);
  refresh_component_chain(c, id);
}

// Unlike the title and type setters, this does not refresh the component chain.
void set_recipe_diet(Connection& c, std::int64_t id, std::int64_t diet_id) {
  c.execute("UPDATE recipes SET diet_id = ? WHERE id = ?", {diet_id, id});
  touch(c, id);
}

void delete_recipe(Connection& c, std::int64_t id) {
  // The check runs before any delete, so a refused delete leaves both rows in place.
  refuse_while_used(c, id, "deleting it");
  // The recipe's component food, if any, is removed before the recipe row that its
  // source_recipe_id points at.
  if (auto food = component_food_of(c, id)) c.execute("DELETE FROM foods WHERE id = ?", {*food});
  c.execute("DELETE FROM recipes WHERE id = ?", {id});
}

std::vector<records::RecipeFoodJoin> list_recipe_foods(Connection& c, std::int64_t recipe_id) {
  // Recipe-food columns take indexes 0 to 7, and food_rows::columns begin at index 8, which is the
  // offset passed to read_into below.
  static const std::string sql =
      "SELECT rf.id, rf.recipe_id, rf.food_id, rf.amount, rf.locked, rf.step_size, "
      "rf.min_grams, rf.max_grams, " +
      std::string(food_rows::columns) +
      " FROM recipe_foods rf JOIN foods f ON f.id = rf.food_id WHERE rf.recipe_id = ? "
      "ORDER BY rf.id";
  auto rows = c.query(sql, {recipe_id});
  std::vector<records::RecipeFoodJoin> out;
  out.reserve(rows.size());
  for (const auto& r : rows) {
    records::RecipeFoodJoin j;
    j.id = r.integer(0);
    j.recipe_id = r.integer(1);
    j.food_id = r.integer(2);
    // Amounts and step sizes are read as doubles and narrowed to float for the record.
    j.amount = static_cast<float>(r.real(3));
    j.locked = r.boolean(4);
    j.step_size = static_cast<float>(r.real(5));
    j.min_grams = food_rows::opt_float(r, 6);
    j.max_grams = food_rows::opt_float(r, 7);
    food_rows::read_into(r, 8, j);
    out.push_back(std::move(j));
  }
  return out;
}

std::vector<RecipeChange> list_recipe_changes(Connection& c, std::int64_t recipe_id) {
  auto rows = c.query(
      "SELECT id, user_id, created_at, operations FROM recipe_changes WHERE recipe_id = ? "
      "ORDER BY id",
      {recipe_id});
  std::vector<RecipeChange> out;
  out.reserve(rows.size());
  // operations is returned as the stored text, not decoded.
  for (const auto& r : rows) out.push_back({r.integer(0), r.opt_integer(1), r.text(2), r.text(3)});
  return out;
}

void refresh_components_using_food(Connection& c, std::int64_t food_id) {
  // DISTINCT lists each recipe at most once, so no chain is refreshed twice for one food.
  for (const auto& r :
       c.query("SELECT DISTINCT recipe_id FROM recipe_foods WHERE food_id = ?", {food_id}))
    refresh_component_chain(c, r.integer(0));
}

}  // namespace store
