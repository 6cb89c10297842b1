/*
 * Reads and writes rows of the users table through a Connection, turning each row into
 * records::User by one shared column list. Each address is stored twice: once as entered but
 * trimmed, and once as a lower-cased key that is used for lookup and uniqueness. Every write
 * therefore computes both from the same input. Times come from now_rfc3339: an insert puts one
 * value in created_at and updated_at, and each update refreshes updated_at.
 */
#include "server/store/users.hpp"

namespace store {

namespace {

// The order here fixes the positions that to_user reads, from 0 (id) to 10 (last_name);
// find_user_by_email adds password_hash after them, at index 11.
constexpr std::string_view user_columns =
    "id, email, phone, street, city, state, zip, country, first_name, middle_name, last_name";

// Only the email at index 1 is read as required text; every other profile column may be NULL and
// comes back as an empty optional.
records::User to_user(const Row& r) {
  return records::User{r.integer(0),  r.text(1),     r.opt_text(2), r.opt_text(3),
                       r.opt_text(4), r.opt_text(5), r.opt_text(6), r.opt_text(7),
                       r.opt_text(8), r.opt_text(9), r.opt_text(10)};
}

// Casting to unsigned char keeps std::isspace defined for bytes above 127. For example, "  a b "
// becomes "a b", and an all-blank input becomes empty. The result is a view into the caller's
// string, so that string must outlive it.
std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string email_key(std::string_view email) {
  std::string key(trim(email));
  for (auto& ch : key) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  return key;
}

std::optional<records::User> find_user(Connection& c, std::int64_t id) {
  // Built once, on the first call; the language makes the initialisation of a function-local
  // static run only once, even across threads.
  static const std::string sql = "SELECT " + std::string(user_columns) + " FROM users WHERE id = ?";
  auto row = c.query_one(sql, {id});
  if (!row) return std::nullopt;
  return to_user(*row);
}

std::optional<UserWithHash> find_user_by_email(Connection& c, std::string_view email) {
  static const std::string sql =
      "SELECT " + std::string(user_columns) + ", password_hash FROM users WHERE email_key = ?";
  // The match is on the key, so a lookup with different case or surrounding blanks still finds the
  // account.
  auto row = c.query_one(sql, {email_key(email)});
  if (!row) return std::nullopt;
  return UserWithHash{to_user(*row), row->text(11)};
}

bool any_user(Connection& c) {
  return c.query_one("SELECT 1 FROM users LIMIT 1").has_value();
}

std::int64_t insert_user(Connection& c, const records::UserForCreate& u,
                         std::string_view password_hash) {
  // One timestamp serves both columns, so a new row starts with equal created_at and updated_at.
  auto now = now_rfc3339();
  // RETURNING id hands back the new row's id from the same statement; the email column keeps the
  // trimmed, case-preserved form.
  auto row = c.query_one(
      "INSERT INTO users (email, email_key, password_hash, phone, street, city, state, zip, "
      "country, first_name, middle_name, last_name, created_at, updated_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id",
      {std::string(trim(u.email)), email_key(u.email), std::string(password_hash), opt(u.phone),
       opt(u.street), opt(u.city), opt(u.state), opt(u.zip), opt(u.country), opt(u.first_name),
       opt(u.middle_name), opt(u.last_name), now, now});
  return row->integer(0);
}

void update_user(Connection& c, std::int64_t id, const records::UserForFullUpdate& u) {
  c.execute(
      "UPDATE users SET email = ?, email_key = ?, phone = ?, street = ?, city = ?, state = ?, "
      "zip = ?, country = ?, first_name = ?, middle_name = ?, last_name = ?, updated_at = ? "
      "WHERE id = ?",
      {std::string(trim(u.email)), email_key(u.email), opt(u.phone), opt(u.street), opt(u.city),
       opt(u.state), opt(u.zip), opt(u.country), opt(u.first_name), opt(u.middle_name),
       opt(u.last_name), now_rfc3339(), id});
}

void set_password_hash(Connection& c, std::int64_t id, std::string_view password_hash) {
  c.execute("UPDATE users SET password_hash = ?, updated_at = ? WHERE id = ?",
            {std::string(password_hash), now_rfc3339(), id});
}

}  // namespace store
