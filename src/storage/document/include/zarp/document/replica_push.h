// Synchronising the main database with its remote replica shortly after a
// save, once for a burst of saves.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>

namespace zarp::document {

struct ReplicaPushHooks {
  std::function<bool()> has_remote_replica;
  // Runs the task off the caller's thread.
  std::function<void(std::function<void()>)> spawn;
  std::function<void(std::chrono::milliseconds)> sleep;
  std::function<void()> sync;
};

inline constexpr std::chrono::milliseconds kReplicaPushDelay{1500};

// True when this call scheduled the synchronisation; false when the database
// has no replica or one is already waiting.
bool schedule_replica_push(std::atomic<bool>& scheduled, const ReplicaPushHooks& hooks);
// The process's schedule over the main database handle and the runtime.
void schedule_replica_push();

}  // namespace zarp::document
