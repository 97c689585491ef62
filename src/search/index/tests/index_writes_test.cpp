#include "zarp/search_index/index_writes.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <limits>

#include "file_size_limit.h"
#include "index_fixture.h"
#include "zarp/search_index/keyword_query.h"

namespace zarp::search_index {
namespace {

namespace fs = std::filesystem;
using testing::FileSizeLimit;
using testing::IndexFixture;
using testing::largest_file;
using testing::note;
using testing::task;
using testing::wait_committed;

std::uint64_t total_for(AccountIndex& index, const std::string& text) {
  auto page = run_keyword_query(index, SearchQuery{.query = text});
  EXPECT_TRUE(page.ok()) << page.error();
  return page.ok() ? page->total : 0;
}

// Each shard's committed revision, raised by every commit of that shard.
std::vector<std::uint64_t> committed_revisions(const AccountIndex& index) {
  std::vector<std::uint64_t> revisions;
  for (std::size_t shard = 0; shard < kShardCount; ++shard)
    revisions.push_back(Xapian::Database(shard_folder(index.folder, shard).string()).get_revision());
  return revisions;
}

// The most commits any one shard made since `before`.
std::uint64_t most_commits_since(const std::vector<std::uint64_t>& before, const AccountIndex& index) {
  const std::vector<std::uint64_t> now = committed_revisions(index);
  std::uint64_t most = 0;
  for (std::size_t shard = 0; shard < now.size(); ++shard) most = std::max(most, now[shard] - before[shard]);
  return most;
}

TEST(IndexWrites, EmptyBatchIsNotCounted) {
  IndexFixture f;
  auto index = f.open();
  ASSERT_TRUE(apply_index_changes(*index, {}, {}).ok());
  EXPECT_EQ(index->requested.load(), 0u);
  std::lock_guard lock(index->signal->mutex);
  EXPECT_FALSE(index->signal->dirty);
}

TEST(IndexWrites, LastOperationOnAKeyWins) {
  IndexFixture f;
  auto index = f.open();
  SearchItem first = task("1", "first version");
  SearchItem second = task("1", "second version");
  ASSERT_NE(first.fingerprint, second.fingerprint);
  ASSERT_TRUE(apply_index_changes(*index, {first, second, task("2", "kept")}, {}).ok());
  // Removed and upserted in one batch: removals go first, so the item stays.
  ASSERT_TRUE(apply_index_changes(*index, {task("2", "kept again")}, {"task:2", "task:absent"}).ok());
  EXPECT_EQ(index->requested.load(), 2u);
  {
    std::lock_guard lock(index->known_mutex);
    EXPECT_EQ(index->known.at("task:1"), second.fingerprint);
    EXPECT_EQ(index->known.count("task:2"), 1u);
    EXPECT_EQ(index->known.count("task:absent"), 0u);
  }
  ASSERT_TRUE(wait_committed(*index));
  EXPECT_EQ(index_figures(*index).documents, 2u);
  EXPECT_EQ(total_for(*index, "second"), 1u);
  EXPECT_EQ(total_for(*index, "first"), 0u);
  EXPECT_EQ(total_for(*index, "again"), 1u);
}

TEST(IndexWrites, UpsertsClearStaleKeysRemovalsDoNot) {
  IndexFixture f;
  auto index = f.open();
  {
    std::lock_guard lock(index->stale_mutex);
    index->stale = std::set<std::string>{"task:1", "task:2", "task:3"};
  }
  ASSERT_TRUE(apply_index_changes(*index, {task("1", "one")}, {"task:2"}).ok());
  std::lock_guard lock(index->stale_mutex);
  EXPECT_EQ(*index->stale, (std::set<std::string>{"task:2", "task:3"}));
}

TEST(IndexWrites, ChangesBecomeVisibleWithTheBatchedCommit) {
  IndexFixture f;
  auto index = f.open();
  const std::vector<std::uint64_t> before = committed_revisions(*index);
  // Ten batches in quick succession share a commit (at most one more follows
  // for the batches that arrived during its one-second wait).
  for (int i = 0; i < 10; ++i)
    ASSERT_TRUE(apply_index_changes(*index, {task(std::to_string(i), "batch item " + std::to_string(i))}, {}).ok());
  IndexFigures figures = index_figures(*index);
  EXPECT_TRUE(figures.pending);
  EXPECT_EQ(figures.known, 10u);
  EXPECT_EQ(figures.documents, 0u);  // not committed yet
  ASSERT_TRUE(wait_committed(*index));
  figures = index_figures(*index);
  EXPECT_FALSE(figures.pending);
  EXPECT_EQ(figures.documents, 10u);
  EXPECT_EQ(total_for(*index, "batch"), 10u);
  EXPECT_LE(most_commits_since(before, *index), 2u);
  EXPECT_EQ(index->completed.load(), 10u);
}

std::vector<SearchItem> later_notes() {
  std::vector<SearchItem> batch;
  for (int i = 0; i < 300; ++i) batch.push_back(note(std::to_string(i), "later note", std::string(2000, 'x')));
  return batch;
}

TEST(IndexWrites, FailedCommitStaysPendingAndIsRetried) {
  IndexFixture f;
  auto index = f.open();
  ASSERT_TRUE(apply_index_changes(*index, {task("old", "committed before")}, {}).ok());
  ASSERT_TRUE(wait_committed(*index));

  ASSERT_TRUE(apply_index_changes(*index, later_notes(), {"task:old"}).ok());
  FileSizeLimit full_disk(largest_file(index->folder));
  Status commit = commit_index(*index);
  ASSERT_FALSE(commit.ok());
  EXPECT_TRUE(commit.error().starts_with("SEARCH_INDEX: ")) << commit.error();
  // Queries keep the previous commit; the index stays pending.
  EXPECT_EQ(total_for(*index, "committed"), 1u);
  EXPECT_EQ(total_for(*index, "later"), 0u);
  EXPECT_TRUE(index_figures(*index).pending);

  // Once writes succeed again the commit thread's retry commits everything
  // that the failed commit dropped.
  full_disk.lift();
  ASSERT_TRUE(wait_committed(*index));
  EXPECT_EQ(total_for(*index, "later"), 300u);
  EXPECT_EQ(total_for(*index, "committed"), 0u);
  EXPECT_EQ(Xapian::Database(index->folder.string()).get_doccount(), 300u);
}

TEST(IndexWrites, FailedAddKeepsTheBatchCountedAndWhatCameBefore) {
  IndexFixture f;
  auto index = f.open();
  ASSERT_TRUE(apply_index_changes(*index, {task("old", "committed before")}, {}).ok());
  ASSERT_TRUE(wait_committed(*index));
  {
    std::lock_guard lock(index->stale_mutex);
    index->stale = std::set<std::string>{"note:0", "note:299"};
  }
  const auto requested = index->requested.load();
  {
    // Every shard's files stop growing: some of each shard's adds fail.
    rlim_t smallest = std::numeric_limits<rlim_t>::max();
    for (std::size_t shard = 0; shard < kShardCount; ++shard)
      smallest = std::min(smallest, largest_file(shard_folder(index->folder, shard)));
    FileSizeLimit full_disk(smallest);
    Status applied = apply_index_changes(*index, later_notes(), {});
    ASSERT_FALSE(applied.ok());
    EXPECT_TRUE(applied.error().starts_with("SEARCH_INDEX: ")) << applied.error();
  }
  EXPECT_EQ(index->requested.load(), requested + 1);
  EXPECT_TRUE(index_figures(*index).pending);
  {
    std::lock_guard lock(index->stale_mutex);
    EXPECT_EQ(index->stale->size(), 2u);  // left as it was
  }
  std::size_t queued = 0;
  {
    std::lock_guard lock(index->known_mutex);
    queued = index->known.size() - 1;
  }
  EXPECT_GT(queued, 0u);
  EXPECT_LT(queued, 300u);
  // The next change commits what the failed batch had queued with it.
  ASSERT_TRUE(apply_index_changes(*index, {task("next", "next change")}, {}).ok());
  ASSERT_TRUE(wait_committed(*index));
  EXPECT_EQ(total_for(*index, "later"), queued);
  EXPECT_EQ(total_for(*index, "next"), 1u);
  EXPECT_EQ(total_for(*index, "committed"), 1u);
}

TEST(IndexWrites, ReleasingTheIndexDropsWhatWasNotCommitted) {
  IndexFixture f;
  {
    auto index = f.open();
    ASSERT_TRUE(apply_index_changes(*index, {task("1", "committed")}, {}).ok());
    ASSERT_TRUE(wait_committed(*index));
    ASSERT_TRUE(apply_index_changes(*index, {task("2", "never committed")}, {}).ok());
  }
  f.registry = f.make_registry();  // the last reference goes: shutdown, then close
  auto index = f.open();
  EXPECT_EQ(index_figures(*index).documents, 1u);
  EXPECT_EQ(total_for(*index, "never"), 0u);
}

}  // namespace
}  // namespace zarp::search_index
