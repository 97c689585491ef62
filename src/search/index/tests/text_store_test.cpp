// The shards' text stores: the literal check answers from them exactly as
// from the tables, reads the tables for whatever they do not hold, and takes
// nothing from a store that is damaged, foreign, or older than a compaction.
#include "text_store.h"

#include <gtest/gtest.h>

#include <fstream>

#include "index_fixture.h"
#include "zarp/search_index/compaction.h"
#include "zarp/search_index/index_writes.h"
#include "zarp/search_index/keyword_query.h"
#include "zarp/search_index/text_stores.h"

namespace zarp::search_index {
namespace {

namespace fs = std::filesystem;
using detail::kTextStoreFile;
using detail::TextStore;
using testing::full_answer;
using testing::IndexFixture;
using testing::note;
using testing::task;
using testing::wait_committed;

std::vector<SearchItem> items() {
  std::vector<SearchItem> out;
  for (int i = 0; i < 120; ++i) {
    const std::string id = std::to_string(i);
    if (i % 3 == 0) out.push_back(note(id, "Planning notes " + id, "会议记录 and the ROADMAP for " + id));
    else out.push_back(task(id, "Review the budget " + id, i % 2 ? "项目计划 planning" : "groceries: bread"));
  }
  return out;
}

const std::vector<SearchQuery>& queries() {
  static const std::vector<SearchQuery> table = {
      {.query = "planning", .limit = 50}, {.query = "roadmap", .offset = 10}, {.query = "budget review"},
      {.query = "会议记录", .limit = 50}, {.query = "项目 planning"},         {.query = "bread groceries"},
      {.query = "nothing like this"},
  };
  return table;
}

std::vector<std::string> answers(AccountIndex& index) {
  std::vector<std::string> out;
  for (const SearchQuery& q : queries()) out.push_back(full_answer(index, q));
  return out;
}

fs::path store_of(const AccountIndex& index, std::size_t shard) {
  return shard_folder(index.folder, shard) / std::string(kTextStoreFile);
}

std::shared_ptr<const TextStore> open_store(const AccountIndex& index, std::size_t shard) {
  const fs::path folder = shard_folder(index.folder, shard);
  return TextStore::open(folder, Xapian::Database(folder.string()));
}

TEST(TextStores, AnswerAsTheTablesDoAndLeaveTheRestToThem) {
  IndexFixture f;
  auto index = f.open();
  ASSERT_TRUE(apply_index_changes(*index, items(), {}).ok());
  ASSERT_TRUE(apply_index_changes(*index, {note("3", "planning again", "moved")}, {"task:4", "task:5"}).ok());
  ASSERT_TRUE(wait_committed(*index));
  const std::vector<std::string> before = answers(*index);

  ASSERT_TRUE(refresh_text_stores(*index).ok());
  for (std::size_t shard = 0; shard < kShardCount; ++shard) {
    ASSERT_TRUE(open_store(*index, shard)) << shard;
    EXPECT_EQ(fs::status(store_of(*index, shard)).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
  }
  EXPECT_FALSE(text_stores_due(*index));

  // Opened again, every text comes from the stores: none is read from the
  // tables into the cache. A write cut off before its rename is tidied.
  const fs::path cut_off =
      shard_folder(index->folder, 1) / ("." + std::string(kTextStoreFile) + ".tmp-0011223344556677");
  std::ofstream(cut_off) << "half a store";
  index.reset();
  f.registry = f.make_registry();
  index = f.open();
  EXPECT_FALSE(fs::exists(cut_off));
  EXPECT_EQ(answers(*index), before);
  EXPECT_EQ(index->lowered_texts.bytes(), 0u);

  // Items added since are not in the stores: read from the tables.
  ASSERT_TRUE(apply_index_changes(*index, {task("new", "planning after the store", "")}, {}).ok());
  ASSERT_TRUE(wait_committed(*index));
  auto page = run_keyword_query(*index, SearchQuery{.query = "after the store"});
  ASSERT_TRUE(page.ok());
  ASSERT_EQ(page->total, 1u);
  EXPECT_EQ(page->results[0].key, "task:new");
  EXPECT_GT(index->lowered_texts.bytes(), 0u);
}

TEST(TextStores, ADamagedOrForeignStoreAnswersNothing) {
  IndexFixture f;
  auto index = f.open();
  auto other = f.open("owner-2");
  for (AccountIndex* i : {index.get(), other.get()}) {
    ASSERT_TRUE(apply_index_changes(*i, items(), {}).ok());
    ASSERT_TRUE(wait_committed(*i));
    ASSERT_TRUE(refresh_text_stores(*i).ok());
  }
  const std::vector<std::string> before = answers(*index);
  const fs::path store = store_of(*index, 0);
  std::string good;
  {
    std::ifstream in(store, std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GT(good.size(), 40u);
  std::string foreign;
  {
    std::ifstream in(store_of(*other, 0), std::ios::binary);
    foreign.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::size_t uuid_bytes = static_cast<unsigned char>(good[24]);
  const std::size_t first_slot = 28 + uuid_bytes;

  struct Damage {
    const char* what;
    std::string bytes;
    bool opens;  // the file opens, but the damaged slot answers nothing
  };
  std::string bad_magic = good;
  bad_magic[0] = 'X';
  std::string slot_outside = good;
  for (std::size_t i = 0; i < 8; ++i) slot_outside[first_slot + i] = '\xff';
  const std::vector<Damage> damages = {
      {"cut short", good.substr(0, good.size() - 1), false},
      {"grown", good + "x", false},
      {"header only", good.substr(0, 20), false},
      {"another magic", bad_magic, false},
      {"another database's", foreign, false},
      {"a slot outside the texts", slot_outside, true},
      {"empty", "", false},
  };
  // Checked on a copy beside the index (the commit thread may write the
  // index's own store again meanwhile), then put in the store's place.
  const fs::path beside = f.folder.path / "damaged";
  fs::create_directories(beside);
  const Xapian::Database shard(shard_folder(index->folder, 0).string());
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    for (const fs::path& path : {beside / std::string(kTextStoreFile), store}) {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << damage.bytes;
    }
    std::shared_ptr<const TextStore> opened = TextStore::open(beside, shard);
    EXPECT_EQ(static_cast<bool>(opened), damage.opens);
    if (opened) {
      EXPECT_EQ(opened->text(*shard.postlist_begin("")), std::nullopt);
    }
    index->lowered_texts.clear();
    index->reader.reload();
    EXPECT_EQ(answers(*index), before);
  }
  // A missing store is written again once due.
  fs::remove(store);
  EXPECT_TRUE(text_stores_due(*index));
  ASSERT_TRUE(refresh_text_stores(*index).ok());
  EXPECT_TRUE(open_store(*index, 0));
}

// A compaction puts shards without stores in place (the commit thread writes
// them again from the compacted shards): until then, and after, documents
// removed before it and added after it are answered as the tables say.
TEST(TextStores, ACompactionLeavesNoOlderStoreBehind) {
  IndexFixture f;
  auto index = f.open();
  std::vector<std::string> ids;
  for (std::size_t i = 0; ids.size() < 4; ++i)
    if (shard_of("task:" + std::to_string(i)) == 0) ids.push_back(std::to_string(i));
  ASSERT_TRUE(
      apply_index_changes(*index, {task(ids[0], "first"), task(ids[1], "second"), task(ids[2], "alphabet soup")}, {})
          .ok());
  ASSERT_TRUE(wait_committed(*index));
  ASSERT_TRUE(refresh_text_stores(*index).ok());
  ASSERT_TRUE(open_store(*index, 0));

  ASSERT_TRUE(apply_index_changes(*index, {}, {"task:" + ids[2]}).ok());
  ASSERT_TRUE(wait_committed(*index));
  ASSERT_TRUE(compact_index(*index).ok());
  EXPECT_FALSE(open_store(*index, 0));
  index.reset();
  f.registry = f.make_registry();
  index = f.open();
  ASSERT_TRUE(apply_index_changes(*index, {task(ids[3], "zebra crossing")}, {}).ok());
  ASSERT_TRUE(wait_committed(*index));

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "before the stores are written again" : "with the stores written again");
    auto crossing = run_keyword_query(*index, SearchQuery{.query = "crossing"});
    ASSERT_TRUE(crossing.ok());
    ASSERT_EQ(crossing->total, 1u);
    EXPECT_EQ(crossing->results[0].key, "task:" + ids[3]);
    EXPECT_EQ(run_keyword_query(*index, SearchQuery{.query = "alphabet"})->total, 0u);
    EXPECT_EQ(run_keyword_query(*index, SearchQuery{.query = "second"})->total, 1u);
    ASSERT_TRUE(refresh_text_stores(*index).ok());
    index->lowered_texts.clear();
  }
  EXPECT_TRUE(open_store(*index, 0));
}

}  // namespace
}  // namespace zarp::search_index
