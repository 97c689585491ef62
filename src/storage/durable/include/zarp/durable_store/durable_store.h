// The agent runtime's durable store: one cached connection to the active
// owner's "ra-zevadod.db", opened lazily and dropped when the store epoch
// moves on. A workspace switch holds the store lock for its whole run and
// advances the epoch, so a caller that still names the old epoch is refused
// instead of writing into the new owner's file.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/db/open_retry.h"
#include "zarp/db/sqlite/connection.h"

namespace zarp::durable {

namespace errors {
inline constexpr const char* kAccountChanged = "DURABLE_ACCOUNT_CHANGED";
// The reason given for an "op" argument that names no operation.
inline constexpr const char* kUnknownOpReason =
    "unknown variant `{}`, expected one of `exec`, `run`, `get`, `all`, `begin`, `commit`, `rollback`";
}  // namespace errors

inline constexpr const char* kStoreDisplayName = "ra-zevadod store";

enum class Op { exec, run, get, all, begin, commit, rollback };

struct Request {
  Op op = Op::exec;
  std::string sql;
  Json params = Json::array();         // a JSON array, bound to ?1, ?2, ...
  std::optional<std::uint64_t> epoch;  // absent: no epoch check
};

// What opening a store needs from outside; tests give their own.
struct StoreEnvironment {
  std::function<Result<std::filesystem::path>()> data_folder;
  std::function<Result<std::string>()> active_owner;
  db::DiagnosticSink diagnostic = db::write_stderr_line;
  db::RetryPolicy retry;
};

struct DurableStore {
  explicit DurableStore(StoreEnvironment environment) : env(std::move(environment)) {}
  StoreEnvironment env;
  std::atomic<std::uint64_t> epoch{0};
  // The store lock: held by each operation from its epoch check to its end,
  // and by a workspace switch for its whole run.
  std::mutex lock;
  std::optional<db::sqlite::Connection> connection;  // guarded by lock
  std::uint64_t connection_epoch = 0;                // guarded by lock
  std::filesystem::path connection_path;             // guarded by lock
};

// The process's store: the data folder from db::app_support_dir and the
// active owner from the main database.
DurableStore& process_store();

// "exec", "run", ... ; nothing for any other text.
std::optional<Op> parse_op(std::string_view text);

// Runs one operation; blocks (database work), so call it from a blocking task.
Result<Json> durable_store_execute(DurableStore& store, const Request& request);

// The current epoch, read without the lock.
std::uint64_t durable_store_epoch(const DurableStore& store);

// For the workspace switch: take the store lock, and while holding it, as the
// last step before committing, advance the epoch and close the connection
// (rolling back any transaction the runtime left open on it).
std::unique_lock<std::mutex> lock_store(DurableStore& store);
void advance_epoch(DurableStore& store, const std::unique_lock<std::mutex>& held);

}  // namespace zarp::durable
