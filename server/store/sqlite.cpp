/*
 * Implements the store's Connection and Database interfaces on SQLite. Each connection opens the
 * file, sets WAL mode and enforced foreign keys, and caches every prepared statement by its SQL
 * text, so query and execute only rebind parameters and step. Errors become store::Error with a
 * kind taken from the extended result code, letting callers tell unique, foreign-key, check and
 * busy failures apart.
 */
#include "server/store/sqlite.hpp"

#include <sqlite3.h>

#include <unordered_map>

namespace store {

namespace {

// Constraint codes are matched as extended codes; busy and locked are matched on the low byte, the
// primary code, so every extended variant of them counts as busy.
ErrorKind classify(int code) {
  switch (code) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
      return ErrorKind::unique_violation;
    case SQLITE_CONSTRAINT_FOREIGNKEY:
      return ErrorKind::foreign_key_violation;
    case SQLITE_CONSTRAINT_CHECK:
    case SQLITE_CONSTRAINT_NOTNULL:
      return ErrorKind::check_violation;
    default:
      if ((code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED) return ErrorKind::busy;
      return ErrorKind::other;
  }
}

class SqliteConnection final : public Connection {
 public:
  explicit SqliteConnection(const std::string& path) {
    // With SQLITE_OPEN_NOMUTEX SQLite does not serialize access to the handle, so one connection
    // must be used by one thread at a time.
    int rc =
        sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      // A failed open can still leave a handle holding the error text; it is read first, then
      // closed.
      std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw Error(ErrorKind::other, "cannot open database " + path + ": " + message);
    }
    sqlite3_extended_result_codes(db_, 1);
    // Waits up to 10000 ms on a locked database before a step fails as busy.
    sqlite3_busy_timeout(db_, 10'000);
    execute_script(
        "PRAGMA journal_mode = WAL;"
        "PRAGMA synchronous = FULL;"
        "PRAGMA foreign_keys = ON;"
        "PRAGMA temp_store = MEMORY;");
  }

  ~SqliteConnection() override {
    // sqlite3_close leaves the handle open while unfinalized statements remain, so the cache is
    // emptied first.
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    sqlite3_close(db_);
  }

  std::vector<Row> query(std::string_view sql, std::span<const Value> params) override {
    auto* stmt = prepare(sql, params);
    std::vector<Row> rows;
    for (;;) {
      int rc = sqlite3_step(stmt);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) fail(stmt, rc);
      int n = sqlite3_column_count(stmt);
      std::vector<Value> cols;
      cols.reserve(n);
      for (int i = 0; i < n; ++i) {
        switch (sqlite3_column_type(stmt, i)) {
          case SQLITE_NULL:
            cols.emplace_back(Null{});
            break;
          case SQLITE_INTEGER:
            cols.emplace_back(std::int64_t(sqlite3_column_int64(stmt, i)));
            break;
          case SQLITE_FLOAT:
            cols.emplace_back(sqlite3_column_double(stmt, i));
            break;
          default: {
            // Text and blobs both become a std::string of the column's byte count; a zero-length
            // blob can give a null pointer, read as empty.
            auto* p = reinterpret_cast<const char*>(sqlite3_column_blob(stmt, i));
            cols.emplace_back(std::string(p ? p : "", std::size_t(sqlite3_column_bytes(stmt, i))));
          }
        }
      }
      rows.emplace_back(std::move(cols));
    }
    // Resetting after the last row finishes the statement, so the cached statement is ready for
    // reuse and holds no read lock.
    sqlite3_reset(stmt);
    return rows;
  }

  std::int64_t execute(std::string_view sql, std::span<const Value> params) override {
    auto* stmt = prepare(sql, params);
    for (;;) {
      int rc = sqlite3_step(stmt);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) fail(stmt, rc);
    }
    sqlite3_reset(stmt);
    // The count comes from the most recent INSERT, UPDATE or DELETE on this connection.
    return sqlite3_changes64(db_);
  }

  void execute_script(std::string_view sql) override {
    char* message = nullptr;
    std::string text(sql);
    int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
      std::string what = message ? message : sqlite3_errmsg(db_);
      sqlite3_free(message);
      throw Error(classify(sqlite3_extended_errcode(db_)), what);
    }
  }

  // BEGIN IMMEDIATE takes the write lock at the start, so waiting for another writer happens here
  // rather than at the first write inside the transaction.
  void begin_write() override { execute("BEGIN IMMEDIATE", {}); }
  void begin_read() override { execute("BEGIN", {}); }
  void commit() override { execute("COMMIT", {}); }
  void rollback() override {
    // Rolls back only when a transaction is open, so calling it after a failed begin or after
    // SQLite already ended the transaction raises no error.
    if (!sqlite3_get_autocommit(db_)) execute("ROLLBACK", {});
  }
  std::string_view dialect() const override { return "sqlite"; }

 private:
  sqlite3_stmt* prepare(std::string_view sql, std::span<const Value> params) {
    auto it = statements_.find(sql);
    sqlite3_stmt* stmt = nullptr;
    if (it != statements_.end()) {
      stmt = it->second;
    } else {
      int rc = sqlite3_prepare_v3(db_, sql.data(), int(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                  &stmt, nullptr);
      if (rc != SQLITE_OK)
        throw Error(ErrorKind::other,
                    std::string(sqlite3_errmsg(db_)) + " in: " + std::string(sql));
      statements_.emplace(std::string(sql), stmt);
    }
    // The cached statement may keep bindings and state from its last use; both are cleared before
    // binding.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    // Parameters bind in order to the statement's ? markers; a count mismatch throws before
    // anything runs.
    if (int(params.size()) != sqlite3_bind_parameter_count(stmt))
      throw Error(ErrorKind::other, "wrong parameter count for: " + std::string(sql));
    for (std::size_t i = 0; i < params.size(); ++i) {
      int idx = int(i + 1);
      const auto& v = params[i];
      int rc = SQLITE_OK;
      if (std::holds_alternative<Null>(v))
        rc = sqlite3_bind_null(stmt, idx);
      else if (auto p = std::get_if<std::int64_t>(&v))
        rc = sqlite3_bind_int64(stmt, idx, *p);
      else if (auto d = std::get_if<double>(&v))
        rc = sqlite3_bind_double(stmt, idx, *d);
      else {
        const auto& s = std::get<std::string>(v);
        // SQLITE_TRANSIENT makes SQLite copy the text, since the Value may be gone before the
        // statement steps.
        rc = sqlite3_bind_text64(stmt, idx, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      }
      if (rc != SQLITE_OK) throw Error(ErrorKind::other, sqlite3_errmsg(db_));
    }
    return stmt;
  }

  [[noreturn]] void fail(sqlite3_stmt* stmt, int rc) {
    // Code and message are read before the reset so they describe the failed step.
    int code = sqlite3_extended_errcode(db_);
    std::string what = sqlite3_errmsg(db_);
    (void)rc;
    sqlite3_reset(stmt);
    throw Error(classify(code), what);
  }

  // Looked up by string_view, so a cached statement costs no allocation per query.
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*, Hash, std::equal_to<>> statements_;
};

class SqliteDatabase final : public Database {
 public:
  explicit SqliteDatabase(std::string path) : path_(std::move(path)) {}
  std::string description() const override { return "sqlite:" + path_; }

 protected:
  std::unique_ptr<Connection> open() override { return std::make_unique<SqliteConnection>(path_); }

 private:
  std::string path_;
};

}  // namespace

std::unique_ptr<Database> make_sqlite_database(std::string path) {
  return std::make_unique<SqliteDatabase>(std::move(path));
}

}  // namespace store
