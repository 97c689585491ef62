// A process killed in the middle of a document save must leave the previous
// document readable.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "test_folder.h"
#include "zarp/db/document_rows.h"
#include "zarp/db/main_database.h"

namespace zarp::db {
namespace {

Json document(const std::string& view, int blocks) {
  Json doc = Json::object();
  doc["view"] = view;
  Json list = Json::array();
  for (int i = 0; i < blocks; ++i)
    list.push_back(Json{{"id", view + "-" + std::to_string(i)}, {"title", std::string(200, 'x')}, {"startMin", i}});
  doc["blocks"] = std::move(list);
  return doc;
}

// In the child: save the first document, then start a second save and stop
// before its commit, telling the parent that the rows are written.
[[noreturn]] void child(const std::filesystem::path& folder, int ready_fd) {
  testing::TestEnvironment env;
  env.folder = folder;
  MainDatabaseSlot slot;
  auto conn = db_open(slot, env.make());
  if (!conn.ok()) ::_exit(2);
  {
    auto tx = conn->begin();
    if (!tx.ok() || !replace_document_rows(*conn, document("first", 50)).ok() || !tx->commit().ok()) ::_exit(3);
  }
  // A small page cache makes SQLite write changed pages into the file itself
  // before the commit, so only the journal can bring the old ones back.
  (void)conn->execute("PRAGMA cache_size = 8");
  auto tx = conn->begin();
  if (!tx.ok() || !replace_document_rows(*conn, document("second", 4000)).ok()) ::_exit(4);
  (void)!::write(ready_fd, "r", 1);
  ::pause();
  ::_exit(0);
}

TEST(DbCrash, KilledDuringASaveLeavesThePreviousDocument) {
  testing::TestFolder dir;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) child(dir.path, ready[1]);
  ::close(ready[1]);
  char c = 0;
  const bool reached = ::read(ready[0], &c, 1) == 1;
  ::close(ready[0]);
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(reached) << "child exited with " << WEXITSTATUS(status);
  ASSERT_TRUE(WIFSIGNALED(status));
  // The kill left a transaction in flight: its journal is still there.
  EXPECT_TRUE(std::filesystem::exists(dir.path / "zarp-calendar.db-journal"));

  testing::TestEnvironment env;
  env.folder = dir.path;
  MainDatabaseSlot slot;
  auto conn = db_open(slot, env.make());
  ASSERT_TRUE(conn.ok()) << conn.error();
  auto doc = document_load_rows(*conn);
  ASSERT_TRUE(doc.ok()) << doc.error();
  ASSERT_TRUE(doc->has_value());
  EXPECT_EQ((**doc)["view"], "first");
  ASSERT_EQ((**doc)["blocks"].size(), 50u);
  EXPECT_EQ((**doc)["blocks"][49]["id"], "first-49");
  auto check = conn->query_all("PRAGMA integrity_check");
  EXPECT_EQ(*sqlite::row_get_text(check->at(0), 0), "ok");
}

}  // namespace
}  // namespace zarp::db
