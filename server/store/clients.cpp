#include "server/store/clients.hpp"

namespace store {

std::optional<ClientRole> client_role(Connection& c, std::int64_t user_id, std::int64_t client_id) {
  auto row = c.query_one(
      "SELECT CASE WHEN owner_id = ? THEN 0 ELSE 1 END FROM clients WHERE id = ? AND "
      "(owner_id = ? OR EXISTS (SELECT 1 FROM client_access a WHERE a.client_id = clients.id "
      "AND a.user_id = ?))",
      {user_id, client_id, user_id, user_id});
  if (!row) return std::nullopt;
  return row->integer(0) == 0 ? ClientRole::owner : ClientRole::shared;
}

std::vector<records::Client> list_clients(Connection& c, std::int64_t user_id) {
  auto rows = c.query(
      "SELECT id, title FROM clients WHERE owner_id = ? OR id IN "
      "(SELECT client_id FROM client_access WHERE user_id = ?) ORDER BY id",
      {user_id, user_id});
  std::vector<records::Client> out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.push_back({r.integer(0), r.text(1)});
  return out;
}

std::optional<records::Client> find_client(Connection& c, std::int64_t client_id) {
  auto row = c.query_one("SELECT id, title FROM clients WHERE id = ?", {client_id});
  if (!row) return std::nullopt;
  return records::Client{row->integer(0), row->text(1)};
}

std::int64_t insert_client(Connection& c, std::int64_t owner_id, std::string_view title) {
  return c
      .query_one("INSERT INTO clients (owner_id, title, created_at) VALUES (?, ?, ?) RETURNING id",
                 {owner_id, std::string(title), now_rfc3339()})
      ->integer(0);
}

void rename_client(Connection& c, std::int64_t client_id, std::string_view title) {
  c.execute("UPDATE clients SET title = ? WHERE id = ?", {std::string(title), client_id});
}

void delete_client(Connection& c, std::int64_t client_id) {
  // Custom and component foods made available only to this client go with it; foods shared
  // with other clients stay for them. Generic foods belong to nobody and always stay.
  c.execute(
      "DELETE FROM foods WHERE food_type <> 'Generic' AND id IN "
      "(SELECT food_id FROM food_clients WHERE client_id = ?) AND NOT EXISTS "
      "(SELECT 1 FROM food_clients o WHERE o.food_id = foods.id AND o.client_id <> ?)",
      {client_id, client_id});
  // Recipes point at diets and diets at divisions: remove in that order so no reference is
  // left dangling while the cascade runs.
  c.execute("DELETE FROM recipes WHERE client_id = ?", {client_id});
  c.execute("DELETE FROM diets WHERE client_id = ?", {client_id});
  c.execute("DELETE FROM clients WHERE id = ?", {client_id});
}

void grant_access(Connection& c, std::int64_t client_id, std::int64_t user_id,
                  std::optional<std::int64_t> invitation_id) {
  c.execute(
      "INSERT INTO client_access (client_id, user_id, invitation_id, granted_at) VALUES "
      "(?, ?, ?, ?) ON CONFLICT (client_id, user_id) DO NOTHING",
      {client_id, user_id, opt(invitation_id), now_rfc3339()});
}

}  // namespace store
