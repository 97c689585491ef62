/*
 * Exercises the vector store from its pure helpers up to the file on disk. The fixture tests write
 * through a small helper that runs the lock, connection, write and remember steps in order, then
 * compare two views: the rows seen by a separate SQLite connection and the maps held in memory.
 * Vectors are given by hand, so no model is needed.
 */
#include "zarp/semantic_search/vector_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "semantic_fixture.h"
#include "zarp/semantic_search/errors.h"

namespace zarp::semantic_search {
namespace {

namespace fs = std::filesystem;
namespace sql = db::sqlite;
using testing::RuntimeFixture;

std::vector<std::int8_t> bytes(std::initializer_list<int> values) {
  std::vector<std::int8_t> out;
  for (int v : values) out.push_back(static_cast<std::int8_t>(v));
  return out;
}

// Reads the file through its own connection, so the result shows what was committed and not what
// the store holds in memory. Each row becomes key, position and hash, all as text.
std::vector<std::vector<std::string>> chunk_rows(const fs::path& file, const std::string& space) {
  auto connection = sql::Connection::open(file).value();
  std::vector<std::vector<std::string>> rows;
  auto read =
      connection.query_all("SELECT key, idx, hash FROM chunks WHERE space = ?1 ORDER BY key, idx", {sql::Value(space)});
  EXPECT_TRUE(read.ok());
  if (!read.ok()) return rows;
  for (const sql::Row& row : *read)
    rows.push_back({std::get<std::string>(row.columns[0]), std::to_string(std::get<std::int64_t>(row.columns[1])),
                    std::get<std::string>(row.columns[2])});
  return rows;
}

// Counts the rows of every space. A failed query gives -1, which no real count can equal.
std::int64_t vector_rows(const fs::path& file) {
  auto connection = sql::Connection::open(file).value();
  auto read = connection.query_all("SELECT count(*) FROM vectors");
  EXPECT_TRUE(read.ok());
  return read.ok() ? std::get<std::int64_t>((*read)[0].columns[0]) : -1;
}

TEST(VectorStore, SpaceAndPlace) {
  EXPECT_EQ(vector_space_id(), "local:jina-v2-base-zh@7cb68f8:768:chunk-v1");
  // The blank in "jina v2" and the slash in "r/1" are outside the characters a part may hold.
  EXPECT_EQ(make_vector_space("local", "jina v2", "7cb68f8", 768, "chunk-v1").error(), errors::kInvalidSpace);
  EXPECT_EQ(make_vector_space("local", "m", "r/1", 768, "chunk-v1").error(), errors::kInvalidSpace);
  // The folder name is the first 24 hex digits of the SHA-256 of "abc".
  EXPECT_EQ(vector_store_path("/data", "abc"), fs::path("/data/search-vectors/v1/ba7816bf8f01cfea414140de/vectors.db"));
}

TEST(VectorStore, QuantizesToSignedBytes) {
  // Worked values: 0.5 * 127 = 63.5 rounds away from zero to 64, 2.0 gives 254 and is clamped to
  // 127, 0.003 gives 0.381 and so 0, while 0.004 gives 0.508 and so 1.
  const std::vector<float> in = {0.5f, -0.5f,  1.0f,   -1.0f,  2.0f, -2.0f, std::numeric_limits<float>::quiet_NaN(),
                                 0.0f, 0.003f, 0.004f, -0.004f};
  EXPECT_EQ(quantize_vector(in), bytes({64, -64, 127, -127, 127, -127, 0, 0, 0, 1, -1}));
}

class Store : public ::testing::Test {
 protected:
  void SetUp() override { rt_ = f_.make(ModelSource{}, true); }
  std::shared_ptr<VectorStore> open(const std::string& owner = "alice") {
    auto store = open_vector_store(*rt_, owner);
    EXPECT_TRUE(store.ok()) << store.error();
    return store.ok() ? *store : nullptr;
  }
  // Holds the store's mutex over both steps, so file and memory change together for other holders.
  // The macro returns early on a failed write, which keeps the maps untouched.
  Status write(VectorStore& store, const std::string& key, const std::vector<ChunkToWrite>& chunks) {
    std::lock_guard lock(store.mutex);
    auto connection = store_connection(store);
    if (!connection.ok()) return connection.failure();
    ZARP_TRY_STATUS(write_item_vectors(*connection, store.space, key, chunks));
    remember_item_vectors(store, key, chunks);
    return ok();
  }

  // Declared before rt_ and so destroyed after it: the runtime's hooks point into the fixture.
  RuntimeFixture f_;
  std::shared_ptr<SemanticRuntime> rt_;
};

// The store's folders and file are made private by the store itself, not by
// the process's umask (the program's is 077, a caller's may be 022).
TEST_F(Store, FoldersAndFileArePrivateWhateverTheUmask) {
  // Under 022 plain creation would give files 0644 and folders 0755, so only explicit modes can
  // pass the checks below. The umask belongs to the whole process, so it is put back before the
  // first ASSERT, which could leave the test early.
  const mode_t old_umask = ::umask(022);
  auto store = open_vector_store(*rt_, "bob");
  const bool written = store.ok() && write(**store, "note:a", {{"h1", bytes({1, 2})}}).ok();
  ::umask(old_umask);
  ASSERT_TRUE(written);
  auto mode_of = [](const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  };
  const fs::path file = vector_store_path(f_.data_folder(), "bob");
  EXPECT_EQ((*store)->path, file);
  EXPECT_EQ(mode_of(file), 0600u);
  // Climbs from the owner's folder up to the data folder and stops at the temporary folder, which
  // the fixture made.
  for (fs::path folder = file.parent_path(); folder != f_.folder.path; folder = folder.parent_path())
    EXPECT_EQ(mode_of(folder), 0700u) << folder;
}

TEST_F(Store, WritesReloadAndSharesVectorsByHash) {
  auto store = open();
  // Compares pointers, not contents.
  EXPECT_EQ(open(), store);  // the same store, the file not read again
  ASSERT_TRUE(write(*store, "note:a", {{"h1", bytes({1, 2})}, {"h2", bytes({3, 4})}, {"h3", bytes({5, 6})}}).ok());
  // No vector is given because note:a has already stored one for h1; only a chunk row is added.
  ASSERT_TRUE(write(*store, "note:b", {{"h1", std::nullopt}}).ok());
  // Shorter than before: no rows left beyond the new last position.
  ASSERT_TRUE(write(*store, "note:a", {{"h2", std::nullopt}}).ok());
  // note:a went from three rows to one, so h2 now sits at position 0.
  EXPECT_EQ(chunk_rows(store->path, store->space),
            (std::vector<std::vector<std::string>>{{"note:a", "0", "h2"}, {"note:b", "0", "h1"}}));

  // Rows of another space stay in the file and are never read.
  {
    auto connection = sql::Connection::open(store->path).value();
    ASSERT_TRUE(connection.execute("INSERT INTO chunks VALUES ('other-space', 'note:z', 0, 'hz')").ok());
    ASSERT_TRUE(connection.execute("INSERT INTO vectors VALUES ('other-space', 'hz', x'0102')").ok());
  }
  auto reloaded = load_vector_store(store->path, vector_space_id());
  ASSERT_TRUE(reloaded.ok()) << reloaded.error();
  EXPECT_EQ((*reloaded)->chunks,
            (std::map<std::string, std::vector<std::string>>{{"note:a", {"h2"}}, {"note:b", {"h1"}}}));
  // h1, h2 and h3 remain, although no chunk refers to h3 any more; hz belongs to the other space
  // and is not counted.
  EXPECT_EQ((*reloaded)->vectors.size(), 3u);
  EXPECT_EQ((*reloaded)->vectors.at("h3"), bytes({5, 6}));
}

TEST_F(Store, ForgettingAKeyKeepsItsVectors) {
  auto store = open();
  ASSERT_TRUE(write(*store, "task:1", {{"h1", bytes({7})}}).ok());
  {
    std::lock_guard lock(store->mutex);
    auto connection = store_connection(*store).value();
    ASSERT_TRUE(delete_item_chunks(connection, store->space, "task:1").ok());
    forget_item_chunks(*store, "task:1");
  }
  EXPECT_TRUE(store->chunks.empty());
  EXPECT_EQ(store->vectors.count("h1"), 1u);
  EXPECT_EQ(vector_rows(store->path), 1);
  EXPECT_TRUE(chunk_rows(store->path, store->space).empty());
}

TEST_F(Store, AFailedWriteLeavesTheItemsRowsAndMemoryAsTheyWere) {
  auto store = open();
  ASSERT_TRUE(write(*store, "note:a", {{"h1", bytes({1})}}).ok());
  {
    auto connection = sql::Connection::open(store->path).value();
    // Opening a connection does not create the tables again, so the next write gets past its
    // delete and its chunk insert before it fails. The old row can only survive if the whole
    // transaction is undone.
    ASSERT_TRUE(connection.execute("DROP TABLE vectors").ok());  // the next vector insert fails
  }
  Status failed = write(*store, "note:a", {{"h2", bytes({2})}});
  ASSERT_FALSE(failed.ok());
  EXPECT_TRUE(failed.error().starts_with("SEMANTIC_STORE: ")) << failed.error();
  EXPECT_EQ(chunk_rows(store->path, store->space), (std::vector<std::vector<std::string>>{{"note:a", "0", "h1"}}));
  EXPECT_EQ(store->chunks.at("note:a"), std::vector<std::string>{"h1"});
}

TEST_F(Store, AStoreThatCannotBeOpenedIsNotKept) {
  fs::create_directories(f_.data_folder());
  // A regular file with the folder's name makes it impossible to create the folders below it.
  std::ofstream(f_.data_folder() / "search-vectors") << "a file where the folder goes";
  auto store = open_vector_store(*rt_, "alice");
  ASSERT_FALSE(store.ok());
  EXPECT_TRUE(store.error().starts_with("SEMANTIC_STORE: ")) << store.error();
  // A failed open must leave no entry behind in the runtime's map.
  EXPECT_TRUE(rt_->stores.empty());
}

}  // namespace
}  // namespace zarp::semantic_search
