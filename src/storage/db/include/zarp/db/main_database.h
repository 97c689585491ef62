// The main database "zarp-calendar.db": opened, migrated and cached once per
// process; every caller then gets a connection of its own from db_open.
//
// SQLite lets any number of processes open one file, so the file is claimed
// for this process with an exclusive lock on "zarp-calendar.db.lock" beside
// it, held until exit; a second process waits for it as for a locked file.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "zarp/base/result.h"
#include "zarp/db/open_retry.h"
#include "zarp/db/schema.h"
#include "zarp/db/sqlite/connection.h"

namespace zarp::db {

namespace errors {
inline constexpr const char* kHandleBusy = "本地数据库正忙";
inline constexpr const char* kNoHomeFolder = "找不到用户目录";
inline constexpr const char* kNotOpen = "本地数据库未打开";
inline constexpr const char* kWorkspaceMetadataMissing = "Cloud workspace metadata missing";
inline constexpr const char* kLockedByAnotherProcess = "database is locked by another process";
inline constexpr const char* kUnsupportedRemoteScheme = "unsupported remote URL scheme: ";
inline constexpr const char* kReplicaUnavailable =
    "remote database replica is not available in this build; unset ZARP_REMOTE_DB_URL or ZARP_REMOTE_DB_TOKEN";
}  // namespace errors

inline constexpr const char* kMainDatabaseFile = "zarp-calendar.db";
inline constexpr const char* kMainDatabaseName = "local database";
// Remote-replica mode is chosen when both are set to non-empty texts.
inline constexpr const char* kRemoteUrlVariable = "ZARP_REMOTE_DB_URL";
inline constexpr const char* kRemoteTokenVariable = "ZARP_REMOTE_DB_TOKEN";

using sqlite::BeginKind;
using sqlite::Connection;
using sqlite::Row;
using sqlite::Transaction;
using sqlite::Value;

// An opened database file. The process keeps its claim on the file (the lock
// file descriptor) for as long as this lives.
struct Database {
  std::filesystem::path path;
  int lock_fd = -1;
  bool remote_replica = false;  // always false: no replica engine on this system
  // Shared by every connection of db_connect: this process's writers queue here.
  std::shared_ptr<sqlite::WriteGate> write_gate = sqlite::make_write_gate();

  Database(std::filesystem::path p, int fd) : path(std::move(p)), lock_fd(fd) {}
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
};
using DatabaseHandle = std::shared_ptr<Database>;

// What an open needs from the outside world; tests give their own.
struct OpenEnvironment {
  std::function<Result<std::filesystem::path>()> data_folder;
  std::function<std::optional<std::string>(const char*)> getenv;
  DiagnosticSink diagnostic = write_stderr_line;
  QueueCopyMigrator migrate_queue_copy;  // may be empty until the change queue registers it
  RetryPolicy retry;
};

// The process-wide slot of the handle: filled once, never emptied.
struct MainDatabaseSlot {
  std::mutex mutex;      // guards handle and poisoned; never held across an open
  std::mutex open_lock;  // held by the one opener, across the whole open
  DatabaseHandle handle;
  bool poisoned = false;  // set when an exception left the handle mutex
};

// Whether the environment configures the main database as a remote replica
// (both variables set to non-empty texts).
bool remote_replica_configured(const std::function<std::optional<std::string>(const char*)>& getenv_fn);

// The environment of this process: the data folder from the resolver that
// start-up installs (the data_dir module), the real environment and stderr.
OpenEnvironment process_environment();
// Start-up installs the data folder's resolver (zarp::data_dir); without one,
// or when it finds no home folder, the folder is "找不到用户目录".
void set_data_folder_resolver(std::function<std::optional<std::filesystem::path>()> resolver);
Result<std::filesystem::path> app_support_dir();

// The variable that lets tests give the program another data folder.
inline constexpr const char* kTestDataDirVariable = "ZARP_CALENDAR_TEST_DATA_DIR";
// The folder it names when that is an absolute path of an existing folder
// (links followed); nothing otherwise.
std::optional<std::filesystem::path> test_data_folder(const std::function<const char*(const char*)>& getenv_fn);
// Installs the change queue's migration of an owner's older queue copy.
void set_queue_copy_migrator(QueueCopyMigrator migrator);

// A new connection to the main database, opening and migrating it first when
// this is the first call in the process.
Result<Connection> db_open();
Result<Connection> db_open(MainDatabaseSlot& slot, const OpenEnvironment& env);

// The cached database without opening anything, or nothing before the first
// open; "本地数据库正忙" when the handle mutex is poisoned.
Result<std::optional<DatabaseHandle>> db_current_handle();
Result<std::optional<DatabaseHandle>> db_current_handle(MainDatabaseSlot& slot);

// A new connection: busy time-out 10 s, default transaction kind IMMEDIATE.
Result<Connection> db_connect(const DatabaseHandle& db);

// The single row of cloud_active.
Result<std::string> db_active_owner(Connection& conn);
Result<std::string> db_open_active_owner();

// Pushes then pulls a remote replica, ignoring failures; a local database
// (the only kind on this system) does nothing.
void db_sync_remote();

}  // namespace zarp::db
