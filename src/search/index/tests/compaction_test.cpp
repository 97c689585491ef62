#include "zarp/search_index/compaction.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "index_fixture.h"
#include "zarp/search_index/index_commands.h"
#include "zarp/search_index/index_writes.h"
#include "zarp/search_index/keyword_query.h"
#include "zarp/testing/threads.h"

namespace zarp::search_index {
namespace {

namespace fs = std::filesystem;
using testing::IndexFixture;
using testing::task;
using testing::wait_committed;

std::vector<SearchItem> items(int first, int count) {
  std::vector<SearchItem> out;
  for (int i = first; i < first + count; ++i)
    out.push_back(task(std::to_string(i), "weekly review " + std::to_string(i % 7),
                       "会议纪要 budget notes for item " + std::to_string(i), i % 3 == 0 ? "done" : "open"));
  return out;
}

// Keys, scores and total of a page: what a compaction must not change.
std::string answer(AccountIndex& index, const std::string& text) {
  auto page = run_keyword_query(index, SearchQuery{.query = text, .include_completed = true, .limit = 50});
  EXPECT_TRUE(page.ok()) << page.error();
  return page.ok() ? keyword_page_json(*page).dump() : std::string();
}

std::uintmax_t folder_bytes(const fs::path& folder) {
  std::uintmax_t total = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) total += entry.file_size();
  return total;
}

// Committed in many small rounds, then compacted: every answer is the same
// (order and scores too), the files are smaller, nothing is left beside the
// folder, and the index takes changes as before.
TEST(IndexCompaction, KeepsEveryAnswerAndShrinksTheFiles) {
  IndexFixture f;
  auto index = f.open();
  for (int round = 0; round < 6; ++round) {
    ASSERT_TRUE(apply_index_changes(*index, items(round * 100, 100), {"task:" + std::to_string(round)}).ok());
    ASSERT_TRUE(wait_committed(*index));
  }
  const std::vector<std::string> queries = {"review", "会议", "budget notes", "item 42", "", "纪要 revi"};
  std::vector<std::string> before;
  for (const std::string& q : queries) before.push_back(answer(*index, q));
  const std::uintmax_t bytes_before = folder_bytes(index->folder);

  ASSERT_TRUE(compact_index(*index).ok());
  EXPECT_EQ(index->compactions.load(), 1u);
  for (size_t i = 0; i < queries.size(); ++i) EXPECT_EQ(answer(*index, queries[i]), before[i]) << queries[i];
  EXPECT_LT(folder_bytes(index->folder), bytes_before);
  EXPECT_FALSE(fs::exists(compacting_folder(index->folder)));
  EXPECT_FALSE(fs::exists(replaced_folder(index->folder)));
  EXPECT_EQ(index_figures(*index).documents, 595u);

  ASSERT_TRUE(apply_index_changes(*index, {task("new", "after the compaction")}, {"task:10"}).ok());
  ASSERT_TRUE(wait_committed(*index));
  EXPECT_EQ(run_keyword_query(*index, SearchQuery{.query = "compaction"})->total, 1u);
  EXPECT_EQ(index_figures(*index).documents, 595u);
  // A reopened index reads the compacted files, known fingerprints included.
  f.registry = f.make_registry();
  index.reset();
  auto reopened = f.open();
  EXPECT_EQ(index_figures(*reopened).documents, 595u);
  EXPECT_EQ(index_figures(*reopened).known, 595u);
}

// The commit thread compacts by itself once the index has gone quiet after
// enough changes; while changes keep coming, it only commits.
TEST(IndexCompaction, TheCommitThreadCompactsOnceTheIndexIsQuiet) {
  IndexFixture f;
  auto index = f.open();
  {
    std::lock_guard writer(index->writer_mutex);
    index->compact_after = 150;
  }
  ASSERT_TRUE(apply_index_changes(*index, items(0, 100), {}).ok());
  ASSERT_TRUE(wait_committed(*index));
  std::this_thread::sleep_for(kCompactionQuiet + std::chrono::milliseconds(500));
  EXPECT_EQ(index->compactions.load(), 0u);  // below the threshold

  ASSERT_TRUE(apply_index_changes(*index, items(100, 100), {}).ok());
  ASSERT_TRUE(wait_committed(*index));
  ASSERT_TRUE(test_support::eventually([&] { return index->compactions.load() == 1; }, std::chrono::seconds(15)));
  EXPECT_EQ(run_keyword_query(*index, SearchQuery{.query = "review", .include_completed = true})->total, 200u);
  // The count starts again: one more small change does not compact again.
  ASSERT_TRUE(apply_index_changes(*index, items(200, 1), {}).ok());
  ASSERT_TRUE(wait_committed(*index));
  std::this_thread::sleep_for(kCompactionQuiet + std::chrono::milliseconds(500));
  EXPECT_EQ(index->compactions.load(), 1u);
}

// Queries that open the folder while a compaction puts its copy in place
// wait for it instead of finding the folder missing (which reads as damage).
TEST(IndexCompaction, QueriesKeepAnsweringWhileTheIndexIsCompacted) {
  IndexFixture f;
  auto index = f.open();
  ASSERT_TRUE(apply_index_changes(*index, items(0, 200), {}).ok());
  ASSERT_TRUE(wait_committed(*index));
  std::atomic<bool> stop{false};
  std::atomic<int> answered{0};
  std::vector<std::string> failures;
  std::thread queries([&] {
    while (!stop.load()) {
      index->reader.reload();  // the next query opens the folder afresh
      auto page = run_keyword_query(*index, SearchQuery{.query = "review", .include_completed = true});
      if (!page.ok()) failures.push_back(page.error());
      else if (page->total != 200u) failures.push_back("total " + std::to_string(page->total));
      else ++answered;
    }
  });
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(apply_index_changes(*index, {task("extra", "extra " + std::to_string(i))}, {}).ok());
    ASSERT_TRUE(commit_index(*index).ok());
    ASSERT_TRUE(compact_index(*index).ok());
  }
  stop = true;
  queries.join();
  EXPECT_EQ(index->compactions.load(), 20u);
  EXPECT_TRUE(failures.empty()) << failures.front();
  EXPECT_GT(answered.load(), 0);
}

// A compaction cut short by the end of the process: the next open finds the
// index (put back when only the replaced folder was left) and tidies up.
TEST(IndexCompaction, AnInterruptedCompactionIsTidiedAtTheNextOpen) {
  for (const bool folder_moved : {false, true}) {
    SCOPED_TRACE(folder_moved ? "between the two renames" : "while writing the copy");
    IndexFixture f;
    {
      auto index = f.open("alice");
      ASSERT_TRUE(apply_index_changes(*index, items(0, 5), {}).ok());
      ASSERT_TRUE(wait_committed(*index));
    }
    const fs::path folder = f.owner_folder("alice");
    f.registry = f.make_registry();  // releases the index and its writer lock
    fs::create_directories(compacting_folder(folder));
    if (folder_moved) fs::rename(folder, replaced_folder(folder));

    auto status = index_status(*f.registry, "alice");
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_EQ(status->dump(), R"({"version":1,"documents":5,"known":5,"pending":false})");
    EXPECT_FALSE(fs::exists(compacting_folder(folder)));
    EXPECT_FALSE(fs::exists(replaced_folder(folder)));
  }
}

}  // namespace
}  // namespace zarp::search_index
