#pragma once
// A small SQL abstraction over the storage backends. Handlers and stores speak this, never a
// driver API, so another backend (PostgreSQL through libpq) plugs in without touching them.
//
// SQL text uses '?' placeholders; a backend rewrites them to its own form. Statements are
// prepared once per connection and reused. Every thread gets its own connection.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <variant>
#include <vector>

namespace store {

using Null = std::monostate;
using Value = std::variant<Null, std::int64_t, double, std::string>;

// Convenience for optional columns.
template <class T>
Value opt(const std::optional<T>& v) {
  if (!v) return Null{};
  if constexpr (std::is_same_v<T, bool>)
    return std::int64_t(*v ? 1 : 0);
  else if constexpr (std::is_integral_v<T>)
    return std::int64_t(*v);
  else if constexpr (std::is_floating_point_v<T>)
    return double(*v);
  else
    return std::string(*v);
}

class Row {
 public:
  explicit Row(std::vector<Value> cols) : cols_(std::move(cols)) {}
  std::size_t size() const { return cols_.size(); }
  bool is_null(std::size_t i) const { return std::holds_alternative<Null>(cols_.at(i)); }
  std::int64_t integer(std::size_t i) const;
  double real(std::size_t i) const;
  const std::string& text(std::size_t i) const;
  bool boolean(std::size_t i) const { return integer(i) != 0; }
  std::optional<std::int64_t> opt_integer(std::size_t i) const;
  std::optional<double> opt_real(std::size_t i) const;
  std::optional<std::string> opt_text(std::size_t i) const;
  std::optional<bool> opt_boolean(std::size_t i) const;

 private:
  std::vector<Value> cols_;
};

enum class ErrorKind { unique_violation, foreign_key_violation, check_violation, busy, other };

class Error : public std::runtime_error {
 public:
  Error(ErrorKind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
  ErrorKind kind() const { return kind_; }

 private:
  ErrorKind kind_;
};

class Connection {
 public:
  virtual ~Connection() = default;
  virtual std::vector<Row> query(std::string_view sql, std::span<const Value> params) = 0;
  // Returns the number of rows changed.
  virtual std::int64_t execute(std::string_view sql, std::span<const Value> params) = 0;
  // Runs several statements without parameters (migrations).
  virtual void execute_script(std::string_view sql) = 0;
  // A write transaction: takes the write lock at once, so two writers queue up instead of
  // one failing half-way.
  virtual void begin_write() = 0;
  virtual void begin_read() = 0;
  virtual void commit() = 0;
  virtual void rollback() = 0;
  virtual std::string_view dialect() const = 0;

  std::vector<Row> query(std::string_view sql, std::initializer_list<Value> params = {}) {
    return query(sql, std::span<const Value>(params.begin(), params.size()));
  }
  std::int64_t execute(std::string_view sql, std::initializer_list<Value> params = {}) {
    return execute(sql, std::span<const Value>(params.begin(), params.size()));
  }
  std::optional<Row> query_one(std::string_view sql, std::initializer_list<Value> params = {}) {
    auto rows = query(sql, params);
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
  }
};

// Rolls back unless committed.
class Transaction {
 public:
  enum class Mode { read, write };
  explicit Transaction(Connection& c, Mode mode = Mode::write) : c_(c) {
    mode == Mode::write ? c_.begin_write() : c_.begin_read();
  }
  ~Transaction() {
    if (!done_) try {
        c_.rollback();
      } catch (...) {
      }
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit() {
    c_.commit();
    done_ = true;
  }

 private:
  Connection& c_;
  bool done_ = false;
};

class Database {
 public:
  virtual ~Database() = default;
  // The calling thread's connection, opened on first use.
  Connection& connection();
  // Creates the schema or brings it up to date. Returns the number of migrations applied.
  int migrate();
  virtual std::string description() const = 0;

 protected:
  Database();
  virtual std::unique_ptr<Connection> open() = 0;

 private:
  std::uint64_t id_;
  std::mutex mutex_;
  std::unordered_map<std::thread::id, std::unique_ptr<Connection>> connections_;
};

// "sqlite:PATH" (or a bare path); "postgresql://..." is reserved for the PostgreSQL backend.
// Throws std::runtime_error for an unusable URL.
std::unique_ptr<Database> open_database(std::string_view url);

// Current time as RFC 3339 UTC text with a Z suffix, the form every stored instant uses.
std::string now_rfc3339();
std::int64_t now_unix();
std::string unix_to_rfc3339(std::int64_t seconds);

}  // namespace store
