// The check every cloud-facing command makes before any other work: the main
// database's state is usable and the database is not a remote replica (the
// legacy database sync, whose changes the cloud account would race).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "zarp/base/failure_codes.h"
#include "zarp/base/result.h"

namespace zarp::cloud_account {

namespace errors {
inline constexpr FailureCode kLegacyDatabaseSync = FailureCode::cloud_legacy_database_sync_enabled;
}  // namespace errors

// Takes and releases the process-wide lock of the main database's state and
// changes nothing. "本地数据库正忙" when that lock is unusable (an earlier holder
// ended abnormally while holding it); CLOUD_LEGACY_DATABASE_SYNC_ENABLED while
// the environment configures a remote replica.
Status ensure_cloud_db_ready();
Status ensure_cloud_db_ready(const std::function<std::optional<std::string>(const char*)>& getenv_fn);

}  // namespace zarp::cloud_account
