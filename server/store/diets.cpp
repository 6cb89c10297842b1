/*
 * Reads and writes a client's diets, decoding rows by position in to_diet. It also supplies
 * parse_stored_instant, which the food and division stores use to turn stored text into DateTime.
 * Every diet query filters by client_id as well as id, so a diet is reached only through its own
 * client. Making a diet active clears the client's other active diets first, in both insert_diet
 * and activate_diet.
 */
#include "server/store/diets.hpp"

#include "records/codec.hpp"

namespace store {

namespace {

// These are thirteen columns, indices 0 to 12; find_diet_with_division appends the division JSON
// as index 13.
constexpr std::string_view diet_columns =
    "d.id, d.client_id, d.user_id, d.division_id, d.created_at, d.active, d.target_ratio, "
    "d.water, d.fiber, d.protein, d.carbs, d.kcal, d.fat";

records::Diet to_diet(const Row& r) {
  records::Diet d;
  d.id = r.integer(0);
  d.client_id = r.integer(1);
  d.user_id = r.integer(2);
  d.division_id = r.integer(3);
  d.created_at = parse_stored_instant(r.text(4));
  // Stored as an integer; any nonzero value reads as true.
  d.active = r.boolean(5);
  d.target_ratio = float(r.real(6));
  d.water = float(r.real(7));
  d.fiber = float(r.real(8));
  d.protein = float(r.real(9));
  d.carbs = float(r.real(10));
  d.kcal = float(r.real(11));
  d.fat = float(r.real(12));
  return d;
}

}  // namespace

// Throws instead of returning none, so one bad stored instant fails the whole read.
records::DateTime parse_stored_instant(const std::string& text) {
  auto t = records::parse_rfc3339(text);
  if (!t) throw Error(ErrorKind::other, "stored instant is not RFC 3339: " + text);
  return *t;
}

std::vector<records::Diet> list_diets(Connection& c, std::int64_t client_id, bool active_only) {
  static const std::string all = "SELECT " + std::string(diet_columns) +
                                 " FROM diets d WHERE d.client_id = ? ORDER BY d.id DESC";
  static const std::string active = "SELECT " + std::string(diet_columns) +
                                    " FROM diets d WHERE d.client_id = ? AND d.active = 1 "
                                    "ORDER BY d.id DESC";
  // Newest first by id, not by created_at.
  auto rows = c.query(active_only ? active : all, {client_id});
  std::vector<records::Diet> out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.push_back(to_diet(r));
  return out;
}

std::optional<records::DietDivisionJoin> find_diet_with_division(Connection& c,
                                                                 std::int64_t client_id,
                                                                 std::int64_t diet_id) {
  static const std::string sql = "SELECT " + std::string(diet_columns) +
                                 ", v.divisions FROM diets d JOIN divisions v ON v.id = "
                                 "d.division_id WHERE d.client_id = ? AND d.id = ?";
  auto row = c.query_one(sql, {client_id, diet_id});
  if (!row) return std::nullopt;
  auto diet = to_diet(*row);
  // Index 13 is v.divisions; unreadable JSON throws instead of returning none.
  auto config = records::read<records::DivisionConfig>(row->text(13));
  if (!config)
    throw Error(ErrorKind::other, "stored division is unreadable: " + config.error().message);
  records::DietDivisionJoin j;
  j.id = diet.id;
  j.client_id = diet.client_id;
  j.user_id = diet.user_id;
  j.division_id = diet.division_id;
  j.created_at = diet.created_at;
  j.active = diet.active;
  j.target_ratio = diet.target_ratio;
  j.water = diet.water;
  j.fiber = diet.fiber;
  j.protein = diet.protein;
  j.carbs = diet.carbs;
  j.kcal = diet.kcal;
  j.fat = diet.fat;
  j.division = std::move(*config);
  return j;
}

std::optional<records::Diet> find_diet(Connection& c, std::int64_t client_id,
                                       std::int64_t diet_id) {
  static const std::string sql =
      "SELECT " + std::string(diet_columns) + " FROM diets d WHERE d.client_id = ? AND d.id = ?";
  auto row = c.query_one(sql, {client_id, diet_id});
  if (!row) return std::nullopt;
  return to_diet(*row);
}

std::int64_t insert_diet(Connection& c, std::int64_t client_id, std::int64_t user_id,
                         const records::DietForCreate& diet) {
  // Only an active new diet clears the old one; an inactive diet is added beside the current
  // active one.
  if (diet.active)
    c.execute("UPDATE diets SET active = 0 WHERE client_id = ? AND active = 1", {client_id});
  // created_at is stamped here, and the active flag is bound as 0 or 1.
  return c
      .query_one(
          "INSERT INTO diets (client_id, user_id, division_id, created_at, active, target_ratio, "
          "water, fiber, protein, carbs, kcal, fat) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
          "RETURNING id",
          {client_id, user_id, diet.division_id, now_rfc3339(), std::int64_t(diet.active),
           double(diet.target_ratio), double(diet.water), double(diet.fiber), double(diet.protein),
           double(diet.carbs), double(diet.kcal), double(diet.fat)})
      ->integer(0);
}

// The first update skips the target itself, so an already active diet is left as it is.
void activate_diet(Connection& c, std::int64_t client_id, std::int64_t diet_id) {
  // Clear first: the unique index would refuse a second active row even for an instant.
  c.execute("UPDATE diets SET active = 0 WHERE client_id = ? AND active = 1 AND id <> ?",
            {client_id, diet_id});
  // The update also matches client_id, so it sets only a row of this client.
  c.execute("UPDATE diets SET active = 1 WHERE client_id = ? AND id = ?", {client_id, diet_id});
}

}  // namespace store
