// An index whose files are damaged after it opened (by the disk, by another
// program) is built again empty at the first query, reconcile, update, status
// or commit that meets the damage, as an open does with an index it cannot
// read: the call is answered, the rebuild reported once, and the front end's
// next reconcile fills the index again.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "index_fixture.h"
#include "zarp/search_index/errors.h"
#include "zarp/search_index/index_commands.h"
#include "zarp/search_index/index_writes.h"
#include "zarp/testing/threads.h"

namespace zarp::search_index {
namespace {

namespace fs = std::filesystem;
using testing::IndexFixture;
using testing::task;
using testing::wait_committed;

// Writes `bytes` copies of 0xA5 over the file from `offset` on (the file keeps its size).
void overwrite(const fs::path& path, std::uintmax_t offset, std::uintmax_t bytes) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  ASSERT_TRUE(file) << path;
  file.seekp(static_cast<std::streamoff>(offset));
  const std::string garbage(static_cast<size_t>(bytes), '\xA5');
  file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
}

// Overwrites the whole of one table's file in every shard.
void overwrite_table(const fs::path& folder, const std::string& table) {
  for (std::size_t shard = 0; shard < kShardCount; ++shard) {
    const fs::path file = shard_folder(folder, shard) / table;
    overwrite(file, 0, fs::file_size(file));
  }
}

std::vector<SearchItem> workspace() {
  std::vector<SearchItem> items;
  for (int i = 0; i < 40; ++i) {
    // Words of their own, so that every shard's tables span more than the
    // one block a writer keeps in memory: damage is then read from disk.
    std::string own_words;
    for (int j = 0; j < 40; ++j) own_words += " w" + std::to_string(i * 100 + j);
    items.push_back(
        task(std::to_string(i), "weekly planning meeting " + std::to_string(i),
             "agenda: budget review, hiring plan and the quarterly roadmap for team " + std::to_string(i) + own_words));
  }
  return items;
}

std::map<std::string, std::string> fingerprints_of(const std::vector<SearchItem>& items) {
  std::map<std::string, std::string> fingerprints;
  for (const SearchItem& item : items) fingerprints[item.key] = item.fingerprint;
  return fingerprints;
}

SearchQuery query(std::string text) {
  SearchQuery q;
  q.query = std::move(text);
  return q;
}

TEST(DamagedIndex, IsBuiltAgainWhereTheDamageIsMetAndFilledByTheNextReconcile) {
  struct Case {
    std::string name;
    std::function<void(const fs::path& folder)> damage;
    // The call that meets the damage; it answers as an empty index would.
    std::function<void(IndexFixture& f)> meet;
  };
  const auto items = workspace();
  const Case cases[] = {
      {"stored documents overwritten, a query",
       [](const fs::path& folder) { overwrite_table(folder, "docdata.glass"); },
       [](IndexFixture& f) {
         // Searchers opened after the damage (as after the next commit) read it.
         find_open_index(*f.registry, "alice")->reader.reload();
         auto page = index_query(*f.registry, "alice", query("planning meeting"));
         ASSERT_TRUE(page.ok()) << page.error();
         EXPECT_EQ((*page)["total"], 0);
       }},
      {"term lists overwritten, a reconcile", [](const fs::path& folder) { overwrite_table(folder, "termlist.glass"); },
       [&items](IndexFixture& f) {
         // Five items deleted meanwhile: their documents are removed, which reads their term lists.
         std::map<std::string, std::string> left = fingerprints_of(items);
         for (int i = 0; i < 5; ++i) left.erase(items[static_cast<size_t>(i)].key);
         auto wanted = index_reconcile(*f.registry, "alice", left);
         ASSERT_TRUE(wanted.ok()) << wanted.error();
         EXPECT_EQ(wanted->size(), left.size());  // the new index asks for everything
       }},
      {"postings overwritten, an update", [](const fs::path& folder) { overwrite_table(folder, "postlist.glass"); },
       [&items](IndexFixture& f) {
         // Refused once, with the damage: the front end starts over with a reconcile.
         auto refused = index_update(*f.registry, "alice", {items[3]}, {});
         ASSERT_FALSE(refused.ok());
         EXPECT_TRUE(refused.error().starts_with("SEARCH_INDEX: ")) << refused.error();
         auto status = index_status(*f.registry, "alice");
         ASSERT_TRUE(status.ok()) << status.error();
         EXPECT_EQ(status->dump(), R"({"version":1,"documents":0,"known":0,"pending":false})");
       }},
      {"one shard's postings overwritten, a query",
       [&items](const fs::path& folder) {
         // The others are sound: the damage of one part is the whole index's.
         const fs::path file = shard_folder(folder, shard_of(items[0].key)) / "postlist.glass";
         overwrite(file, 0, fs::file_size(file));
       },
       [](IndexFixture& f) {
         find_open_index(*f.registry, "alice")->reader.reload();
         auto page = index_query(*f.registry, "alice", query("planning meeting"));
         ASSERT_TRUE(page.ok()) << page.error();
         EXPECT_EQ((*page)["total"], 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IndexFixture f;
    ASSERT_TRUE(index_reconcile(*f.registry, "alice", fingerprints_of(items)).ok());
    ASSERT_TRUE(index_update(*f.registry, "alice", items, {}).ok());
    const std::shared_ptr<AccountIndex> damaged = f.open("alice");
    ASSERT_TRUE(wait_committed(*damaged));
    ASSERT_EQ(index_query(*f.registry, "alice", query("planning meeting")).value()["total"], 40);

    c.damage(f.owner_folder("alice"));
    c.meet(f);
    const std::shared_ptr<AccountIndex> rebuilt = find_open_index(*f.registry, "alice");
    EXPECT_NE(rebuilt, damaged);
    ASSERT_EQ(f.reported().size(), 1u);
    EXPECT_TRUE(f.reported()[0].starts_with("search index " + owner_folder_name("alice") +
                                            ": damaged, built again empty: SEARCH_INDEX: "))
        << f.reported()[0];

    // The front end fills the new index again, and it answers as before.
    auto wanted = index_reconcile(*f.registry, "alice", fingerprints_of(items));
    ASSERT_TRUE(wanted.ok()) << wanted.error();
    EXPECT_EQ(wanted->size(), items.size());
    ASSERT_TRUE(index_update(*f.registry, "alice", items, {}).ok());
    ASSERT_TRUE(wait_committed(*rebuilt));
    auto page = index_query(*f.registry, "alice", query("planning meeting"));
    ASSERT_TRUE(page.ok()) << page.error();
    EXPECT_EQ((*page)["total"], 40);
    EXPECT_EQ(f.reported().size(), 1u);  // once
  }
}

TEST(DamagedIndex, ACommitThatMeetsDamageRebuildsAndTheNextUpdateSaysSo) {
  IndexFixture f;
  const auto items = workspace();
  ASSERT_TRUE(index_reconcile(*f.registry, "alice", fingerprints_of(items)).ok());
  ASSERT_TRUE(index_update(*f.registry, "alice", items, {}).ok());
  const std::shared_ptr<AccountIndex> damaged = f.open("alice");
  ASSERT_TRUE(wait_committed(*damaged));

  // Applying only queues; the commit thread, a second later, meets the damage done meanwhile.
  ASSERT_TRUE(apply_index_changes(*damaged, {task("new", "fresh item")}, {}).ok());
  const fs::path folder = f.owner_folder("alice");
  overwrite_table(folder, "postlist.glass");
  ASSERT_TRUE(test_support::eventually([&] { return find_open_index(*f.registry, "alice") != damaged; }));
  EXPECT_EQ(f.reported().size(), 1u);

  // The front end believes the index holds its items: its next update is
  // refused once, with the damage, so that it starts over with a reconcile.
  auto refused = index_update(*f.registry, "alice", {task("later", "an edit")}, {});
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(refused.error().starts_with("SEARCH_INDEX: ")) << refused.error();
  auto wanted = index_reconcile(*f.registry, "alice", fingerprints_of(items));
  ASSERT_TRUE(wanted.ok()) << wanted.error();
  EXPECT_EQ(wanted->size(), items.size());
  ASSERT_TRUE(index_update(*f.registry, "alice", items, {}).ok());
  ASSERT_TRUE(index_update(*f.registry, "alice", {task("later", "an edit")}, {}).ok());
  ASSERT_TRUE(wait_committed(*find_open_index(*f.registry, "alice")));
  EXPECT_EQ(index_status(*f.registry, "alice").value()["documents"], 41);
  EXPECT_EQ(f.reported().size(), 1u);
}

TEST(DamagedIndex, FailuresOfTheMachineAreNotDamage) {
  // A full disk or an I/O error carries the system's error: the index is kept
  // and the work retried; only what the engine reads wrongly is damage.
  const std::function<void()> throwers[] = {
      [] { throw Xapian::DatabaseError("Error writing block 3", 28); },
      [] { throw Xapian::DatabaseLockError("held by another writer"); },
      [] { throw Xapian::DatabaseModifiedError("revision overwritten"); },
      [] { throw Xapian::DatabaseClosedError("closed"); },
      [] { throw Xapian::InvalidArgumentError("term too long"); },
  };
  const std::function<void()> damage[] = {
      [] { throw Xapian::DatabaseError("EOF reading block 3"); },
      [] { throw Xapian::DatabaseCorruptError("Db block overwritten"); },
      [] { throw Xapian::DatabaseOpeningError("Couldn't detect type of database"); },
  };
  auto kind_of = [](const std::function<void()>& thrower) {
    try {
      thrower();
    } catch (const Xapian::Error& e) {
      return engine_failure(e).kind;
    }
    return FailureKind{};
  };
  for (const auto& thrower : throwers) EXPECT_FALSE(kind_of(thrower).typed());
  for (const auto& thrower : damage) EXPECT_EQ(kind_of(thrower), kinds::kDamaged);
}

}  // namespace
}  // namespace zarp::search_index
