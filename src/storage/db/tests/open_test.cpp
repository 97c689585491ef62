/*
 * Runs db_open against real folders, lock files and a child process, and checks both the result
 * and the traces left on disk and in the log. A test's TestEnvironment supplies the folder and
 * variables through make(), and its lines collect what the open reports. The slot outlives single
 * connections: a successful open leaves a handle there that later opens share, while a refused
 * open leaves it empty. Order matters in the lock tests, where the other holder must own the file
 * before db_open starts.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>

#include "test_folder.h"
#include "zarp/db/main_database.h"
#include "zarp/db/statements.h"

namespace zarp::db {
namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;
using testing::TestEnvironment;
using testing::TestFolder;

// Binary mode avoids newline translation, so two results are equal exactly when the files' bytes
// are. A file that cannot be opened reads as an empty string.
std::string file_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A child process that holds the database's lock file for `hold` and exits.
pid_t hold_lock_in_child(const std::filesystem::path& folder, std::chrono::milliseconds hold) {
  // The pipe is a start signal. The child writes one byte after flock succeeds and the parent
  // blocks in read until it arrives, so the caller's db_open starts while the lock is already
  // held. The byte's value is irrelevant.
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const std::string lock_path = (folder / "zarp-calendar.db.lock").string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // O_CREAT makes the lock file but not its folder, so the caller must create the folder first.
    // The lock belongs to this descriptor and drops when the child exits. _exit is used because a
    // normal exit would run the handlers and static destructors copied from the test process.
    const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
    (void)!::write(ready[1], "x", 1);
    ::usleep(static_cast<useconds_t>(hold.count() * 1000));
    ::_exit(0);
  }
  char c;
  (void)!::read(ready[0], &c, 1);
  ::close(ready[0]);
  ::close(ready[1]);
  // The caller has to reap this pid with waitpid, and a value of -1 means that no child was
  // started.
  return pid;
}

// Each test gets its own temporary folder, log and slot, so a handle opened by one test cannot
// satisfy another.
struct DbMainDatabaseOpen : ::testing::Test {
  TestFolder dir;
  TestEnvironment env;
  MainDatabaseSlot slot;
  // Neither "data" nor "nested" exists yet, so an open has two levels to create. FolderFailures
  // depends on this depth too: it puts a plain file at "data" to block the path.
  void SetUp() override { env.folder = dir.path / "data" / "nested"; }
};

TEST_F(DbMainDatabaseOpen, FirstOpenCreatesTheFolderAndAMigratedFile) {
  auto conn = db_open(slot, env.make());
  ASSERT_TRUE(conn.ok()) << conn.error();
  EXPECT_TRUE(std::filesystem::exists(env.folder / "zarp-calendar.db"));
  EXPECT_EQ(*db_active_owner(*conn), "local");
  auto version = conn->query_all("PRAGMA user_version");
  // The first row's first column holds the schema version, and 1 shows that the migration ran as
  // part of the open.
  EXPECT_EQ(*sqlite::row_get_integer(version->at(0), 0), 1);
  // An open that did not have to wait or fail writes nothing to the log.
  EXPECT_TRUE(env.lines.empty());

  auto handle = db_current_handle(slot);
  ASSERT_TRUE(handle.ok());
  ASSERT_TRUE(handle->has_value());
  // Three layers are unwrapped here: the result, the optional inside it, and the handle. The two
  // asserts above must come first, because an empty slot is a successful result holding an empty
  // optional.
  EXPECT_FALSE((**handle)->remote_replica);
  // A later open is only a new connection to the same database.
  auto again = db_open(slot, env.make());
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(db_current_handle(slot)->value(), **handle);
}

TEST_F(DbMainDatabaseOpen, ConcurrentFirstOpensRunOneMigration) {
  // Atomic because whichever of the four threads opens first runs the callback, and the other
  // threads finish on their own schedule.
  std::atomic<int> migrations{0};
  OpenEnvironment e = env.make();
  e.migrate_queue_copy = [&](sqlite::Connection& conn, const std::string& owner) -> Status {
    ++migrations;
    // What the queue storage does: record the owner as handled.
    ZARP_TRY(
        conn.execute("INSERT INTO cloud_queue_meta(owner, format, generation, legacy_generation) VALUES (?1, 3, 0, 0)",
                     {Value{owner}}));
    return ok();
  };
  std::vector<std::thread> threads;
  std::atomic<int> working{0};
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      // The four threads share one slot and one environment. Whoever arrives during the first open
      // must still end with a connection whose active owner can be read, not merely with an ok
      // result.
      auto conn = db_open(slot, e);
      if (conn.ok() && db_active_owner(*conn).ok()) ++working;
    });
  // The joins come before the counters are compared, and they also keep e, slot and the counters
  // alive for the lambdas that captured them by reference.
  for (auto& t : threads) t.join();
  EXPECT_EQ(working.load(), 4);
  EXPECT_EQ(migrations.load(), 1);
}

TEST_F(DbMainDatabaseOpen, WaitsForAnotherProcessThatHoldsTheFile) {
  std::filesystem::create_directories(env.folder);
  // Two seconds is long enough for the first attempts to find the file locked, yet the open must
  // outlast it with the environment's normal deadline.
  const pid_t child = hold_lock_in_child(env.folder, std::chrono::milliseconds(2000));
  ASSERT_GT(child, 0);
  auto conn = db_open(slot, env.make());
  // The child is reaped before the asserts, since a failed assert returns from the test and would
  // leave a zombie behind.
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(conn.ok()) << conn.error();
  // Exactly two lines are expected however many attempts were made: one when waiting starts and
  // one when it ends. Retries in between stay silent.
  ASSERT_EQ(env.lines.size(), 2u);
  EXPECT_EQ(env.lines[0], "[db] local database is locked by another process; retrying");
  EXPECT_THAT(env.lines[1], MatchesRegex("\\[db\\] local database opened after waiting [0-9.]+s for another process "
                                         "\\([0-9]+ attempts\\)"));
}

TEST_F(DbMainDatabaseOpen, GivesUpWhenTheFileStaysHeldPastTheDeadline) {
  MainDatabaseSlot holder;
  // The returned connection is a temporary and is gone after this statement. The handle inside
  // holder is what keeps the file locked, even against another slot of the same process.
  ASSERT_TRUE(db_open(holder, env.make()).ok());  // this slot keeps the file claimed
  // A separate environment on the same folder keeps the log of the failing open apart from the
  // holder's.
  TestEnvironment second;
  second.folder = env.folder;
  OpenEnvironment e = second.make();
  // The short deadline bounds the test. The number of attempts within 350 ms depends on timing, so
  // the pattern below accepts 4 to 9 rather than one exact count.
  e.retry.deadline = std::chrono::milliseconds(350);
  auto conn = db_open(slot, e);
  ASSERT_FALSE(conn.ok());
  EXPECT_EQ(conn.error(), "database is locked by another process");
  ASSERT_EQ(second.lines.size(), 2u);
  EXPECT_EQ(second.lines[0], "[db] local database is locked by another process; retrying");
  EXPECT_THAT(second.lines[1], MatchesRegex("\\[db\\] failed to open local database after [4-9] attempt\\(s\\): "
                                            "database is locked by another process"));
  // Giving up leaves the slot empty, so a later open can start afresh.
  EXPECT_FALSE(db_current_handle(slot)->has_value());
}

unsigned mode_of(const std::filesystem::path& p) {
  // The zeroed struct makes a failed stat return mode 0, which matches none of the expected modes.
  // The mask drops the file type but keeps setuid, setgid and sticky, so a stray special bit would
  // also fail a comparison with 0700.
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// Whatever the umask: the folder 0700, the database, its lock and its journal
// 0600; a database an earlier version left readable is closed at the open.
TEST_F(DbMainDatabaseOpen, TheFolderAndEveryFileOfTheDatabaseArePrivate) {
  // Under umask 022 default creation modes of 0777 and 0666 become 0755 and 0644, so the strict
  // modes below can only come from the open itself. The umask is process-wide, hence the saved
  // value.
  const mode_t old_umask = ::umask(022);
  {
    auto conn = db_open(slot, env.make());
    ASSERT_TRUE(conn.ok()) << conn.error();
    EXPECT_EQ(mode_of(env.folder), 0700u);
    EXPECT_EQ(mode_of(env.folder / "zarp-calendar.db"), 0600u);
    EXPECT_EQ(mode_of(env.folder / "zarp-calendar.db.lock"), 0600u);
    // A write transaction keeps its rollback journal until it ends.
    auto tx = db_begin(*conn, BeginKind::immediate);
    ASSERT_TRUE(tx.ok()) << tx.error();
    // The transaction needs a real change, because SQLite creates the rollback journal when a page
    // is first modified, not at BEGIN. The mode is read while the transaction is still open.
    ASSERT_TRUE(db_execute(*conn, "CREATE TABLE journal_probe (x)").ok());
    EXPECT_EQ(mode_of(env.folder / "zarp-calendar.db-journal"), 0600u);
  }

  TestFolder earlier;
  TestEnvironment old_env;
  old_env.folder = earlier.path / "data";
  // The old folder and file are made without db_open and then given exact modes with chmod, so the
  // starting point does not depend on the umask. The raw connection is closed before the reopen.
  std::filesystem::create_directories(old_env.folder);
  ::chmod(old_env.folder.c_str(), 0755);
  {
    auto raw = sqlite::Connection::open(old_env.folder / "zarp-calendar.db");
    ASSERT_TRUE(raw.ok());
  }
  ::chmod((old_env.folder / "zarp-calendar.db").c_str(), 0644);
  // The fixture's slot already holds the first folder's database, so the second folder needs a
  // slot of its own.
  MainDatabaseSlot old_slot;
  auto reopened = db_open(old_slot, old_env.make());
  ::umask(old_umask);
  ASSERT_TRUE(reopened.ok()) << reopened.error();
  EXPECT_EQ(mode_of(old_env.folder), 0700u);
  EXPECT_EQ(mode_of(old_env.folder / "zarp-calendar.db"), 0600u);
}

TEST_F(DbMainDatabaseOpen, RemoteReplicaVariables) {
  struct Case {
    std::map<std::string, std::string> vars;
    std::string failure;  // empty: opens locally
  };
  const std::vector<Case> cases = {
      {{{"ZARP_REMOTE_DB_URL", "https://db.example"}}, ""},
      {{{"ZARP_REMOTE_DB_URL", "https://db.example"}, {"ZARP_REMOTE_DB_TOKEN", ""}}, ""},
      {{{"ZARP_REMOTE_DB_URL", " ftp://db.example/ "}, {"ZARP_REMOTE_DB_TOKEN", "t"}},
       "unsupported remote URL scheme: ftp://db.example"},
      {{{"ZARP_REMOTE_DB_URL", "zarpdb://db.example//"}, {"ZARP_REMOTE_DB_TOKEN", "t"}}, errors::kReplicaUnavailable},
  };
  for (const auto& c : cases) {
    TestFolder folder;
    TestEnvironment e;
    e.folder = folder.path;
    e.vars = c.vars;
    MainDatabaseSlot s;
    auto conn = db_open(s, e.make());
    if (c.failure.empty()) {
      EXPECT_TRUE(conn.ok()) << conn.error();
      EXPECT_TRUE(std::filesystem::exists(folder.path / "zarp-calendar.db"));
      continue;
    }
    ASSERT_FALSE(conn.ok());
    EXPECT_EQ(conn.error(), c.failure);
    // A configuration error is final, so the log shows 1 attempt and no retry line.
    EXPECT_THAT(e.lines, ElementsAre("[db] failed to open local database after 1 attempt(s): " + c.failure));
    // A failed remote setup does not fall back to a local database, so no file appears.
    EXPECT_FALSE(std::filesystem::exists(folder.path / "zarp-calendar.db"));
  }
}

TEST_F(DbMainDatabaseOpen, ANewerFileIsRefusedAndLeftAsItWas) {
  std::filesystem::create_directories(env.folder);
  {
    // The file carries version 2 where the program knows 1. The block closes this connection so
    // that the bytes read next are complete.
    auto raw = sqlite::Connection::open(env.folder / "zarp-calendar.db");
    ASSERT_TRUE(
        raw->execute_batch("CREATE TABLE future (x); INSERT INTO future VALUES (1); PRAGMA user_version = 2;").ok());
  }
  const std::string before = file_bytes(env.folder / "zarp-calendar.db");
  // The second round shows that the first refusal left nothing in the slot that would let a repeat
  // succeed.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto conn = db_open(slot, env.make());
    ASSERT_FALSE(conn.ok());
    EXPECT_EQ(conn.error(), "DESKTOP_DATABASE_NEWER: 2 > 1");
    EXPECT_FALSE(db_current_handle(slot)->has_value());
  }
  EXPECT_EQ(file_bytes(env.folder / "zarp-calendar.db"), before);
  auto check = sqlite::Connection::open(env.folder / "zarp-calendar.db");
  // The query must fail because the blocks table does not exist, which shows that no migration
  // step reached the newer file.
  EXPECT_FALSE(check->query_all("SELECT * FROM blocks").ok());
}

TEST_F(DbMainDatabaseOpen, FolderFailures) {
  // No data folder (no home folder).
  set_data_folder_resolver([] { return std::optional<std::filesystem::path>{}; });
  // process_environment() is used instead of env.make() because the resolver replaced above is
  // global and env carries its own folder. Passing nullptr afterwards removes the override for
  // later tests.
  auto no_home = db_open(slot, process_environment());
  ASSERT_FALSE(no_home.ok());
  EXPECT_EQ(no_home.error(), "找不到用户目录");
  set_data_folder_resolver(nullptr);

  // A file where the folder should be: the operating system's text.
  std::ofstream(dir.path / "data") << "x";
  // The target is data/nested, so creating it under a plain file gives ENOTDIR, which is error 20.
  auto blocked = db_open(slot, env.make());
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error(), "Not a directory (os error 20)");
}

TEST(DbMainDatabaseConnect, AnEmptyHandleIsNotOpen) {
  // A null handle is reported as an ordinary error instead of being dereferenced.
  auto conn = db_connect(nullptr);
  ASSERT_FALSE(conn.ok());
  EXPECT_EQ(conn.error(), "本地数据库未打开");
}

TEST(DbMainDatabaseActiveOwner, MissingRowHasItsText) {
  TestFolder dir;
  auto conn = testing::migrated_connection(dir.path);
  auto tx = db_begin(conn);
  ASSERT_TRUE(tx.ok());
  ASSERT_TRUE(db_execute_with_values(conn, "UPDATE cloud_active SET owner = ?1", {Value{std::string("acct")}}).ok());
  ASSERT_TRUE(db_commit(*tx).ok());
  EXPECT_EQ(*db_active_owner(conn), "acct");
  ASSERT_TRUE(db_execute(conn, "DELETE FROM cloud_active").ok());
  // With the row gone there is no fallback to "local". The query below confirms that asking for
  // the owner did not quietly recreate the row.
  EXPECT_EQ(db_active_owner(conn).error(), "Cloud workspace metadata missing");
  EXPECT_TRUE(query_all_rows(conn, "SELECT * FROM cloud_active")->empty());
}

TEST(DbOpenRetry, WaitingTimeIsWrittenInItsLargestUnit) {
  using namespace std::chrono;
  // The largest unit that gives at least 1 is chosen and trailing zeros are dropped: 2,004,100,000
  // ns becomes 2.0041s, and 1500 ns becomes 1.5 with the micro sign.
  const std::vector<std::pair<nanoseconds, std::string>> cases = {
      {nanoseconds(2'004'100'000), "2.0041s"}, {milliseconds(100), "100ms"}, {microseconds(1500), "1.5ms"},
      {nanoseconds(1500), "1.5\u00b5s"},       {nanoseconds(20), "20ns"},    {seconds(3), "3s"}};
  for (const auto& [d, text] : cases) EXPECT_EQ(format_wait(d), text);
}

}  // namespace
}  // namespace zarp::db
