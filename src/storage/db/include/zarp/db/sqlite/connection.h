// A thin layer over the SQLite C API: one connection, its statements and its
// transactions. Connections are always opened in defensive mode, with
// extension loading off and a busy time-out, and failures carry SQLite's own
// message text.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zarp/base/result.h"
#include "zarp/db/sqlite/value.h"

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

  // Steps to the next row without copying it: true on a row, false at the
  // end. The column readers below see that row until the next step or bind
  // (the index must be one of the statement's columns); a hot loop over long
  // texts reads them in place this way.
  Result<bool> step();
  // The integer of a column of the current row (row_get_integer's failures).
  Result<std::int64_t> column_integer(int index) const;
  // The same, with nothing for NULL.
  Result<std::optional<std::int64_t>> column_optional_integer(int index) const;
  // The text of a TEXT column in place, valid until the next step; nothing
  // for any other storage class.
  std::optional<std::string_view> column_text(int index) const;
  // A copy of any column of the current row.
  Value column(int index) const;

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

// One writer at a time among the connections of this process to one file.
// Immediate transactions take the gate before SQLite's write lock and keep it
// for as long as the connection is inside the transaction, so writers of this
// process queue on the gate instead of polling SQLite's busy handler, whose
// growing sleeps turn many concurrent writers into a convoy.
// Any thread may give the gate back: a connection can end its transaction on
// another thread than the one that began it.
class WriteGate {
 public:
  bool try_acquire_for(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (!free_.wait_for(lock, timeout, [this] { return !held_; })) return false;
    held_ = true;
    return true;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    free_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable free_;
  bool held_ = false;
};

inline std::shared_ptr<WriteGate> make_write_gate() { return std::make_shared<WriteGate>(); }

struct OpenOptions {
  std::chrono::milliseconds busy_timeout{10000};
  std::shared_ptr<WriteGate> write_gate;  // none: SQLite's busy handler alone
  BeginKind default_kind = BeginKind::immediate;
  bool create = true;      // create the file when missing
  bool read_only = false;  // SQLITE_OPEN_READONLY (then `create` is ignored)
  bool no_follow = false;  // SQLITE_OPEN_NOFOLLOW: a symbolic link in place of the file fails the open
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
  Connection(sqlite3* db, const OpenOptions& options, BeginKind kind)
      : db_(db), default_kind_(kind), busy_timeout_(options.busy_timeout), gate_(options.write_gate) {}
  // Gives the write gate back once SQLite has left the transaction.
  void release_gate_when_done();
  Result<Statement> prepare_unchecked(std::string_view sql);
  Result<std::uint64_t> execute_unchecked(std::string_view sql);

  sqlite3* db_ = nullptr;
  BeginKind default_kind_ = BeginKind::immediate;
  bool rollback_pending_ = false;
  std::chrono::milliseconds busy_timeout_{0};
  std::shared_ptr<WriteGate> gate_;
  bool gate_held_ = false;
  std::unordered_map<std::string, std::unique_ptr<Statement>> cache_;
};

}  // namespace zarp::db::sqlite
