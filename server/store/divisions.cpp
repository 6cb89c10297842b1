/*
 * Reads and writes a client's meal divisions. Each division's configuration is kept as serialized
 * text in the divisions column and parsed by records::read on every load. Lookups filter by
 * client_id, and activation follows the diet store: other active rows are cleared before one is
 * set.
 */
#include "server/store/divisions.hpp"

#include "records/codec.hpp"
#include "server/store/diets.hpp"

namespace store {

namespace {

// to_division reads these nine columns by index 0 to 8.
constexpr std::string_view division_columns =
    "id, client_id, divisions, created_at, created_by, active, archived, archived_at, "
    "archived_by";

records::Division to_division(const Row& r) {
  records::Division d;
  d.id = r.integer(0);
  d.client_id = r.integer(1);
  // A configuration that no longer parses throws, failing the whole list instead of skipping the
  // row.
  auto config = records::read<records::DivisionConfig>(r.text(2));
  if (!config)
    throw Error(ErrorKind::other, "stored division is unreadable: " + config.error().message);
  d.divisions = std::move(*config);
  d.created_at = parse_stored_instant(r.text(3));
  d.created_by = r.integer(4);
  d.active = r.boolean(5);
  d.archived = r.boolean(6);
  // archived_at and archived_by stay unset when NULL.
  if (auto at = r.opt_text(7)) d.archived_at = parse_stored_instant(*at);
  d.archived_by = r.opt_integer(8);
  return d;
}

}  // namespace

std::vector<records::Division> list_divisions(Connection& c, std::int64_t client_id) {
  static const std::string sql = "SELECT " + std::string(division_columns) +
                                 " FROM divisions WHERE client_id = ? ORDER BY id DESC";
  auto rows = c.query(sql, {client_id});
  std::vector<records::Division> out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.push_back(to_division(r));
  return out;
}

std::optional<records::Division> find_division(Connection& c, std::int64_t client_id,
                                               std::int64_t division_id) {
  static const std::string sql =
      "SELECT " + std::string(division_columns) + " FROM divisions WHERE client_id = ? AND id = ?";
  auto row = c.query_one(sql, {client_id, division_id});
  if (!row) return std::nullopt;
  return to_division(*row);
}

// True when any of the client's divisions is flagged active.
bool has_active_division(Connection& c, std::int64_t client_id) {
  return c.query_one("SELECT 1 FROM divisions WHERE client_id = ? AND active = 1", {client_id})
      .has_value();
}

std::int64_t insert_division(Connection& c, std::int64_t client_id, std::int64_t user_id,
                             const records::DivisionConfig& config, bool active) {
  // An inactive division is added without touching the currently active one.
  if (active)
    c.execute("UPDATE divisions SET active = 0 WHERE client_id = ? AND active = 1", {client_id});
  // records::write stores the configuration as text, and created_at is stamped here.
  return c
      .query_one(
          "INSERT INTO divisions (client_id, divisions, created_at, created_by, active) VALUES "
          "(?, ?, ?, ?, ?) RETURNING id",
          {client_id, records::write(config), now_rfc3339(), user_id, std::int64_t(active)})
      ->integer(0);
}

void activate_division(Connection& c, std::int64_t client_id, std::int64_t division_id) {
  // Clear first: the unique index would refuse a second active row even for an instant.
  c.execute("UPDATE divisions SET active = 0 WHERE client_id = ? AND active = 1 AND id <> ?",
            {client_id, division_id});
  // The update also matches client_id, so an id belonging to another client changes nothing here.
  c.execute("UPDATE divisions SET active = 1 WHERE client_id = ? AND id = ?",
            {client_id, division_id});
}

}  // namespace store
