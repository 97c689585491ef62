// An owner's index split over shards answers as one database holding the
// same documents would, keeps each key in one shard, and recovers a shard
// whose commit failed while the others committed.
#include "zarp/search_index/shards.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "file_size_limit.h"
#include "index_fixture.h"
#include "zarp/search_index/errors.h"
#include "zarp/search_index/index_writes.h"
#include "zarp/search_index/keyword_query.h"

namespace zarp::search_index {
namespace {

namespace fs = std::filesystem;
using testing::FileSizeLimit;
using testing::full_answer;
using testing::IndexFixture;
using testing::largest_file;
using testing::note;
using testing::task;
using testing::wait_committed;

// The same code over one database: a single shard, committed by hand.
std::shared_ptr<AccountIndex> one_database_index(const fs::path& folder) {
  fs::create_directories(shard_folder(folder, 0));
  std::ofstream(folder / kShardStubFile) << "glass 0\n";
  std::vector<Xapian::WritableDatabase> writers;
  writers.emplace_back(shard_folder(folder, 0).string(), Xapian::DB_CREATE_OR_OPEN);
  return std::make_shared<AccountIndex>(folder, std::move(writers), std::map<std::string, std::string>{});
}

// Enough items for a batch written in parallel and for pages past the depth
// that queries of every shard at once serve, with many equal scores.
std::vector<SearchItem> shard_workspace() {
  const std::vector<std::pair<std::string, std::string>> texts = {
      {"weekly planning meeting", "agenda: budget review and hiring plan"},
      {"budget review", "numbers for the quarterly roadmap"},
      {"项目会议", "讨论项目进度和会议记录"},
      {"Mixed 项目 planning", "roadmap 会议 notes"},
      {"ab", "short words: ab cd"},
      {"Groceries", "milk, bread, planning nothing"},
  };
  std::vector<SearchItem> items;
  for (std::size_t i = 0; i < 1'200; ++i) {
    const auto& [title, body] = texts[i % texts.size()];
    const std::string id = std::to_string(i);
    if (i % 3 == 0) items.push_back(note(id, title + " " + id, body));
    else
      items.push_back(task(id, title, body + " " + id, i % 4 == 0 ? std::optional<std::string>("done") : std::nullopt,
                           i % 5 == 0 ? std::optional<std::string>("p7") : std::nullopt));
  }
  return items;
}

TEST(ShardedIndex, AnswersAsOneDatabaseWould) {
  IndexFixture f;
  auto sharded = f.open("alice");
  auto single = one_database_index(f.folder.path / "single");
  const auto items = shard_workspace();
  std::vector<SearchItem> edits = {task("3", "planning edited", "moved to the end"), note("9", "budget again")};
  const std::vector<std::string> removals = {"task:1", "note:12", "task:absent"};
  for (AccountIndex* index : {sharded.get(), single.get()}) {
    ASSERT_TRUE(apply_index_changes(*index, items, {}).ok());
    ASSERT_TRUE(apply_index_changes(*index, edits, removals).ok());
  }
  ASSERT_TRUE(wait_committed(*sharded));
  ASSERT_TRUE(commit_index(*single).ok());

  const std::vector<SearchQuery> queries = {
      {.query = "planning"},
      {.query = "planning", .offset = 20, .limit = 7},
      {.query = "budget review"},
      {.query = "项目"},
      {.query = "会议记录"},
      {.query = "项目 planning"},
      {.query = "ab"},
      {.query = "roadmap", .kinds = {"note"}},
      {.query = "plan", .project_id = "p7", .include_completed = false},
      {.query = "", .offset = 100, .limit = 50},
      // Deep pages walk the joined index once.
      {.query = "planning", .offset = 980, .limit = 50},
      {.query = "", .offset = 1'150, .limit = 50},
      {.query = "nothing matches this"},
  };
  for (const SearchQuery& q : queries) {
    SCOPED_TRACE(q.query + " from " + std::to_string(q.offset));
    auto expected = run_keyword_query(*single, q);
    auto actual = run_keyword_query(*sharded, q);
    ASSERT_TRUE(expected.ok() && actual.ok());
    EXPECT_EQ(actual->total, expected->total);
    EXPECT_EQ(actual->next_offset, expected->next_offset);
    ASSERT_EQ(actual->results.size(), expected->results.size());
    for (std::size_t i = 0; i < actual->results.size(); ++i) {
      EXPECT_EQ(actual->results[i].key, expected->results[i].key) << i;
      EXPECT_NEAR(actual->results[i].score.value_or(-1), expected->results[i].score.value_or(-1), 1e-9) << i;
      EXPECT_EQ(actual->results[i].excerpt, expected->results[i].excerpt) << i;
    }
  }
}

// Queries that ask every shard at once, from several callers at the same
// time while commits land one after another: each answers what it answered
// alone. Xapian's query objects count their references without atomics, so
// any query part the shards' threads shared (the match-all term of a query
// without grams) would corrupt the count and crash. Every commit makes the
// next queries open new searchers, and two commits between reading a
// shard's version file and its tables overwrite what the open was to read.
TEST(ShardedIndex, QueriesOfEveryShardRunSideBySide) {
  IndexFixture f;
  auto index = f.open("alice");
  ASSERT_TRUE(apply_index_changes(*index, shard_workspace(), {}).ok());
  ASSERT_TRUE(wait_committed(*index));
  // None of them matches the notes added below.
  const std::vector<SearchQuery> queries = {
      {.query = "", .kinds = {"task"}}, {.query = "ab"}, {.query = "planning"}, {.query = "项目"}};
  std::vector<std::uint64_t> alone;
  for (const SearchQuery& q : queries) alone.push_back(run_keyword_query(*index, q).value().total);

  // The first answer that differed, told as what it was.
  std::mutex differed_mutex;
  std::optional<std::string> differed;
  std::atomic<int> querying = 4;
  std::vector<std::thread> callers;
  for (int caller = 0; caller < 4; ++caller)
    callers.emplace_back([&] {
      for (int round = 0; round < 120; ++round)
        for (std::size_t i = 0; i < queries.size(); ++i) {
          auto page = run_keyword_query(*index, queries[i]);
          if (page.ok() && page->total == alone[i]) continue;
          std::lock_guard lock(differed_mutex);
          if (!differed)
            differed =
                "\"" + queries[i].query + "\" answered " +
                (page.ok() ? std::to_string(page->total) + " of " + std::to_string(alone[i]) : page.failure().text);
        }
      --querying;
    });
  // Commits of other items reload the reader meanwhile, for as long as the
  // callers query.
  for (int i = 0; querying > 0; ++i) {
    EXPECT_TRUE(apply_index_changes(*index, {note("other-" + std::to_string(i), "unrelated")}, {}).ok());
    EXPECT_TRUE(commit_index(*index).ok());
  }
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(differed, std::nullopt);
}

// Keys that the hash puts in `shard`.
std::vector<std::string> ids_in_shard(std::size_t shard, std::size_t count, const std::string& prefix) {
  std::vector<std::string> ids;
  for (std::size_t i = 0; ids.size() < count; ++i)
    if (shard_of(prefix + std::to_string(i)) == shard) ids.push_back(std::to_string(i));
  return ids;
}

// Two documents with the same id in their own shards, each holding the grams
// of the other's word but not the word: the literal check must read (and
// keep) each one's own text, on a first query and on one from the cache.
TEST(ShardedIndex, TheLiteralCheckReadsEachShardsOwnText) {
  IndexFixture f;
  auto index = f.open("alice");
  const std::string in_first = ids_in_shard(0, 1, "task:")[0];
  const std::string in_second = ids_in_shard(1, 1, "task:")[0];
  // Added first into empty shards: both take id 1 in their shard.
  const std::vector<SearchItem> items = {task(in_first, "planning", "order eringo"),
                                         task(in_second, "ordering", "plan anning")};
  ASSERT_TRUE(apply_index_changes(*index, items, {}).ok());
  ASSERT_TRUE(wait_committed(*index));

  const std::vector<std::pair<std::string, std::string>> cases = {
      {"planning", "task:" + in_first},
      {"ordering", "task:" + in_second},
  };
  for (int round = 0; round < 2; ++round) {
    for (const auto& [word, key] : cases) {
      SCOPED_TRACE(word + " in round " + std::to_string(round));
      auto page = run_keyword_query(*index, SearchQuery{.query = word});
      ASSERT_TRUE(page.ok());
      EXPECT_EQ(page->total, 1u);
      ASSERT_EQ(page->results.size(), 1u);
      EXPECT_EQ(page->results[0].key, key);
    }
  }
}

// A freshly opened index has read no text yet: its first queries read every
// candidate's text (from the shards' value streams, skipping the documents
// replaced or removed between them, or from the text stores once the commit
// thread has written them), its next ones from the cache. All answer what
// the index answered before it was closed.
TEST(ShardedIndex, AFreshlyOpenedIndexReadsTheSameTexts) {
  IndexFixture f;
  auto index = f.open("alice");
  const auto items = shard_workspace();
  ASSERT_TRUE(apply_index_changes(*index, items, {}).ok());
  ASSERT_TRUE(apply_index_changes(*index, {task("3", "planning edited", "moved to the end"), items[40], items[41]},
                                  {items[7].key, items[300].key})
                  .ok());
  ASSERT_TRUE(wait_committed(*index));
  const std::vector<SearchQuery> queries = {
      {.query = "planning", .limit = 50},
      {.query = "planning nothing"},
      {.query = "budget review", .offset = 30},
      {.query = "会议记录", .limit = 50},
      {.query = "项目 planning"},
      {.query = "mixed 项目"},
      {.query = "edited"},
      {.query = "bread", .kinds = {"note"}},
  };
  std::vector<std::string> before;
  for (const SearchQuery& q : queries) before.push_back(full_answer(*index, q));

  index.reset();
  f.registry = f.make_registry();  // releases the index and its writer locks
  index = f.open("alice");
  ASSERT_TRUE(index);
  for (int round = 0; round < 2; ++round)
    for (std::size_t i = 0; i < queries.size(); ++i)
      EXPECT_EQ(full_answer(*index, queries[i]), before[i]) << queries[i].query << " in round " << round;
}

std::uint64_t documents_in(const fs::path& folder) { return Xapian::Database(folder.string()).get_doccount(); }

TEST(ShardedIndex, EveryChangeOfAKeyLandsInItsShard) {
  IndexFixture f;
  auto index = f.open("alice");
  const auto items = shard_workspace();
  // A large batch (written in parallel), then small ones that upsert and
  // remove some of the same keys again.
  ASSERT_TRUE(apply_index_changes(*index, items, {}).ok());
  for (int round = 0; round < 3; ++round)
    ASSERT_TRUE(apply_index_changes(*index, {items[5], items[42], items[599]}, {items[7].key}).ok());
  ASSERT_TRUE(apply_index_changes(*index, items, {}).ok());
  ASSERT_TRUE(wait_committed(*index));

  std::vector<std::uint64_t> expected(kShardCount, 0);
  for (const SearchItem& item : items) ++expected[shard_of(item.key)];
  for (std::size_t shard = 0; shard < kShardCount; ++shard)
    EXPECT_EQ(documents_in(shard_folder(index->folder, shard)), expected[shard]) << shard;
  EXPECT_EQ(index_figures(*index).documents, items.size());

  // The shard a key hashes to is fixed: the same documents after a reopen.
  index.reset();
  f.registry = f.make_registry();  // releases the index and its writer locks
  index = f.open("alice");
  ASSERT_TRUE(index);
  ASSERT_TRUE(apply_index_changes(*index, {items[5]}, {items[42].key}).ok());
  ASSERT_TRUE(wait_committed(*index));
  EXPECT_EQ(index_figures(*index).documents, items.size() - 1);
  // Ids go on rising after the reopen: the upsert is last in document order.
  auto last = run_keyword_query(*index, SearchQuery{.query = "", .offset = items.size() - 2, .limit = 5});
  ASSERT_TRUE(last.ok());
  ASSERT_EQ(last->results.size(), 1u);
  EXPECT_EQ(last->results[0].key, items[5].key);
  std::lock_guard lock(index->known_mutex);
  EXPECT_EQ(index->known.size(), items.size() - 1);
}

TEST(ShardedIndex, ProgressIsHeardOnTheCallersThread) {
  IndexFixture f;
  auto index = f.open("alice");
  std::vector<SearchItem> items = shard_workspace();
  const std::vector<SearchItem> more = shard_workspace();
  for (const SearchItem& item : more) {
    items.push_back(item);
    items.back().key += "-copy";
  }
  std::vector<std::pair<std::size_t, std::size_t>> heard;
  bool elsewhere = false;
  const auto caller = std::this_thread::get_id();
  ASSERT_TRUE(apply_index_changes(*index, items, {}, [&](std::size_t queued, std::size_t total) {
                heard.emplace_back(queued, total);
                elsewhere = elsewhere || std::this_thread::get_id() != caller;
              }).ok());
  EXPECT_FALSE(elsewhere);
  EXPECT_EQ(heard, (std::vector<std::pair<std::size_t, std::size_t>>{
                       {500, 2400}, {1000, 2400}, {1500, 2400}, {2000, 2400}, {2400, 2400}}));
}

TEST(ShardedIndex, AShardWhoseCommitFailedReplaysItsChanges) {
  IndexFixture f;
  auto index = f.open("alice");
  constexpr std::size_t kFull = 2;
  // The shard that will fail holds the largest files; the others stay far below.
  std::vector<SearchItem> first;
  for (const std::string& id : ids_in_shard(kFull, 200, "note:"))
    first.push_back(note(id, "bulky", std::string(1500, 'y')));
  for (std::size_t shard = 0; shard < kShardCount; ++shard)
    if (shard != kFull) first.push_back(task(ids_in_shard(shard, 1, "task:")[0], "small first"));
  ASSERT_TRUE(apply_index_changes(*index, first, {}).ok());
  ASSERT_TRUE(wait_committed(*index));

  std::vector<SearchItem> later;
  for (const std::string& id : ids_in_shard(kFull, 300, "task:"))
    later.push_back(task(id, "later", std::string(2000, 'x')));
  std::vector<std::string> small_keys;
  for (std::size_t shard = 0; shard < kShardCount; ++shard)
    if (shard != kFull) {
      later.push_back(note("x" + ids_in_shard(shard, 1, "note:x")[0], "small later"));
      small_keys.push_back(later.back().key);
    }
  ASSERT_TRUE(apply_index_changes(*index, later, {}).ok());
  {
    FileSizeLimit full_disk(largest_file(shard_folder(index->folder, kFull)));
    Status commit = commit_index(*index);
    ASSERT_FALSE(commit.ok());
    EXPECT_FALSE(commit.is(kinds::kDamaged));
    EXPECT_TRUE(index_figures(*index).pending);
    // The other shards' commits stand; the full one holds what it held.
    EXPECT_EQ(documents_in(shard_folder(index->folder, kFull)), 200u);
    for (const std::string& key : small_keys)
      EXPECT_EQ(documents_in(shard_folder(index->folder, shard_of(key))), 2u) << key;
  }
  // The retry of the commit thread commits what the failed shard dropped.
  ASSERT_TRUE(wait_committed(*index));
  EXPECT_EQ(documents_in(shard_folder(index->folder, kFull)), 500u);
  auto page = run_keyword_query(*index, SearchQuery{.query = "later"});
  ASSERT_TRUE(page.ok());
  EXPECT_EQ(page->total, 300u + small_keys.size());
}

}  // namespace
}  // namespace zarp::search_index
