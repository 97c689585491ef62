// A thin layer over the SQLite C API: one connection, its statements and its
// transactions. Connections are always opened in defensive mode, with
// extension loading off and a busy time-out, and failures carry SQLite's own
// message text.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zarp/base/result.h"
#include "db/sqlite/value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace zarp::db::sqlite {

namespace errors {
inline constexpr const char* kNullValue = "Null value";
inline constexpr const char* kInvalidColumnType = "invalid column type";
// "column index 3 out of bounds (row has 2 columns)"
inline constexpr const char* kColumnOutOfBounds = "column index {} out of bounds (row has {} columns)";
}  // namespace errors

enum class BeginKind { connection_default, deferred, immediate };

// One result row: the column values in order, read by zero-based index.
struct Row {
  std::vector<Value> columns;
};

Result<std::string> row_get_text(const Row& row, std::size_t index);
Result<std::int64_t> row_get_integer(const Row& row, std::size_t index);
Result<std::optional<std::string>> row_get_optional_text(const Row& row, std::size_t index);
Result<std::optional<std::int64_t>> row_get_optional_integer(const Row& row, std::size_t index);
// The raw value, or the out-of-bounds failure.
Result<const Value*> row_get_value(const Row& row, std::size_t index);

class Connection;

// A prepared statement. Values are bound by position (?1, ?2, ...).
class Statement {
 public:
  Statement(Statement&&) noexcept;
  Statement& operator=(Statement&&) noexcept;
  ~Statement();

  // Binds values, steps to the end and gives the number of changed rows.
  Result<std::uint64_t> execute(const std::vector<Value>& values = {});
  // Binds values and resets the cursor; then next() gives row after row.
  Status bind(const std::vector<Value>& values);
  Result<std::optional<Row>> next();

 private:
  friend class Connection;
  Statement(sqlite3_stmt* stmt, sqlite3* db) : stmt_(stmt), db_(db) {}
  sqlite3_stmt* stmt_ = nullptr;
  sqlite3* db_ = nullptr;
};

// A transaction that must be finished by commit() or rollback(). Dropping it
// unfinished does not run a statement at once: it marks its connection, whose
// next statement operation first rolls back. It points at its connection, so
// the connection must stay where it is while the transaction lives.
class Transaction {
 public:
  Transaction(Transaction&&) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();

  Status commit();
  Status rollback();
  bool finished() const { return finished_; }
  Connection& connection() { return *conn_; }

 private:
  friend class Connection;
  explicit Transaction(Connection* conn) : conn_(conn) {}
  Connection* conn_;
  bool finished_ = false;
};

struct OpenOptions {
  std::chrono::milliseconds busy_timeout{10000};
  BeginKind default_kind = BeginKind::immediate;
  bool create = true;  // create the file when missing
};

class Connection {
 public:
  static Result<Connection> open(const std::filesystem::path& path, const OpenOptions& options = {});

  Connection(Connection&&) noexcept;
  Connection& operator=(Connection&&) noexcept;
  ~Connection();  // closing discards an open transaction

  // One statement; gives the number of changed rows.
  Result<std::uint64_t> execute(std::string_view sql, const std::vector<Value>& values = {});
  // Several statements separated by ";", run in order up to the first failure.
  Status execute_batch(std::string_view sql);
  Result<Statement> prepare(std::string_view sql);
  // The same, kept by the connection for the next call with the same text;
  // for statements that run once per record.
  Result<Statement*> prepare_cached(std::string_view sql);
  // A prepared, bound statement to read rows from with next().
  Result<Statement> query(std::string_view sql, const std::vector<Value>& values = {});
  // Every row of a query, read before any is looked at.
  Result<std::vector<Row>> query_all(std::string_view sql, const std::vector<Value>& values = {});
  Result<Transaction> begin(BeginKind kind = BeginKind::connection_default);

  // Runs "ROLLBACK" when a transaction was dropped unfinished. Every statement
  // operation above calls it first.
  Status finish_dangling_transaction();
  bool rollback_pending() const { return rollback_pending_; }

  sqlite3* raw() const { return db_; }

 private:
  friend class Transaction;
  Connection(sqlite3* db, BeginKind kind) : db_(db), default_kind_(kind) {}
  Result<Statement> prepare_unchecked(std::string_view sql);
  Result<std::uint64_t> execute_unchecked(std::string_view sql);

  sqlite3* db_ = nullptr;
  BeginKind default_kind_ = BeginKind::immediate;
  bool rollback_pending_ = false;
  std::unordered_map<std::string, std::unique_ptr<Statement>> cache_;
};

}  // namespace zarp::db::sqlite
