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
  struct Case {
    std::string name;
    std::size_t notes;
  };
  const std::vector<Case> cases = {
      {"a batch written on the caller's thread", 300},
      // Written in parallel, and large enough for the shards to flush their
      // postings into their tables on the way.
      {"a batch that flushes", 2 * kFlushAfter * kShardCount + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IndexFixture f;
    auto index = f.open();
    ASSERT_TRUE(apply_index_changes(*index, {task("old", "committed before")}, {}).ok());
    ASSERT_TRUE(wait_committed(*index));
    {
      std::lock_guard lock(index->stale_mutex);
      index->stale = std::set<std::string>{"note:0", "note:299"};
    }
    const auto requested = index->requested.load();
    std::vector<SearchItem> batch;
    for (std::size_t i = 0; i < c.notes; ++i)
      batch.push_back(note(std::to_string(i), "later note", std::string(2000, 'x')));
    {
      // Every shard's files stop growing: some of each shard's adds fail.
      rlim_t smallest = std::numeric_limits<rlim_t>::max();
      for (std::size_t shard = 0; shard < kShardCount; ++shard)
        smallest = std::min(smallest, largest_file(shard_folder(index->folder, shard)));
      FileSizeLimit full_disk(smallest);
      Status applied = apply_index_changes(*index, batch, {});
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
    EXPECT_LT(queued, c.notes);
    // The next change commits what the failed batch had queued with it.
    ASSERT_TRUE(apply_index_changes(*index, {task("next", "next change")}, {}).ok());
    ASSERT_TRUE(wait_committed(*index));
    EXPECT_EQ(total_for(*index, "later"), queued);
    EXPECT_EQ(total_for(*index, "next"), 1u);
    EXPECT_EQ(total_for(*index, "committed"), 1u);
  }
}

// An index of kShardCount new shards in `folder` with no commit thread: only
// commit_index commits it.
std::shared_ptr<AccountIndex> index_without_commit_thread(const fs::path& folder) {
  std::vector<Xapian::WritableDatabase> writers;
  for (std::size_t shard = 0; shard < kShardCount; ++shard) {
    fs::create_directories(shard_folder(folder, shard));
    writers.emplace_back(shard_folder(folder, shard).string(), Xapian::DB_CREATE_OR_OPEN);
  }
  return std::make_shared<AccountIndex>(folder, std::move(writers), std::map<std::string, std::string>{});
}

std::uint64_t committed_documents(const fs::path& folder) {
  std::uint64_t documents = 0;
  for (std::size_t shard = 0; shard < kShardCount; ++shard)
    documents += Xapian::Database(shard_folder(folder, shard).string()).get_doccount();
  return documents;
}

// A batch large enough to move the shards' postings into their tables (a
// flush) is still only applied: readers see it after the commit, and closing
// the index before drops it, as for a small batch.
TEST(IndexWrites, AFlushedBatchWaitsForTheCommitAsAnyOther) {
  struct Case {
    std::string name;
    std::size_t items;
    bool flushed;
  };
  const std::vector<Case> cases = {
      {"a small batch", 3, false},
      {"a batch that flushes every shard", kFlushAfter * kShardCount, true},
  };
  for (const Case& c : cases) {
    for (const bool released : {false, true}) {
      SCOPED_TRACE(c.name + (released ? ", released" : ", committed"));
      IndexFixture f;
      const fs::path folder = f.folder.path / "index";
      auto index = index_without_commit_thread(folder);
      ASSERT_TRUE(apply_index_changes(*index, {task("old", "committed before")}, {}).ok());
      ASSERT_TRUE(commit_index(*index).ok());

      std::vector<SearchItem> batch;
      for (std::size_t i = 0; i < c.items; ++i) batch.push_back(note(std::to_string(i), "later note", "applied"));
      ASSERT_TRUE(apply_index_changes(*index, batch, {}).ok());
      {
        std::lock_guard writer(index->writer_mutex);
        std::size_t unflushed = 0;
        for (const IndexShard& shard : index->shards) unflushed += shard.unflushed;
        EXPECT_EQ(unflushed == 0, c.flushed) << unflushed;
      }
      EXPECT_EQ(committed_documents(folder), 1u);
      EXPECT_EQ(total_for(*index, "later"), 0u);

      if (released) {
        index.reset();  // cancels the shards' transactions
        EXPECT_EQ(committed_documents(folder), 1u);
      } else {
        ASSERT_TRUE(commit_index(*index).ok());
        EXPECT_EQ(committed_documents(folder), c.items + 1);
        EXPECT_EQ(total_for(*index, "later"), c.items);
      }
    }
  }
}

// Every upsert leaves one document for its key, whether the key's earlier
// document came in the same batch, before a reopen, or without the values
// from which the open learns the keys it holds.
TEST(IndexWrites, AnUpsertReplacesTheDocumentOfItsKey) {
  struct Case {
    std::string name;
    SearchItem first;
    bool reopen;  // between the batch with the first version and the one with the second
    bool one_batch;
    bool parallel;
  };
  SearchItem plain = task("target", "alphaword");
  SearchItem no_fingerprint = plain;
  no_fingerprint.fingerprint = "";
  SearchItem no_key = plain;
  no_key.key = "";
  const std::vector<Case> cases = {
      {"twice in one batch written in parallel", plain, false, true, true},
      {"twice in one small batch", plain, false, true, false},
      {"again in a later batch", plain, false, false, true},
      {"again after a reopen", plain, true, false, true},
      {"again after a reopen, without a fingerprint", no_fingerprint, true, false, true},
      {"again after a reopen, without a key", no_key, true, false, true},
      {"again after a reopen, in a small batch", no_fingerprint, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IndexFixture f;
    auto index = f.open("alice");
    SearchItem second = c.first;
    second.title = "betaword";
    second.fingerprint = c.first.fingerprint.empty() ? "" : "fp:second";
    // Others enough for a batch written in parallel, or none.
    const auto others = [&](const std::string& prefix) {
      std::vector<SearchItem> items;
      for (std::size_t i = 0; c.parallel && i < kParallelFrom; ++i)
        items.push_back(note(prefix + std::to_string(i), "other"));
      return items;
    };
    std::vector<SearchItem> batch = others("a");
    batch.insert(batch.begin(), c.first);
    if (c.one_batch) {
      batch.push_back(second);
    } else {
      ASSERT_TRUE(apply_index_changes(*index, batch, {}).ok());
      ASSERT_TRUE(wait_committed(*index));
      if (c.reopen) {
        index.reset();
        f.registry = f.make_registry();  // releases the index and its writer locks
        index = f.open("alice");
        ASSERT_TRUE(index);
      }
      batch = others("b");
      batch.push_back(second);
    }
    ASSERT_TRUE(apply_index_changes(*index, batch, {}).ok());
    ASSERT_TRUE(wait_committed(*index));
    EXPECT_EQ(total_for(*index, "alphaword"), 0u);
    EXPECT_EQ(total_for(*index, "betaword"), 1u);
    const std::size_t others_count = c.parallel ? (c.one_batch ? 1 : 2) * kParallelFrom : 0;
    EXPECT_EQ(index_figures(*index).documents, others_count + 1);
  }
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
