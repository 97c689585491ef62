/*
 * Wraps one SQLite handle so that SQL runs through owning C++ objects and errors come back as
 * failures instead of result codes. A Connection compiles SQL into Statements; these bind values,
 * step, and copy rows out or read them in place. A Transaction only borrows its Connection: when
 * dropped unfinished it sets a flag, and the connection rolls back before it next prepares, runs
 * or begins something. An optional gate is taken ahead of BEGIN IMMEDIATE and given back once
 * SQLite reports that no transaction is open.
 */
#include "zarp/db/sqlite/connection.h"

#include <sqlite3.h>

#include <utility>

#include "zarp/base/errors.h"

namespace zarp::db::sqlite {

namespace {

// The text belongs to the latest API call on db, so read it before a further call, such as a
// reset, replaces it.
Failure engine_failure(sqlite3* db) { return fail(sqlite3_errmsg(db)); }

// Resets first because SQLite refuses to bind on a statement that is mid-run, and clears old
// bindings so that a parameter without a value is NULL: after {1, 2}, binding {7} gives 7 and
// NULL. More values than parameters fail with SQLite's range error.
Status bind_values(sqlite3_stmt* stmt, sqlite3* db, const std::vector<Value>& values) {
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const int pos = static_cast<int>(i + 1);
    const Value& v = values[i];
    int rc = SQLITE_OK;
    // The cases follow the order of alternatives in Value: null, integer, real, text, blob. A new
    // or moved alternative needs a change here and in value_form.
    switch (v.index()) {
      case 0: rc = sqlite3_bind_null(stmt, pos); break;
      case 1: rc = sqlite3_bind_int64(stmt, pos, std::get<std::int64_t>(v)); break;
      case 2: rc = sqlite3_bind_double(stmt, pos, std::get<double>(v)); break;
      case 3: {
        const auto& s = std::get<std::string>(v);
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so values may be destroyed before the
        // statement is stepped; the explicit size keeps embedded zero bytes.
        rc = sqlite3_bind_text64(stmt, pos, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
      }
      default: {
        const auto& b = std::get<Blob>(v);
        rc = sqlite3_bind_blob64(stmt, pos, b.data(), b.size(), SQLITE_TRANSIENT);
        break;
      }
    }
    if (rc != SQLITE_OK) return engine_failure(db);
  }
  return ok();
}

// Picks the alternative by the type of the stored value, not the declared column type, so one
// column can give different kinds from row to row.
Value column_value(sqlite3_stmt* stmt, int i) {
  switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER: return Value{static_cast<std::int64_t>(sqlite3_column_int64(stmt, i))};
    case SQLITE_FLOAT: return Value{sqlite3_column_double(stmt, i)};
    case SQLITE_TEXT: {
      // sqlite3_column_text is called before sqlite3_column_bytes, so that the length is that of
      // the UTF-8 text just returned.
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
      return Value{std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)))};
    }
    case SQLITE_BLOB: {
      const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, i));
      const auto n = static_cast<std::size_t>(sqlite3_column_bytes(stmt, i));
      // A zero-length blob comes as a null pointer with n = 0, which gives an empty Blob, not a
      // null Value.
      return Value{Blob(p, p + n)};
    }
    default: return Value{};
  }
}

}  // namespace

// ---- rows

Result<const Value*> row_get_value(const Row& row, std::size_t index) {
  if (index >= row.columns.size())
    return fail(format_text(errors::kColumnOutOfBounds, {std::to_string(index), std::to_string(row.columns.size())}));
  // Points into row, so it must not be used after row is gone or its columns have changed.
  return &row.columns[index];
}

// Strict, with no conversion: an integer 5 read as text is an invalid type, and NULL has an error
// of its own.
Result<std::string> row_get_text(const Row& row, std::size_t index) {
  const Value* v = ZARP_TRY(row_get_value(row, index));
  if (is_null(*v)) return fail(errors::kNullValue);
  if (const auto* s = std::get_if<std::string>(v)) return *s;
  return fail(errors::kInvalidColumnType);
}

Result<std::int64_t> row_get_integer(const Row& row, std::size_t index) {
  const Value* v = ZARP_TRY(row_get_value(row, index));
  if (is_null(*v)) return fail(errors::kNullValue);
  if (const auto* i = std::get_if<std::int64_t>(v)) return *i;
  return fail(errors::kInvalidColumnType);
}

Result<std::optional<std::string>> row_get_optional_text(const Row& row, std::size_t index) {
  const Value* v = ZARP_TRY(row_get_value(row, index));
  if (is_null(*v)) return std::optional<std::string>{};
  if (const auto* s = std::get_if<std::string>(v)) return std::optional<std::string>{*s};
  return fail(errors::kInvalidColumnType);
}

Result<std::optional<std::int64_t>> row_get_optional_integer(const Row& row, std::size_t index) {
  const Value* v = ZARP_TRY(row_get_value(row, index));
  if (is_null(*v)) return std::optional<std::int64_t>{};
  if (const auto* n = std::get_if<std::int64_t>(v)) return std::optional<std::int64_t>{*n};
  return fail(errors::kInvalidColumnType);
}

// ---- statements

Statement::Statement(Statement&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)), db_(other.db_) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    if (stmt_ != nullptr) sqlite3_finalize(stmt_);
    stmt_ = std::exchange(other.stmt_, nullptr);
    db_ = other.db_;
  }
  return *this;
}

Statement::~Statement() {
  if (stmt_ != nullptr) sqlite3_finalize(stmt_);
}

Status Statement::bind(const std::vector<Value>& values) { return bind_values(stmt_, db_, values); }

// Steps over any rows until the statement is done, then returns sqlite3_changes64, which counts
// the rows of the latest INSERT, UPDATE or DELETE.
Result<std::uint64_t> Statement::execute(const std::vector<Value>& values) {
  ZARP_TRY_STATUS(bind_values(stmt_, db_, values));
  int rc;
  while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {}
  if (rc != SQLITE_DONE) {
    auto failure = engine_failure(db_);
    sqlite3_reset(stmt_);
    return failure;
  }
  // The reset ends the run, so a cached statement holds no read open between uses.
  sqlite3_reset(stmt_);
  return static_cast<std::uint64_t>(sqlite3_changes64(db_));
}

Result<std::optional<Row>> Statement::next() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_DONE) return std::optional<Row>{};
  if (rc != SQLITE_ROW) return engine_failure(db_);
  Row row;
  const int n = sqlite3_column_count(stmt_);
  row.columns.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) row.columns.push_back(column_value(stmt_, i));
  return std::optional<Row>{std::move(row)};
}

Result<bool> Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return engine_failure(db_);
}

Result<std::int64_t> Statement::column_integer(int index) const {
  switch (sqlite3_column_type(stmt_, index)) {
    case SQLITE_INTEGER: return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, index));
    case SQLITE_NULL: return fail(errors::kNullValue);
    default: return fail(errors::kInvalidColumnType);
  }
}

Result<std::optional<std::int64_t>> Statement::column_optional_integer(int index) const {
  switch (sqlite3_column_type(stmt_, index)) {
    case SQLITE_INTEGER: return std::optional<std::int64_t>(sqlite3_column_int64(stmt_, index));
    case SQLITE_NULL: return std::optional<std::int64_t>();
    default: return fail(errors::kInvalidColumnType);
  }
}

// The view points into memory owned by SQLite and ends with the next step, reset or finalize. NULL
// and other types both give nullopt, where column_integer fails.
std::optional<std::string_view> Statement::column_text(int index) const {
  if (sqlite3_column_type(stmt_, index) != SQLITE_TEXT) return std::nullopt;
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  return std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index)));
}

Value Statement::column(int index) const { return column_value(stmt_, index); }

// ---- transactions

Transaction::Transaction(Transaction&& other) noexcept
    : conn_(other.conn_), finished_(std::exchange(other.finished_, true)) {}

// Runs no SQL: it marks the connection, and finish_dangling_transaction later rolls back and can
// return the error. Until then the transaction stays open and a held gate stays held.
Transaction::~Transaction() {
  if (!finished_ && conn_ != nullptr) conn_->rollback_pending_ = true;
}

// The gate is looked at before a failure returns. If COMMIT fails and SQLite keeps the transaction
// open, the gate stays held and finished_ stays false, so the destructor still schedules a
// rollback.
Status Transaction::commit() {
  auto done = conn_->execute_unchecked("COMMIT");
  conn_->release_gate_when_done();
  ZARP_TRY(std::move(done));
  finished_ = true;
  return ok();
}

Status Transaction::rollback() {
  auto done = conn_->execute_unchecked("ROLLBACK");
  conn_->release_gate_when_done();
  ZARP_TRY(std::move(done));
  finished_ = true;
  return ok();
}

// ---- connections

Result<Connection> Connection::open(const std::filesystem::path& path, const OpenOptions& options) {
  sqlite3* db = nullptr;
  // A connection is used by one thread at a time (its statement cache and
  // transaction state are not shared), so SQLite's own lock around every API
  // call, a lock and an unlock per column read, is left out.
  int flags =
      (options.read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | (options.create ? SQLITE_OPEN_CREATE : 0)) |
      (options.no_follow ? SQLITE_OPEN_NOFOLLOW : 0) | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open can still yield a handle, which owns the message and must be closed, so the
    // text is copied first.
    std::string text = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    return fail(std::move(text));
  }
  // Defensive mode keeps SQL from corrupting the file on purpose (writable
  // schema, raw page edits); extensions are never loaded into the core.
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, static_cast<int>(options.busy_timeout.count()));
  return Connection(
      db, options, options.default_kind == BeginKind::connection_default ? BeginKind::immediate : options.default_kind);
}

// The source keeps no handle and no held gate, so its destructor closes and releases nothing. An
// open Transaction still points at the old object, so move only between transactions.
Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      default_kind_(other.default_kind_),
      rollback_pending_(other.rollback_pending_),
      busy_timeout_(other.busy_timeout_),
      gate_(std::move(other.gate_)),
      gate_held_(std::exchange(other.gate_held_, false)),
      cache_(std::move(other.cache_)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    cache_.clear();
    if (db_ != nullptr) sqlite3_close_v2(db_);
    if (gate_held_) gate_->release();
    db_ = std::exchange(other.db_, nullptr);
    default_kind_ = other.default_kind_;
    rollback_pending_ = other.rollback_pending_;
    busy_timeout_ = other.busy_timeout_;
    gate_ = std::move(other.gate_);
    gate_held_ = std::exchange(other.gate_held_, false);
    cache_ = std::move(other.cache_);
  }
  return *this;
}

Connection::~Connection() {
  cache_.clear();
  // Closing ends any transaction, so the gate is free once the file is.
  if (db_ != nullptr) sqlite3_close_v2(db_);
  if (gate_held_) gate_->release();
}

// Uses execute_unchecked, because execute calls this method first and would recurse while the flag
// is set.
Status Connection::finish_dangling_transaction() {
  if (!rollback_pending_) return ok();
  auto done = execute_unchecked("ROLLBACK");
  release_gate_when_done();
  ZARP_TRY(std::move(done));
  rollback_pending_ = false;
  return ok();
}

// Autocommit is on only when no transaction is open, so the same test serves after COMMIT,
// ROLLBACK and a BEGIN that failed. While a transaction lives this does nothing.
void Connection::release_gate_when_done() {
  if (gate_held_ && sqlite3_get_autocommit(db_) != 0) {
    gate_held_ = false;
    gate_->release();
  }
}

// Compiles only the first statement in sql; execute_batch is the one that runs several. Blank or
// comment-only text compiles to a null statement without an error, hence the second check.
Result<Statement> Connection::prepare_unchecked(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK)
    return engine_failure(db_);
  if (stmt == nullptr) return fail("empty statement");
  return Statement(stmt, db_);
}

Result<std::uint64_t> Connection::execute_unchecked(std::string_view sql) {
  auto stmt = ZARP_TRY(prepare_unchecked(sql));
  return stmt.execute();
}

Result<std::uint64_t> Connection::execute(std::string_view sql, const std::vector<Value>& values) {
  ZARP_TRY_STATUS(finish_dangling_transaction());
  auto stmt = ZARP_TRY(prepare_unchecked(sql));
  return stmt.execute(values);
}

// Runs each statement before compiling the next, so a later one can use a table an earlier one
// created. It stops at the first failure, and earlier statements stay in effect unless the caller
// holds a transaction.
Status Connection::execute_batch(std::string_view sql) {
  ZARP_TRY_STATUS(finish_dangling_transaction());
  const char* rest = sql.data();
  const char* end = sql.data() + sql.size();
  while (rest < end) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db_, rest, static_cast<int>(end - rest), &raw, &tail) != SQLITE_OK)
      return engine_failure(db_);
    // Moved on before the null check, or blank text between statements would be compiled forever.
    rest = tail;
    if (raw == nullptr) continue;  // white space or an empty statement between ";"
    Statement stmt(raw, db_);
    ZARP_TRY(stmt.execute());
  }
  return ok();
}

Result<Statement> Connection::prepare(std::string_view sql) {
  ZARP_TRY_STATUS(finish_dangling_transaction());
  return prepare_unchecked(sql);
}

// The cache owns the statement through a unique_ptr, so the pointer survives growth of the map.
// Asking for the same SQL again gives the same object with its old state; bind or execute it
// before stepping.
Result<Statement*> Connection::prepare_cached(std::string_view sql) {
  ZARP_TRY_STATUS(finish_dangling_transaction());
  auto it = cache_.find(std::string(sql));
  if (it != cache_.end()) return it->second.get();
  auto stmt = ZARP_TRY(prepare_unchecked(sql));
  auto owned = std::make_unique<Statement>(std::move(stmt));
  Statement* raw = owned.get();
  cache_.emplace(std::string(sql), std::move(owned));
  return raw;
}

Result<Statement> Connection::query(std::string_view sql, const std::vector<Value>& values) {
  ZARP_TRY_STATUS(finish_dangling_transaction());
  auto stmt = ZARP_TRY(prepare_unchecked(sql));
  ZARP_TRY_STATUS(stmt.bind(values));
  return stmt;
}

Result<std::vector<Row>> Connection::query_all(std::string_view sql, const std::vector<Value>& values) {
  auto stmt = ZARP_TRY(query(sql, values));
  std::vector<Row> rows;
  while (true) {
    auto row = ZARP_TRY(stmt.next());
    if (!row) break;
    rows.push_back(std::move(*row));
  }
  return rows;
}

// Deferred transactions skip the gate; other kinds take it and then start with BEGIN IMMEDIATE,
// which claims the write lock at once.
Result<Transaction> Connection::begin(BeginKind kind) {
  ZARP_TRY_STATUS(finish_dangling_transaction());
  if (kind == BeginKind::connection_default) kind = default_kind_;
  if (kind == BeginKind::deferred) {
    ZARP_TRY(execute_unchecked("BEGIN DEFERRED"));
    return Transaction(this);
  }
  // Waiting on the gate for longer than the busy time-out fails as SQLite
  // would have failed after waiting for the file.
  if (gate_ && !gate_held_) {
    if (!gate_->try_acquire_for(busy_timeout_)) return fail(sqlite3_errstr(SQLITE_BUSY));
    gate_held_ = true;
  }
  auto begun = execute_unchecked("BEGIN IMMEDIATE");
  release_gate_when_done();
  ZARP_TRY(std::move(begun));
  return Transaction(this);
}

}  // namespace zarp::db::sqlite
