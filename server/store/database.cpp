/*
 * Implements the backend-neutral parts of the store: typed column access on Row, per-thread
 * connections, schema migration, URL parsing and time formatting. Database::connection keeps one
 * connection per thread in a map guarded by a mutex. It caches the last one in a thread-local so
 * repeat calls skip the lock. migrate runs each migration in its own write transaction.
 */
#include "server/store/database.hpp"

#include <atomic>
#include <chrono>
#include <ctime>

#include "server/store/migrations.hpp"
#include "server/store/sqlite.hpp"

namespace store {

namespace {
// Starts at 1 so the zero in a fresh thread's cache never matches a Database.
std::atomic<std::uint64_t> next_database_id{1};

struct CachedConnection {
  std::uint64_t database_id = 0;
  Connection* connection = nullptr;
};
// Holds one Database per thread; a thread switching between two goes back to the locked map lookup
// on each switch.
thread_local CachedConnection cached;

[[noreturn]] void wrong_type(std::size_t i, const char* want) {
  throw Error(ErrorKind::other, "column " + std::to_string(i) + " is not " + want);
}
}  // namespace

std::int64_t Row::integer(std::size_t i) const {
  const auto& v = cols_.at(i);
  if (auto p = std::get_if<std::int64_t>(&v)) return *p;
  wrong_type(i, "an integer");
}

// Also accepts an integer column and widens it, so whole-number values read as reals.
double Row::real(std::size_t i) const {
  const auto& v = cols_.at(i);
  if (auto p = std::get_if<double>(&v)) return *p;
  if (auto p = std::get_if<std::int64_t>(&v)) return double(*p);
  wrong_type(i, "a number");
}

const std::string& Row::text(std::size_t i) const {
  const auto& v = cols_.at(i);
  if (auto p = std::get_if<std::string>(&v)) return *p;
  wrong_type(i, "a text");
}

// Null is checked first because the typed getter throws on NULL.
std::optional<std::int64_t> Row::opt_integer(std::size_t i) const {
  if (is_null(i)) return std::nullopt;
  return integer(i);
}
std::optional<double> Row::opt_real(std::size_t i) const {
  if (is_null(i)) return std::nullopt;
  return real(i);
}
std::optional<std::string> Row::opt_text(std::size_t i) const {
  if (is_null(i)) return std::nullopt;
  return text(i);
}
std::optional<bool> Row::opt_boolean(std::size_t i) const {
  if (is_null(i)) return std::nullopt;
  return boolean(i);
}

Database::Database() : id_(next_database_id++) {}

Connection& Database::connection() {
  if (cached.database_id == id_) return *cached.connection;
  std::lock_guard lock(mutex_);
  auto& slot = connections_[std::this_thread::get_id()];
  if (!slot) slot = open();
  cached = {id_, slot.get()};
  return *slot;
}

int Database::migrate() {
  auto& c = connection();
  c.execute_script(
      "CREATE TABLE IF NOT EXISTS schema_migrations ("
      " version INTEGER PRIMARY KEY, name TEXT NOT NULL, applied_at TEXT NOT NULL)");
  int applied = 0;
  for (const auto& m : migrations_for(c.dialect())) {
    Transaction tx(c);
    // The check runs inside the write transaction, so two processes migrating at once see each
    // other's record. On continue, the destructor rolls back the unused transaction.
    if (c.query_one("SELECT 1 FROM schema_migrations WHERE version = ?", {m.version})) continue;
    c.execute_script(m.sql);
    c.execute("INSERT INTO schema_migrations (version, name, applied_at) VALUES (?, ?, ?)",
              {m.version, std::string(m.name), now_rfc3339()});
    tx.commit();
    ++applied;
  }
  return applied;
}

std::unique_ptr<Database> open_database(std::string_view url) {
  if (url.starts_with("sqlite:")) {
    auto path = url.substr(7);
    if (path.starts_with("//")) path.remove_prefix(2);
    if (path.empty()) throw std::runtime_error("sqlite: URL without a path");
    return make_sqlite_database(std::string(path));
  }
  if (url.starts_with("postgres://") || url.starts_with("postgresql://"))
    throw std::runtime_error("the PostgreSQL backend is not built into this server yet");
  // Any other scheme is refused; text without :// is taken as a bare SQLite path.
  if (url.find("://") != std::string_view::npos)
    throw std::runtime_error("unknown database URL: " + std::string(url));
  return make_sqlite_database(std::string(url));
}

std::int64_t now_unix() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string unix_to_rfc3339(std::int64_t seconds) {
  std::time_t t = seconds;
  std::tm tm{};
  gmtime_r(&t, &tm);
  // The format gives 20 characters for four-digit years; for example, 0 gives
  // 1970-01-01T00:00:00Z.
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

std::string now_rfc3339() {
  return unix_to_rfc3339(now_unix());
}

}  // namespace store
