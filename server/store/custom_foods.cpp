/*
 * Maps the foods table to records::Food and back for user-owned foods. Reads select food_columns,
 * and to_food decodes each row by position, turning stored spellings into enums and throwing on
 * any it does not recognize. Writes turn enums back into spellings with records::spelling and
 * missing optionals into NULL with opt. Inserts also add one food_clients row for each client id
 * given.
 */
#include "server/store/custom_foods.hpp"

#include "server/store/diets.hpp"

namespace store {

namespace {

// to_food reads by index, so this order and its indices 0 to 22 must change together.
constexpr std::string_view food_columns =
    "id, food_type, user_id, fdc_id, source, title, description, data, category, subcategory, "
    "carbs, protein, fat, fiber, water, kcal, keto_ratio, calcium_mg, iron_mg, potassium_mg, "
    "last_updated, trust_level, source_recipe_id";

// Throws instead of substituting a value, so a row with an unrecognized spelling fails the whole
// read.
template <class E>
E stored_enum(const std::string& text) {
  auto value = records::from_spelling<E>(text);
  if (!value) throw Error(ErrorKind::other, "stored food has an unknown spelling: " + text);
  return *value;
}

std::optional<float> opt_float(const Row& r, std::size_t i) {
  auto v = r.opt_real(i);
  if (!v) return std::nullopt;
  return float(*v);
}

records::Food to_food(const Row& r) {
  records::Food f;
  f.id = r.integer(0);
  f.food_type = stored_enum<records::FoodType>(r.text(1));
  f.user_id = r.opt_integer(2);
  // fdc_id is narrowed to 32 bits; a NULL leaves it unset.
  if (auto fdc = r.opt_integer(3)) f.fdc_id = std::int32_t(*fdc);
  f.source = stored_enum<records::FoodSource>(r.text(4));
  f.title = r.text(5);
  f.description = r.opt_text(6);
  // A NULL column leaves data unset.
  if (auto data = r.opt_text(7)) f.data = records::JsonValue::parse(*data);
  f.category = stored_enum<records::FoodCategory>(r.text(8));
  f.subcategory = stored_enum<records::FoodSubcategory>(r.text(9));
  f.carbs = float(r.real(10));
  f.protein = float(r.real(11));
  f.fat = float(r.real(12));
  f.fiber = float(r.real(13));
  f.water = float(r.real(14));
  f.kcal = float(r.real(15));
  f.keto_ratio = opt_float(r, 16);
  f.calcium_mg = opt_float(r, 17);
  f.iron_mg = opt_float(r, 18);
  f.potassium_mg = opt_float(r, 19);
  f.last_updated = parse_stored_instant(r.text(20));
  f.trust_level = stored_enum<records::TrustLevel>(r.text(21));
  f.source_recipe_id = r.opt_integer(22);
  return f;
}

// Value holds std::string, not a view, so spellings are copied into owned text before binding.
Value text(std::string_view s) {
  return std::string(s);
}

// A JSON null is stored as SQL NULL, so it reads back as no data at all.
Value data_value(const std::optional<records::JsonValue>& data) {
  if (!data || data->is_null()) return Null{};
  return data->dump();
}

}  // namespace

std::optional<records::Food> find_owned_food(Connection& c, std::int64_t user_id,
                                             std::int64_t food_id) {
  // The SQL text is built once, on first call; static initialization is thread-safe.
  static const std::string sql =
      "SELECT " + std::string(food_columns) + " FROM foods WHERE id = ? AND user_id = ?";
  auto row = c.query_one(sql, {food_id, user_id});
  if (!row) return std::nullopt;
  return to_food(*row);
}

std::int64_t insert_custom_food(Connection& c, const records::Food& f,
                                const std::vector<std::int64_t>& client_ids) {
  // Placeholders follow the column list one for one. opt binds each missing optional as NULL, and
  // RETURNING id yields the new row's id.
  auto id = c.query_one(
                 "INSERT INTO foods (food_type, user_id, fdc_id, source, title, description, "
                 "data, category, subcategory, carbs, protein, fat, fiber, water, kcal, "
                 "keto_ratio, calcium_mg, iron_mg, potassium_mg, last_updated, trust_level, "
                 "source_recipe_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                 "?, ?, ?, ?) RETURNING id",
                 {text(records::spelling(f.food_type)),
                  opt(f.user_id),
                  opt(f.fdc_id),
                  text(records::spelling(f.source)),
                  f.title,
                  opt(f.description),
                  data_value(f.data),
                  text(records::spelling(f.category)),
                  text(records::spelling(f.subcategory)),
                  double(f.carbs),
                  double(f.protein),
                  double(f.fat),
                  double(f.fiber),
                  double(f.water),
                  double(f.kcal),
                  opt(f.keto_ratio),
                  opt(f.calcium_mg),
                  opt(f.iron_mg),
                  opt(f.potassium_mg),
                  now_rfc3339(),
                  text(records::spelling(f.trust_level)),
                  opt(f.source_recipe_id)})
                ->integer(0);
  // An empty client list leaves the food linked to no client.
  for (auto client : client_ids)
    c.execute("INSERT INTO food_clients (food_id, client_id) VALUES (?, ?)", {id, client});
  return id;
}

void update_custom_food(Connection& c, std::int64_t food_id, const records::Food& f) {
  // food_type, owner, fdc_id, source, data, trust level and source_recipe_id are not touched, so
  // an update cannot move a food to another user or type.
  c.execute(
      "UPDATE foods SET title = ?, description = ?, category = ?, subcategory = ?, carbs = ?, "
      "protein = ?, fat = ?, fiber = ?, water = ?, kcal = ?, keto_ratio = ?, calcium_mg = ?, "
      "iron_mg = ?, potassium_mg = ?, last_updated = ? WHERE id = ?",
      {f.title, opt(f.description), text(records::spelling(f.category)),
       text(records::spelling(f.subcategory)), double(f.carbs), double(f.protein), double(f.fat),
       double(f.fiber), double(f.water), double(f.kcal), opt(f.keto_ratio), opt(f.calcium_mg),
       opt(f.iron_mg), opt(f.potassium_mg), now_rfc3339(), food_id});
}

// DISTINCT counts a recipe once even when it holds the food in several rows.
std::int64_t recipes_using_food(Connection& c, std::int64_t food_id) {
  return c
      .query_one("SELECT COUNT(DISTINCT recipe_id) FROM recipe_foods WHERE food_id = ?", {food_id})
      ->integer(0);
}

void delete_custom_food(Connection& c, std::int64_t food_id) {
  c.execute("DELETE FROM foods WHERE id = ?", {food_id});
}

}  // namespace store
