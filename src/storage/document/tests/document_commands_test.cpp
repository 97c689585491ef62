/*
 * Runs the load, save and patch commands against a fixture database and checks the rows, the
 * owner's generation and the cloud queue together. Most refusal tests first store a document, then
 * send a bad request and compare counts and generations with their earlier values. The last
 * argument of a save or patch is the cloud error text, and the optional owner before the
 * projection is the one the caller expects to be active.
 */
#include <gtest/gtest.h>

#include "queue_fixture.h"
#include "zarp/cloud_queue/queue_errors.h"
#include "zarp/db/main_database.h"
#include "zarp/document/document_commands.h"

namespace zarp::document {
namespace {

using cloud_workspace::testing::full_projection;
using cloud_workspace::testing::j;
using cloud_workspace::testing::task_record;

// One block and one task are enough to tell the tables apart: a count of 1 in blocks means that b1
// is still there.
struct DocumentCommands : cloud_workspace::testing::QueueDatabase {
  Json document =
      j(R"({"view":"day","blocks":[{"id":"b1","title":"Plan","date":"2026-12-16","startMin":540,"endMin":600}],
                        "tasks":[{"id":"t1","projectId":"p","title":"Write","hours":1,"status":"todo"}]})");
};

TEST_F(DocumentCommands, LoadAnswersNothingBeforeTheFirstSaveAndTheDocumentAfterIt) {
  // An empty store is a successful result holding no value, so the test checks ok and has_value
  // separately.
  auto empty = run_document_load(conn);
  ASSERT_TRUE(empty.ok()) << empty.error();
  EXPECT_FALSE(empty->has_value());

  ASSERT_TRUE(run_document_save(conn, document, std::nullopt, std::nullopt, std::nullopt).ok());
  auto loaded = run_document_load(conn);
  ASSERT_TRUE(loaded.ok() && loaded->has_value());
  EXPECT_EQ((**loaded)["view"], "day");
  EXPECT_EQ((**loaded)["blocks"][0]["id"], "b1");
  EXPECT_EQ((**loaded)["tasks"][0]["title"], "Write");
}

TEST_F(DocumentCommands, ALocalSaveCountsInTheLocalGenerationWhateverProjectionCame) {
  // A projection is passed although no cloud owner was made. The save still succeeds, and the next
  // one, which names "local" outright, continues the same counter.
  auto first = run_document_save(conn, document, std::nullopt, full_projection(j("[]")), std::nullopt);
  ASSERT_TRUE(first.ok()) << first.error();
  auto second = run_document_save(conn, document, "local", std::nullopt, std::nullopt);
  ASSERT_TRUE(second.ok()) << second.error();
  // Generations travel as decimal text, so the expected value is computed through a number: if the
  // first save answers "1", the second must answer previous "1" and generation "2". The empty rows
  // list shows that nothing was queued.
  EXPECT_EQ(dump_json(cloud_workspace::save_result_json(*second)),
            R"({"owner":"local","previous":")" + first->generation + R"(","generation":")" +
                std::to_string(std::stoll(first->generation) + 1) + R"(","rows":[]})");
  EXPECT_EQ(std::stoll(first->generation), std::stoll(first->previous) + 1);
  EXPECT_EQ(generation("local"), std::stoll(second->generation));
}

TEST_F(DocumentCommands, AListInsteadOfADocumentChangesNothing) {
  ASSERT_TRUE(run_document_save(conn, document, std::nullopt, std::nullopt, std::nullopt).ok());
  // The generation is taken after the valid save, so an unchanged value later proves that the
  // refused calls did not count as writes.
  const auto before = generation("local");
  auto refused = run_document_save(conn, j("[1,2]"), std::nullopt, std::nullopt, std::nullopt);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "日历数据格式不对");
  EXPECT_EQ(generation("local"), before);
  EXPECT_EQ(count("blocks"), 1u);

  // The patch path has to refuse a list with the same message as the full save.
  auto patch = run_document_patch(conn, j(R"(["b1"])"), std::nullopt, std::nullopt, std::nullopt, std::nullopt);
  ASSERT_FALSE(patch.ok());
  EXPECT_EQ(patch.error(), "日历数据格式不对");
  EXPECT_EQ(generation("local"), before);
}

TEST_F(DocumentCommands, AFailedProjectionLeavesRowsAndGenerationUntouched) {
  ASSERT_TRUE(run_document_save(conn, document, std::nullopt, std::nullopt, std::nullopt).ok());
  // The account starts at generation 4, the value each case must find again after its failure.
  make_cloud_owner("acct", 4);
  Json changed = document;
  // The changed document has no blocks. If a failing save kept its row writes, the blocks count
  // would drop from 1 to 0, so the count below detects a partial commit.
  changed["blocks"] = Json::array();
  struct Case {
    const char* name;
    std::optional<std::string> owner;
    std::optional<Json> projection;
    const char* error;
  };
  // Each case spoils one thing: the expected owner, the presence of a projection, its block format
  // or the content of a record. The last two carry a projection for the right owner, so they fail
  // on what the projection holds.
  const Case cases[] = {
      {"no expected owner while the account has a queue", std::nullopt, full_projection(j("[]")),
       "CLOUD_STALE_ACCOUNT"},
      {"another expected owner", std::string("local"), full_projection(j("[]")), "CLOUD_STALE_ACCOUNT"},
      {"no projection and no error", std::string("acct"), std::nullopt,
       "Cloud projection missing for an active account"},
      {"a block format the queue does not have", std::string("acct"),
       j(R"({"records":[],"held":[],"holdWorkspace":false,"blockFormat":2})"), "CLOUD_LOCAL_CHANGED"},
      {"a credential in the projection", std::string("acct"),
       full_projection(Json::array({task_record("t1", j(R"({"api_key":"x"})"))})),
       "Structured credentials cannot be synchronized"},
  };
  // The cases share one database, so each relies on the ones before it having changed nothing.
  for (const auto& c : cases) {
    auto saved = run_document_save(conn, changed, c.owner, c.projection, std::nullopt);
    ASSERT_FALSE(saved.ok()) << c.name;
    EXPECT_EQ(saved.error(), c.error) << c.name;
    EXPECT_EQ(count("blocks"), 1u) << c.name;
    EXPECT_EQ(generation("acct"), 4) << c.name;
    EXPECT_EQ(count("cloud_queue_entities"), 0u) << c.name;
  }
}

TEST_F(DocumentCommands, TheOwnerIsCheckedBeforeThePatchShape) {
  make_cloud_owner("acct", 4);
  // This request is wrong twice, with a stale owner and a list for a patch. The error shows which
  // check wins, so a caller on the wrong account hears about the account first.
  auto stale = run_document_patch(conn, j("[1]"), std::string("local"), std::nullopt, std::nullopt, std::nullopt);
  ASSERT_FALSE(stale.ok());
  EXPECT_EQ(stale.error(), "CLOUD_STALE_ACCOUNT");
  // With the right owner the shape error comes through. The text "offline" fills the cloud error
  // argument, as this call brings neither a projection nor a delta.
  auto shape = run_document_patch(conn, j("[1]"), std::string("acct"), std::nullopt, std::nullopt, "offline");
  ASSERT_FALSE(shape.ok());
  EXPECT_EQ(shape.error(), "日历数据格式不对");
  EXPECT_EQ(generation("acct"), 4);
}

TEST_F(DocumentCommands, ASaveForAnAccountProjectsItsRecordsInTheSameTransaction) {
  make_cloud_owner("acct", 4);
  // The queue rows come from the projection argument and are not derived from the document: the
  // document holds a block and a task, but just the one projected record is queued.
  auto saved =
      run_document_save(conn, document, "acct",
                        full_projection(Json::array({task_record("t1", j(R"({"title":"Write"})"))})), std::nullopt);
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(saved->previous, "4");
  EXPECT_EQ(saved->generation, "5");
  ASSERT_EQ(saved->rows.size(), 1u);
  // A queue key is the JSON text of a pair of record type and id, so it is compared as a string,
  // brackets and quotes included.
  EXPECT_EQ(saved->rows[0]["key"], R"(["task","t1"])");
  EXPECT_EQ(saved->rows[0]["entry"]["dirty"]["baseRevision"], "0");
  EXPECT_EQ(count("blocks"), 1u);
  EXPECT_EQ(scalar("SELECT desired FROM cloud_queue_entities"), R"({"title":"Write"})");
  EXPECT_EQ(scalar("SELECT copy_stale FROM cloud_queue_meta WHERE owner='acct'"), "1");
}

// This test calls the overload without a connection, which would open the process's main database
// if the check came later. Another test in this program that opened that database first would
// break the expectation of an empty handle.
TEST_F(DocumentCommands, APatchWithBothProjectionFormsIsRefusedBeforeTheDatabaseIsOpened) {
  // The process's main database has never been opened in this test program.
  auto refused = run_document_patch(j("{}"), std::nullopt, full_projection(j("[]")),
                                    j(R"({"upsert":[],"remove":[],"held":[],"holdWorkspace":false})"), std::nullopt);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Cloud projection and delta are exclusive");
  auto handle = db::db_current_handle();
  ASSERT_TRUE(handle.ok());
  EXPECT_FALSE(handle->has_value());

  // The overload that takes a connection must refuse the same pair by itself. The empty queue meta
  // table shows that it wrote nothing there.
  auto on_connection =
      run_document_patch(conn, j("{}"), std::nullopt, full_projection(j("[]")),
                         j(R"({"upsert":[],"remove":[],"held":[],"holdWorkspace":false})"), std::nullopt);
  EXPECT_EQ(on_connection.error(), "Cloud projection and delta are exclusive");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM cloud_queue_meta"), "0");
}

TEST_F(DocumentCommands, APatchWithADeltaUpdatesOnlyTheNamedRowsAndRecords) {
  make_cloud_owner("acct");
  // The first save projects no records, so t1 is stored as a row but never queued. That leaves the
  // queue empty for the patch.
  ASSERT_TRUE(run_document_save(conn, document, "acct", full_projection(j("[]")), std::nullopt).ok());
  auto patched = run_document_patch(
      conn,
      j(R"({"tasks":{"upsert":[{"id":"t2","projectId":"p","title":"Read","hours":2,"status":"todo"}],"delete":[]}})"),
      "acct", std::nullopt,
      Json{{"upsert", Json::array({task_record("t2", j(R"({"title":"Read"})"))})},
           {"remove", Json::array()},
           {"held", Json::array()},
           {"holdWorkspace", false}},
      std::nullopt);
  ASSERT_TRUE(patched.ok()) << patched.error();
  // The save above moved the generation to 1, and the patch counts on from there.
  EXPECT_EQ(patched->previous, "1");
  EXPECT_EQ(count("tasks"), 2u);
  EXPECT_EQ(count("blocks"), 1u);
  // The query reads a single key, and t2 is the only record either call projected.
  EXPECT_EQ(scalar("SELECT key FROM cloud_queue_entities"), R"(["task","t2"])");
}

TEST_F(DocumentCommands, AFailingPatchStepRollsBackItsDeletionsAndTheQueue) {
  ASSERT_TRUE(run_document_save(conn, document, std::nullopt, std::nullopt, std::nullopt).ok());
  const auto before = generation("local");
  // The trigger makes any insert into tasks fail, and its message becomes the SQLite error text
  // that the patch returns.
  run("CREATE TRIGGER refuse_tasks BEFORE INSERT ON tasks BEGIN SELECT RAISE(ABORT, 'task refused'); END;");
  // Deletions run before upserts, so b1 is already gone when the insert of t9 fails. Finding one
  // block afterwards proves that the transaction was rolled back.
  auto patched = run_document_patch(
      conn, j(R"({"blocks":{"delete":["b1"]},"tasks":{"upsert":[{"id":"t9","projectId":"p","title":"x","hours":1}]}})"),
      std::nullopt, std::nullopt, std::nullopt, std::nullopt);
  ASSERT_FALSE(patched.ok());
  EXPECT_EQ(patched.error(), "task refused");
  EXPECT_EQ(count("blocks"), 1u);
  EXPECT_EQ(generation("local"), before);
}

}  // namespace
}  // namespace zarp::document
