/*
 * Runs the reconcile, update and status commands on a registry over a temporary folder, and checks
 * their JSON answers as well as the state they leave behind. Reconcile compares the caller's keys
 * and fingerprints with those the index knows, answers the keys whose items it needs, and drops
 * items the caller no longer lists. Document counts change only with a later commit, so the first
 * test waits for one before it counts.
 */
#include "zarp/search_index/index_commands.h"

#include <gtest/gtest.h>

#include "index_fixture.h"
#include "zarp/search_index/index_writes.h"

namespace zarp::search_index {
namespace {

using testing::IndexFixture;
using testing::task;
using testing::wait_committed;

TEST(IndexCommands, ReconcileAnswersWantedKeysInByteOrderAndMarksThemStale) {
  IndexFixture f;
  auto index = f.open("alice");
  ASSERT_TRUE(apply_index_changes(*index, {task("same", "kept"), task("changed", "old"), task("gone", "x")}, {}).ok());
  {
    std::lock_guard lock(index->stale_mutex);
    EXPECT_FALSE(index->stale);  // no reconcile yet
  }
  const SearchItem same = task("same", "kept");
  // task:same matches its stored fingerprint and is not wanted; task:changed differs, three keys
  // are unknown, and task:gone is left out so that it gets removed.
  auto wanted = index_reconcile(*f.registry, "alice",
                                {{same.key, same.fingerprint},
                                 {"task:changed", "new fingerprint"},
                                 {"task:é", "f"},
                                 {"task:B", "f"},
                                 {"task:a", "f"}});
  ASSERT_TRUE(wanted.ok()) << wanted.error();
  // Bytes decide the order: "B" (0x42) precedes "a" (0x61), and "é" starts with 0xC3, after every
  // ASCII letter.
  EXPECT_EQ(wanted->dump(), R"(["task:B","task:a","task:changed","task:é"])");
  EXPECT_EQ(active_owner(*f.registry), "alice");
  {
    std::lock_guard lock(index->stale_mutex);
    ASSERT_TRUE(index->stale);
    EXPECT_EQ(*index->stale, (std::set<std::string>{"task:B", "task:a", "task:changed", "task:é"}));
  }
  {
    std::lock_guard lock(index->known_mutex);
    EXPECT_EQ(index->known.count("task:gone"), 0u);  // removed: the front end no longer has it
  }
  ASSERT_TRUE(wait_committed(*index));
  // Three items less task:gone: the old version of task:changed still counts, since reconcile only
  // asks for the new one.
  EXPECT_EQ(index_figures(*index).documents, 2u);

  // An update that only removes is counted and committed like any other.
  const auto requested = index->requested.load();
  auto removed = index_update(*f.registry, "alice", {}, {same.key});
  ASSERT_TRUE(removed.ok());
  EXPECT_TRUE(removed->is_null());
  // The batch must be counted by the time the update returns, or wait_committed would find nothing
  // outstanding and return too early.
  EXPECT_EQ(index->requested.load(), requested + 1);
  ASSERT_TRUE(wait_committed(*index));
  EXPECT_EQ(index_figures(*index).documents, 1u);
}

TEST(IndexCommands, StatusOfANewOwnerCreatesItsEmptyIndex) {
  IndexFixture f;
  auto status = index_status(*f.registry, "new owner");
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(status->dump(), R"({"version":1,"documents":0,"known":0,"pending":false})");
  EXPECT_TRUE(std::filesystem::is_directory(f.owner_folder("new owner")));
  EXPECT_FALSE(active_owner(*f.registry));  // only updates and reconciles choose the active owner
}

}  // namespace
}  // namespace zarp::search_index
