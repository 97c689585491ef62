/*
 * Exercises the durable store through its public calls, with real SQLite files in a fresh
 * temporary folder for each test. Fixture plays the environment: the store asks its callbacks for
 * the folder and owner, and tests change those fields to provoke a workspace switch or a failed
 * open. Results are checked through the store and, where commits or separate owners matter,
 * through a second connection to the file.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>

#include "zarp/base/errors.h"
#include "zarp/base/json.h"
#include "zarp/db/sqlite/connection.h"
#include "zarp/durable_store/durable_store.h"
#include "zarp/durable_store/store_path.h"

namespace zarp::durable {
namespace {

namespace fs = std::filesystem;

// The store's callbacks capture this and read the fields when called, not when the store is built.
// That is why folder can be filled in by the constructor body, after store exists, and why a test
// can change owner or owner_failure between calls.
struct Fixture {
  fs::path folder;
  std::string owner = "local";
  std::optional<std::string> owner_failure;
  std::vector<std::string> lines;
  DurableStore store{StoreEnvironment{
      .data_folder = [this]() -> Result<fs::path> { return folder; },
      .active_owner = [this]() -> Result<std::string> {
        if (owner_failure) return fail(*owner_failure);
        return owner;
      },
      .diagnostic = [this](const std::string& line) { lines.push_back(line); },
      .retry = {},
  }};

  Fixture() {
    std::string tmpl = (fs::temp_directory_path() / "zarp-durable-XXXXXX").string();
    // mkdtemp overwrites the trailing XXXXXX in place, so it needs the writable tmpl.data(), and
    // the final path is read from tmpl afterwards.
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder = tmpl;
  }
  ~Fixture() {
    // Closes the database before its folder is deleted; the error code overload keeps a failed
    // removal from throwing out of the destructor.
    store.connection.reset();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  Result<Json> run(Op op, std::string sql, Json params = Json::array(), std::optional<std::uint64_t> epoch = {}) {
    return durable_store_execute(store, Request{op, std::move(sql), std::move(params), epoch});
  }
  Json ok(Op op, std::string sql, Json params = Json::array(), std::optional<std::uint64_t> epoch = {}) {
    auto r = run(op, std::move(sql), std::move(params), epoch);
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? *r : Json("<failed>");
  }
  std::string failure(Op op, std::string sql, Json params = Json::array(), std::optional<std::uint64_t> epoch = {}) {
    auto r = run(op, std::move(sql), std::move(params), epoch);
    return r.ok() ? "<succeeded>" : r.error();
  }
  // What another connection sees in an owner's file.
  std::int64_t count_rows(const std::string& owner_text, const std::string& table) {
    // A failed open or query gives -1, which no real count can equal, so a missing table does not
    // pass for an empty one.
    auto conn = db::sqlite::Connection::open(store_file_path(folder, owner_text));
    if (!conn.ok()) return -1;
    auto rows = conn->query_all("SELECT count(*) FROM " + table);
    if (!rows.ok()) return -1;
    return std::get<std::int64_t>(rows->at(0).columns.at(0));
  }
  void switch_owner(const std::string& next) {
    // The lock is held across both steps, so another holder cannot find the new owner paired with
    // the old epoch.
    auto held = lock_store(store);
    owner = next;
    advance_epoch(store, held);
  }
};

TEST(DurableStore, RoundTripWithBoundValuesInTheOwnersFile) {
  Fixture f;
  // exec runs both statements of the text; the row gets id 1 because SQLite numbers an INTEGER
  // PRIMARY KEY left out of the insert.
  EXPECT_EQ(f.ok(Op::exec, "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT); INSERT INTO t(name) VALUES ('a');"),
            Json(nullptr));
  // The folder name is the first 16 hex digits of the SHA-256 of "local".
  EXPECT_TRUE(fs::exists(f.folder / "durable" / "25bf8e1a2393f110" / "ra-zevadod.db"));

  EXPECT_EQ(dump_json(f.ok(Op::all, "SELECT name, id FROM t")), R"([{"id":1,"name":"a"}])");

  // A hostile text is stored as it is, never read as SQL.
  const std::string hostile = "x'); DROP TABLE t; --";
  EXPECT_EQ(f.ok(Op::run, "INSERT INTO t(id, name) VALUES (?1, ?2)", Json::array({7, hostile})), Json(nullptr));
  EXPECT_EQ(dump_json(f.ok(Op::get, "SELECT * FROM t WHERE name = ?1", Json::array({hostile}))),
            dump_json(Json{{"id", 7}, {"name", hostile}}));
  EXPECT_EQ(dump_json(f.ok(Op::all, "SELECT id FROM t ORDER BY id DESC")), R"([{"id":7},{"id":1}])");

  // No matching row gives null for get, but an empty array for all.
  EXPECT_EQ(f.ok(Op::get, "SELECT * FROM t WHERE id = ?1", Json::array({99})), Json(nullptr));
  EXPECT_EQ(f.ok(Op::all, "SELECT * FROM t WHERE id = ?1", Json::array({99})), Json::array());

  // 9e999 exceeds the range of a double, so SQLite stores an infinity, which JSON cannot hold.
  f.ok(Op::exec, "CREATE TABLE r(v REAL); INSERT INTO r VALUES (9e999), (-9e999), (0.5)");
  EXPECT_EQ(dump_json(f.ok(Op::all, "SELECT v FROM r")), R"([{"v":null},{"v":null},{"v":0.5}])");
}

TEST(DurableStore, TheOwnersFolderAndFileArePrivateWhateverTheUmask) {
  // With umask 022 the usual creation modes would come out as 0755 and 0644, so the 0700 and 0600
  // below must have been set explicitly. The umask belongs to the whole process, hence the restore
  // before the checks.
  const mode_t old_umask = ::umask(022);
  Fixture f;
  f.ok(Op::exec, "CREATE TABLE t(x)");
  ::umask(old_umask);
  auto mode_of = [](const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
  };
  EXPECT_EQ(mode_of(f.folder / "durable"), 0700u);
  EXPECT_EQ(mode_of(f.folder / "durable" / "25bf8e1a2393f110"), 0700u);
  EXPECT_EQ(mode_of(f.folder / "durable" / "25bf8e1a2393f110" / "ra-zevadod.db"), 0600u);
}

TEST(DurableStore, RefusalsAndFailuresGiveTheirExactTexts) {
  Fixture f;
  f.ok(Op::exec, "CREATE TABLE t(id INTEGER PRIMARY KEY, b BLOB)");
  // Cases run in order on one store. The two-statement insert succeeds because run executes just
  // the first statement: the second would break the key. The row with id 1 it leaves behind makes
  // the next case fail.
  struct Case {
    Op op;
    std::string sql;
    Json params;
    std::string text;
  } cases[] = {
      {Op::exec, "ATTACH DATABASE ':memory:' AS other", Json::array(), "这条存储语句不被允许"},
      {Op::get, "SELECT 'vacuum'", Json::array(), "这条存储语句不被允许"},
      {Op::begin, "detach", Json::array(), "这条存储语句不被允许"},
      {Op::run, "INSERT INTO t(id) VALUES (?1)", Json::array({Json::array({1, 2})}), "unsupported SQL binding [1,2]"},
      {Op::get, "SELECT * FROM nope", Json::array(), "no such table: nope"},
      {Op::run, "INSERT INTO t(id) VALUES (1); INSERT INTO t(id) VALUES (1)", Json::array(), "<succeeded>"},
      {Op::run, "INSERT INTO t(id) VALUES (1)", Json::array(), "UNIQUE constraint failed: t.id"},
      {Op::commit, "", Json::array(), "cannot commit - no transaction is active"},
  };
  for (const auto& c : cases) EXPECT_EQ(f.failure(c.op, c.sql, c.params), c.text) << c.sql;

  // A table named with the attach keyword as a prefix passes the check.
  f.ok(Op::exec, "CREATE TABLE attach_log(x)");
  EXPECT_EQ(f.ok(Op::all, "SELECT * FROM attach_log"), Json::array());
}

TEST(DurableStore, ABlobInAnyRowFailsTheWholeReadAndKeepsTheTransaction) {
  Fixture f;
  f.ok(Op::exec, "CREATE TABLE t(id INTEGER PRIMARY KEY, v)");
  f.ok(Op::begin, "");
  f.ok(Op::exec, "INSERT INTO t VALUES (1, 'a'), (2, 'b'), (3, x'0102')");
  EXPECT_EQ(f.failure(Op::all, "SELECT * FROM t ORDER BY id"), "BLOB columns are not used by ra-zevadod");
  EXPECT_EQ(f.failure(Op::get, "SELECT * FROM t WHERE id = 3"), "BLOB columns are not used by ra-zevadod");
  // The first row is read before the BLOB row is reached.
  EXPECT_EQ(dump_json(f.ok(Op::get, "SELECT * FROM t ORDER BY id")), R"({"id":1,"v":"a"})");
  f.ok(Op::commit, "");
  // Three committed rows show that neither refused read rolled the transaction back.
  EXPECT_EQ(f.count_rows("local", "t"), 3);
}

TEST(DurableStore, EpochGuardsAgainstAWorkspaceSwitch) {
  Fixture f;
  const std::uint64_t before = durable_store_epoch(f.store);
  EXPECT_EQ(before, 0u);
  f.ok(Op::exec, "CREATE TABLE notes(body TEXT); INSERT INTO notes VALUES ('local note')", Json::array(), before);

  // The switch drops the connection and raises the epoch from 0 to 1, without opening the new
  // owner's file.
  f.switch_owner("cloud:alice");
  EXPECT_EQ(durable_store_epoch(f.store), 1u);
  EXPECT_FALSE(f.store.connection.has_value());

  // Every call naming the old epoch is refused until the epoch is read again.
  EXPECT_EQ(f.failure(Op::all, "SELECT * FROM notes", Json::array(), before), "DURABLE_ACCOUNT_CHANGED");
  EXPECT_EQ(f.failure(Op::exec, "INSERT INTO notes VALUES ('x')", Json::array(), before), "DURABLE_ACCOUNT_CHANGED");
  EXPECT_FALSE(f.store.connection.has_value());

  // Without an epoch the call opens the new owner's own file.
  EXPECT_EQ(f.failure(Op::all, "SELECT * FROM notes"), "no such table: notes");
  EXPECT_EQ(f.store.connection_path, f.folder / "durable" / "f5d13bb2e9540fef" / "ra-zevadod.db");
  f.ok(Op::exec, "CREATE TABLE notes(body TEXT)", Json::array(), 1u);
  EXPECT_EQ(f.ok(Op::all, "SELECT * FROM notes", Json::array(), 1u), Json::array());
  // The first owner's note is still in its own file, untouched by the switch.
  EXPECT_EQ(f.count_rows("local", "notes"), 1);
}

TEST(DurableStore, TransactionsSpanCallsAndASwitchRollsThemBack) {
  Fixture f;
  f.ok(Op::exec, "CREATE TABLE t(v INTEGER)");
  f.ok(Op::begin, "");
  f.ok(Op::run, "INSERT INTO t VALUES (?1)", Json::array({1}));
  f.ok(Op::run, "INSERT INTO t VALUES (?1)", Json::array({2}));
  EXPECT_EQ(f.count_rows("local", "t"), 0);  // not yet visible to another connection
  f.ok(Op::commit, "");
  EXPECT_EQ(f.count_rows("local", "t"), 2);

  f.ok(Op::begin, "");
  // Row 3 is left uncommitted on purpose, so the count stays at 2 only if the switch discards it.
  f.ok(Op::run, "INSERT INTO t VALUES (3)");
  f.switch_owner("cloud:alice");
  EXPECT_EQ(f.count_rows("local", "t"), 2);  // closed with the connection: rolled back
  f.ok(Op::exec, "CREATE TABLE t(v INTEGER)");
  EXPECT_EQ(f.count_rows("cloud:alice", "t"), 0);

  f.ok(Op::begin, "");
  f.ok(Op::run, "INSERT INTO t VALUES (4)");
  f.ok(Op::rollback, "");
  EXPECT_EQ(f.count_rows("cloud:alice", "t"), 0);
}

TEST(DurableStore, OpenFailuresCacheNothingAndTheNextCallOpensAgain) {
  Fixture f;
  f.owner_failure = "Cloud workspace metadata missing";
  EXPECT_EQ(f.failure(Op::all, "SELECT 1 AS one"), "Cloud workspace metadata missing");
  // The statement check and the epoch check come before any open.
  EXPECT_EQ(f.failure(Op::all, "VACUUM"), "这条存储语句不被允许");
  // The store's epoch is 0, so 5 is refused before the owner lookup gets a chance to fail.
  EXPECT_EQ(f.failure(Op::all, "SELECT 1", Json::array(), 5u), "DURABLE_ACCOUNT_CHANGED");
  EXPECT_FALSE(f.store.connection.has_value());

  f.owner_failure.reset();
  const fs::path data = f.folder;
  f.folder = data / "plain-file";
  // The temporary stream closes at the end of this statement, leaving a regular file where the
  // store needs a folder; creating a folder below it fails with ENOTDIR.
  std::ofstream(f.folder) << "x";
  EXPECT_EQ(f.failure(Op::all, "SELECT 1 AS one"), os_error_text(ENOTDIR));
  EXPECT_FALSE(f.store.connection.has_value());

  f.folder = data;
  EXPECT_EQ(dump_json(f.ok(Op::all, "SELECT 1 AS one")), R"([{"one":1}])");
}

TEST(DurableStore, DefensiveModeKeepsTheSchemaAndRefusesExtensions) {
  Fixture f;
  f.ok(Op::exec, "CREATE TABLE t(v INTEGER); INSERT INTO t VALUES (1)");
  // PRAGMA writable_schema is ignored in defensive mode, so editing the
  // schema table directly fails instead of corrupting the file.
  auto corrupt = f.run(Op::exec,
                       "PRAGMA writable_schema=ON; UPDATE sqlite_master SET sql='CREATE TABLE t(' "
                       "WHERE name='t'");
  ASSERT_FALSE(corrupt.ok());
  EXPECT_EQ(corrupt.error(), "table sqlite_master may not be modified");
  EXPECT_FALSE(f.run(Op::get, "SELECT load_extension('/nonexistent/lib.so')").ok());
  EXPECT_EQ(f.count_rows("local", "t"), 1);
  auto check = db::sqlite::Connection::open(store_file_path(f.folder, "local"))->query_all("PRAGMA integrity_check");
  ASSERT_TRUE(check.ok());
  EXPECT_EQ(std::get<std::string>(check->at(0).columns.at(0)), "ok");
}

}  // namespace
}  // namespace zarp::durable
