#include "zarp/cloud_account/db_ready.h"

#include <cstdlib>

#include "zarp/db/main_database.h"

namespace zarp::cloud_account {

Status ensure_cloud_db_ready(const std::function<std::optional<std::string>(const char*)>& getenv_fn) {
  // Only the lock's state matters: the handle itself may not exist yet.
  auto handle = db::db_current_handle();
  if (!handle) return handle.failure();
  if (db::remote_replica_configured(getenv_fn)) return fail(errors::kLegacyDatabaseSync);
  return ok();
}

Status ensure_cloud_db_ready() {
  return ensure_cloud_db_ready([](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
  });
}

}  // namespace zarp::cloud_account
