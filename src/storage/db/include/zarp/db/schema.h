// The schema of the main database: every table, index and added column,
// the stored version (PRAGMA user_version), the legacy queue pass and the
// one-time import of the legacy event cache "events.db".
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "zarp/base/result.h"
#include "zarp/db/open_retry.h"
#include "zarp/db/sqlite/connection.h"

namespace zarp::db {

namespace errors {
inline constexpr const char* kNoVersionRow = "PRAGMA user_version 没有结果";
inline constexpr const char* kDatabaseNewer = "DESKTOP_DATABASE_NEWER";
inline constexpr const char* kQueueNoticeSetAside = "CLOUD_QUEUE_OLDER_COPY_SET_ASIDE";
}  // namespace errors

inline constexpr int kSchemaVersion = 1;

// Makes an owner's queue rows and meta row from its workspace row and older
// queue copy (the change queue's storage). Runs inside the pass's transaction.
using QueueCopyMigrator = std::function<Status(sqlite::Connection&, const std::string& owner)>;

struct MigrateHooks {
  QueueCopyMigrator migrate_queue_copy;  // empty: owners that need it are left for a later open
  DiagnosticSink diagnostic = write_stderr_line;
  std::function<long long()> now_ms;  // empty: the system clock
};

// Brings the file to the current version, or refuses a newer one untouched.
Status schema_migrate(sqlite::Connection& conn, const MigrateHooks& hooks = {});

// Copies the legacy cache "events.db" of `folder` into an empty remote_events
// once, then renames it "events.db.migrated". Never fails.
void legacy_events_import(sqlite::Connection& conn, const std::filesystem::path& folder);

// The integer of a one-column counting query; 0 on any failure.
long long count_rows(sqlite::Connection& conn, const std::string& query);

// A cursor is a number when it is a decimal text of an unsigned integer below
// 2^128, with at most one leading "+".
bool queue_cursor_is_number(const std::string& text);
// Compares two cursors that are numbers; -1, 0 or 1.
int compare_queue_cursors(const std::string& a, const std::string& b);

}  // namespace zarp::db
