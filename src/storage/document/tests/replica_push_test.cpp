/*
 * Drives the scheduler with recorded hooks instead of threads and clocks, so the tests choose when
 * the waiting task runs.
 */
#include <gtest/gtest.h>

#include <vector>

#include "zarp/document/replica_push.h"

namespace zarp::document {
namespace {

// Spawned tasks are kept in a list and run only when a test calls them. The hooks capture this
// object by pointer, so it must outlive them.
struct FakeRuntime {
  std::vector<std::function<void()>> tasks;
  std::vector<std::chrono::milliseconds> sleeps;
  int syncs = 0;
  bool replica = true;
  ReplicaPushHooks hooks() {
    return {[this] { return replica; }, [this](std::function<void()> t) { tasks.push_back(std::move(t)); },
            [this](std::chrono::milliseconds d) { sleeps.push_back(d); }, [this] { ++syncs; }};
  }
};

TEST(ReplicaPush, ABurstOfSavesSchedulesOneSynchronisationAfterTheDelay) {
  FakeRuntime rt;
  std::atomic<bool> scheduled{false};
  EXPECT_TRUE(schedule_replica_push(scheduled, rt.hooks()));
  // The first task has not run yet, so the flag is still set and these calls are refused.
  EXPECT_FALSE(schedule_replica_push(scheduled, rt.hooks()));
  EXPECT_FALSE(schedule_replica_push(scheduled, rt.hooks()));
  ASSERT_EQ(rt.tasks.size(), 1u);
  rt.tasks[0]();
  EXPECT_EQ(rt.sleeps, std::vector<std::chrono::milliseconds>{kReplicaPushDelay});
  EXPECT_EQ(rt.syncs, 1);
  // Once the waiting task has started its synchronisation, a save schedules anew.
  EXPECT_TRUE(schedule_replica_push(scheduled, rt.hooks()));
  EXPECT_EQ(rt.tasks.size(), 2u);
}

TEST(ReplicaPush, WithoutARemoteReplicaNothingIsScheduled) {
  FakeRuntime rt;
  rt.replica = false;
  std::atomic<bool> scheduled{false};
  EXPECT_FALSE(schedule_replica_push(scheduled, rt.hooks()));
  EXPECT_TRUE(rt.tasks.empty());
  // The flag must stay clear, or a replica added later could never get a push scheduled.
  EXPECT_FALSE(scheduled.load());
}

}  // namespace
}  // namespace zarp::document
