/*
 * Runs SQL requests one at a time on a cached connection to the active owner's file. A request
 * passes the statement check, takes the store lock, has its epoch compared, and gets the cached
 * connection or a newly opened one before run_op dispatches it. Reads go through the raw SQLite
 * handle and come back as JSON keyed by column name; the other operations answer null. A workspace
 * switch uses lock_store and then advance_epoch to retire the connection.
 */
#include "zarp/durable_store/durable_store.h"

#include <sqlite3.h>

#include <array>
#include <system_error>
#include <utility>

#include "zarp/base/errors.h"
#include "zarp/base/fs.h"
#include "zarp/db/main_database.h"
#include "zarp/durable_store/sql_values.h"
#include "zarp/durable_store/statement_check.h"
#include "zarp/durable_store/store_path.h"

namespace zarp::durable {

namespace fs = std::filesystem;
using db::sqlite::Connection;
using db::sqlite::Value;

namespace {

// A statement prepared on the raw handle: the thin layer's Statement does not
// give column names, which the rows here are keyed by.
struct RawStatement {
  sqlite3_stmt* stmt = nullptr;
  // Finalizing on destruction covers each early return in query_rows, and SQLite accepts a null
  // statement here.
  ~RawStatement() { sqlite3_finalize(stmt); }
};

// SQLite numbers parameters from 1, so values[0] goes to ?1. Text is bound by length and copied by
// SQLite, so the bound statement does not depend on the caller's strings.
Status bind(sqlite3* db, sqlite3_stmt* stmt, const std::vector<Value>& values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    const int index = static_cast<int>(i) + 1;
    const Value& v = values[i];
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::monostate>(v)) rc = sqlite3_bind_null(stmt, index);
    else if (const auto* n = std::get_if<std::int64_t>(&v)) rc = sqlite3_bind_int64(stmt, index, *n);
    else if (const auto* d = std::get_if<double>(&v)) rc = sqlite3_bind_double(stmt, index, *d);
    else if (const auto* s = std::get_if<std::string>(&v))
      rc = sqlite3_bind_text64(stmt, index, s->data(), s->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK) return fail(sqlite3_errmsg(db));
  }
  return ok();
}

Value column_value(sqlite3_stmt* stmt, int i) {
  switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER: return Value{static_cast<std::int64_t>(sqlite3_column_int64(stmt, i))};
    case SQLITE_FLOAT: return Value{sqlite3_column_double(stmt, i)};
    case SQLITE_TEXT: {
      // The text is fetched before its byte count, the order SQLite advises, since fetching may
      // convert the value. Using the count keeps text with embedded zero bytes whole.
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
      return Value{std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)))};
    }
    case SQLITE_BLOB: return Value{db::sqlite::Blob{}};  // refused by the row conversion; contents unneeded
    default: return Value{};
  }
}

// "get" (first_only) gives the first row or null; "all" every row in order.
Result<Json> query_rows(Connection& conn, const std::string& sql, const std::vector<Value>& values, bool first_only) {
  ZARP_TRY_STATUS(conn.finish_dangling_transaction());
  sqlite3* db = conn.raw();
  RawStatement s;
  // No tail pointer is requested, so just the first statement in the text is compiled and run.
  if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &s.stmt, nullptr) != SQLITE_OK)
    return fail(sqlite3_errmsg(db));
  if (s.stmt == nullptr) return first_only ? Json(nullptr) : Json::array();  // no statement in the text
  ZARP_TRY_STATUS(bind(db, s.stmt, values));

  const int count = sqlite3_column_count(s.stmt);
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const char* name = sqlite3_column_name(s.stmt, i);
    names.emplace_back(name != nullptr ? name : "");
  }

  Json rows = Json::array();
  std::vector<Value> columns;
  for (;;) {
    const int rc = sqlite3_step(s.stmt);
    if (rc == SQLITE_DONE) break;
    // An error after some rows discards them: the caller gets either the full result or a failure.
    if (rc != SQLITE_ROW) return fail(sqlite3_errmsg(db));
    columns.clear();
    for (int i = 0; i < count; ++i) columns.push_back(column_value(s.stmt, i));
    Json row = ZARP_TRY(row_to_json(names, columns));
    // Returning here leaves further rows unread, and the destructor of s ends the statement.
    if (first_only) return row;
    rows.push_back(std::move(row));
  }
  return first_only ? Json(nullptr) : rows;
}

// Opens the active owner's file; nothing is cached on failure.
Result<Connection> open_store(const StoreEnvironment& env, fs::path& path_out) {
  // Owner and folder are asked for at each opening and not remembered, so a new connection follows
  // whichever owner is active then.
  const std::string owner = ZARP_TRY(env.active_owner());
  const fs::path folder = ZARP_TRY(env.data_folder());
  const fs::path path = store_file_path(folder, owner);
  int err = 0;
  if (!ensure_private_dir(path.parent_path(), &err).ok()) return fail(os_error_text(err));
  // Each retry repeats both steps, creating the private file and opening it. The file is created
  // first so that SQLite finds it with private permissions instead of making it with default ones.
  std::function<Result<Connection>()> attempt = [&path]() -> Result<Connection> {
    // SQLite gives its journal files the database file's mode.
    int create_err = 0;
    if (!create_private_file(path, &create_err).ok()) return fail(os_error_text(create_err));
    db::sqlite::OpenOptions options;
    // A lock held by another connection is waited for up to ten seconds before SQLite reports
    // busy.
    options.busy_timeout = std::chrono::seconds(10);
    return Connection::open(path, options);
  };
  auto conn = ZARP_TRY(db::db_open_with_retry<Connection>(kStoreDisplayName, attempt, env.diagnostic, env.retry));
  // The path is handed out only once the opening has succeeded.
  path_out = path;
  return conn;
}

// Parameters reach only run, get and all; exec runs its text as a batch, and the three transaction
// operations ignore the request's text. A begin leaves its transaction open on the cached
// connection after the call returns, so a later commit has to reach that same connection.
Result<Json> run_op(Connection& conn, const Request& request, const std::vector<Value>& values) {
  switch (request.op) {
    case Op::exec: ZARP_TRY_STATUS(conn.execute_batch(request.sql)); return Json(nullptr);
    case Op::run: ZARP_TRY(conn.execute(request.sql, values)); return Json(nullptr);
    case Op::get: return query_rows(conn, request.sql, values, true);
    case Op::all: return query_rows(conn, request.sql, values, false);
    // IMMEDIATE takes the write lock at the start, so contention shows up here and not at the
    // first write inside the transaction.
    case Op::begin: ZARP_TRY(conn.execute("BEGIN IMMEDIATE")); return Json(nullptr);
    case Op::commit: ZARP_TRY(conn.execute("COMMIT")); return Json(nullptr);
    case Op::rollback: ZARP_TRY(conn.execute("ROLLBACK")); return Json(nullptr);
  }
  return Json(nullptr);
}

}  // namespace

DurableStore& process_store() {
  // The static is built once, on the first call, and merely stores the functions; no file is
  // opened until an operation runs.
  static DurableStore store(StoreEnvironment{
      .data_folder = db::app_support_dir,
      .active_owner = [] { return db::db_open_active_owner(); },
      .diagnostic = db::write_stderr_line,
      .retry = {},
  });
  return store;
}

std::optional<Op> parse_op(std::string_view text) {
  static constexpr std::array<std::pair<std::string_view, Op>, 7> kOps = {{
      {"exec", Op::exec},
      {"run", Op::run},
      {"get", Op::get},
      {"all", Op::all},
      {"begin", Op::begin},
      {"commit", Op::commit},
      {"rollback", Op::rollback},
  }};
  // The match is exact and case-sensitive: "run" is found, "RUN" is not.
  for (const auto& [name, op] : kOps)
    if (name == text) return op;
  return std::nullopt;
}

Result<Json> durable_store_execute(DurableStore& store, const Request& request) {
  // The text is checked before the lock is taken, so a refused statement neither waits for other
  // operations nor opens a file.
  ZARP_TRY_STATUS(check_statement(request.sql));

  std::lock_guard held(store.lock);
  // Reading the epoch under the lock keeps it valid to the end of the call, because advance_epoch
  // requires the same lock. With the store at 3, a request naming 2 is refused, while one without
  // an epoch runs against the current owner.
  const std::uint64_t current = store.epoch.load();
  if (request.epoch && *request.epoch != current) return fail(errors::kAccountChanged);

  if (!store.connection || store.connection_epoch != current) {
    store.connection.reset();  // a transaction left open on it is rolled back by the close
    fs::path path;
    auto opened = open_store(store.env, path);
    // The old connection is already gone at this point, so a failed opening leaves none cached and
    // the next request tries again.
    if (!opened.ok()) return std::move(opened).failure();
    store.connection.emplace(std::move(*opened));
    store.connection_epoch = current;
    store.connection_path = std::move(path);
  }

  // A parameter that cannot be converted fails this request alone; the connection stays cached for
  // the next one.
  const std::vector<Value> values = ZARP_TRY(params_to_values(request.params));
  return run_op(*store.connection, request, values);
}

// The value may be out of date as soon as it is returned. Putting it into a request's epoch has it
// compared again under the lock.
std::uint64_t durable_store_epoch(const DurableStore& store) { return store.epoch.load(); }

// The mutex is not recursive, so a thread holding this lock must not call durable_store_execute.
std::unique_lock<std::mutex> lock_store(DurableStore& store) { return std::unique_lock(store.lock); }

void advance_epoch(DurableStore& store, const std::unique_lock<std::mutex>& held) {
  (void)held;  // proof that the caller holds the store lock
  // After a step from 4 to 5, requests that name 4 are refused. Closing the connection here,
  // instead of at the next operation, releases the old owner's file at once.
  store.epoch.fetch_add(1);
  store.connection.reset();
}

}  // namespace zarp::durable
