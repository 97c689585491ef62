/*
 * Delays a replica synchronisation on a background task and uses one atomic flag to fold a burst
 * of requests into it.
 */
#include "zarp/document/replica_push.h"

#include <thread>

#include "zarp/db/main_database.h"
#include "zarp/runtime/runtime.h"

namespace zarp::document {

bool schedule_replica_push(std::atomic<bool>& scheduled, const ReplicaPushHooks& hooks) {
  if (!hooks.has_remote_replica()) return false;
  // The exchange tests and sets in one step, so of two concurrent callers just one spawns a task.
  if (scheduled.exchange(true)) return false;
  hooks.spawn([&scheduled, sleep = hooks.sleep, sync = hooks.sync] {
    sleep(kReplicaPushDelay);
    // Clearing the flag before the sync lets a save that lands during it schedule another.
    scheduled.store(false);
    sync();
  });
  return true;
}

void schedule_replica_push() {
  static std::atomic<bool> scheduled{false};
  static const ReplicaPushHooks hooks{
      [] {
        auto handle = db::db_current_handle();
        return handle.ok() && handle->has_value() && (**handle)->remote_replica;
      },
      [](std::function<void()> task) { runtime::global_runtime().spawn_blocking_detached(std::move(task)); },
      [](std::chrono::milliseconds delay) { std::this_thread::sleep_for(delay); }, [] { db::db_sync_remote(); }};
  (void)schedule_replica_push(scheduled, hooks);
}

}  // namespace zarp::document
