/*
 * Runs migrate_queue_copy, which turns the queue copy held as JSON in a workspace row into queue
 * table rows, on a migrated database in a test folder. A test usually seeds the workspace row
 * first, then migrates, then reads the outcome from the cloud_queue_meta row, the row counts and
 * the logged lines. One test goes through the schema migration instead, and the last one decodes a
 * copy without a database.
 */
#include <gtest/gtest.h>

#include "test_folder.h"
#include "zarp/base/crypto.h"
#include "zarp/cloud_queue/queue_copy.h"
#include "zarp/db/schema.h"

namespace zarp::cloud_queue {
namespace {

using db::sqlite::Value;

// Members are destroyed in reverse order, so the connection goes before the folder that holds its
// database.
struct QueueCopy : ::testing::Test {
  db::testing::TestFolder dir;
  db::sqlite::Connection conn = db::testing::migrated_connection(dir.path);
  std::vector<std::string> lines;
  // The fixed clock makes the "at":1000 in the notices exact. The log lambda captures the fixture,
  // so the logged lines can be checked after the call.
  MigrationHooks hooks{[] { return 1000LL; }, [this](const std::string& l) { lines.push_back(l); }};

  // Without a copy the state column is NULL. The error 'e' is seeded so that a test can see it
  // carried over to the meta row. A failed ASSERT here leaves just this helper, and the test goes
  // on.
  void workspace(const std::optional<std::string>& copy, std::int64_t generation = 3) {
    ASSERT_TRUE(conn.execute("INSERT INTO cloud_workspaces(owner,generation,state,error) VALUES('acct',?1,?2,'e')",
                             {Value{generation}, copy ? Value{*copy} : Value{}})
                    .ok());
  }
  // "none" means that there is no row or the query failed; "Null" means that the row exists and
  // the column is NULL.
  std::string meta(const char* column) {
    auto rows = conn.query_all(std::string("SELECT ") + column + " FROM cloud_queue_meta WHERE owner='acct'");
    if (!rows.ok() || rows->empty()) return "none";
    return db::sqlite::value_form(rows->front().columns.at(0));
  }
  // Counts the rows of all owners, not just acct.
  long long rows_of(const char* table) {
    auto rows = conn.query_all(std::string("SELECT COUNT(*) FROM ") + table);
    return std::get<std::int64_t>(rows->front().columns.at(0));
  }
};

// With nothing to convert, the existing header row is removed rather than kept, and the meta row
// starts at format 2 with no hash or notice.
TEST_F(QueueCopy, NoOlderCopyClearsTheRowsAndWritesABareMetaRow) {
  workspace(std::nullopt);
  ASSERT_TRUE(
      conn.execute("INSERT INTO cloud_queue_header(owner,version,device_id,cursor) VALUES('acct',1,'d','0')").ok());
  ASSERT_TRUE(migrate_queue_copy(conn, "acct", hooks).ok());
  EXPECT_EQ(rows_of("cloud_queue_header"), 0);
  EXPECT_EQ(meta("format"), "Integer(2)");
  EXPECT_EQ(meta("notice"), "Null");
  EXPECT_EQ(meta("legacy_hash"), "Null");
  EXPECT_EQ(meta("copy_stale"), "Integer(0)");
  EXPECT_EQ(meta("error"), R"(Text("e"))");
}

// A copy that cannot be parsed is no failure of the call: it returns ok, keeps the existing rows
// and records the problem. The generation and hash of the copy are stored too.
TEST_F(QueueCopy, AnUnreadableCopyIsRecordedAsTheProblemAndLeavesTheRows) {
  workspace("not json");
  ASSERT_TRUE(
      conn.execute("INSERT INTO cloud_queue_header(owner,version,device_id,cursor) VALUES('acct',1,'d','0')").ok());
  ASSERT_TRUE(migrate_queue_copy(conn, "acct", hooks).ok());
  EXPECT_EQ(rows_of("cloud_queue_header"), 1);
  // Matches the start of the text alone, as rfind with position 0 can match nowhere else.
  EXPECT_EQ(meta("problem").rfind(R"(Text("CLOUD_QUEUE_UNREADABLE: )", 0), 0u) << meta("problem");
  EXPECT_EQ(meta("notice"), R"(Text("{\"at\":1000,\"code\":\"CLOUD_QUEUE_OLDER_COPY_UNREADABLE\"}"))");
  EXPECT_EQ(meta("copy_stale"), "Integer(1)");
  EXPECT_EQ(meta("legacy_generation"), "Integer(3)");
  // The hash is taken over the raw text of the copy, so it exists even when the JSON cannot be
  // parsed.
  EXPECT_EQ(meta("legacy_hash"), "Text(\"" + sha256_hex("not json") + "\")");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("Cloud queue migration failed: ", 0), 0u);
}

// The notice and the stale mark depend on a header row being there. The same bad copy as above
// gives neither when no rows were kept.
TEST_F(QueueCopy, WithoutAHeaderAnUnreadableCopyWritesNoNotice) {
  workspace("not json");
  ASSERT_TRUE(migrate_queue_copy(conn, "acct", hooks).ok());
  EXPECT_EQ(meta("notice"), "Null");
  EXPECT_EQ(meta("copy_stale"), "Integer(0)");
}

// Two repairs give a count of 2, but kinds lists just task: the extra top-level field belongs to
// no record, and its log line says queue instead. The rows now differ from the copy, so copy_stale
// is 1.
TEST_F(QueueCopy, ARepairedCopyBecomesRowsWithARepairNotice) {
  workspace(R"({"version":1,"owner":"acct","deviceId":"d","cursor":"0","extra":true,
                "desired":{"[\"task\",\"t1\"]":{"entityType":"task","entityId":"t1","data":{},"title":"x"}},
                "remote":{},"dirty":{}})");
  ASSERT_TRUE(migrate_queue_copy(conn, "acct", hooks).ok());
  EXPECT_EQ(meta("notice"),
            R"(Text("{\"at\":1000,\"code\":\"CLOUD_QUEUE_REPAIRED\",\"count\":2,\"kinds\":[\"task\"]}"))");
  EXPECT_EQ(meta("copy_stale"), "Integer(1)");
  EXPECT_EQ(rows_of("cloud_queue_entities"), 1);
  EXPECT_EQ(rows_of("cloud_queue_header"), 1);
  EXPECT_EQ(lines, (std::vector<std::string>{"Cloud queue migration repaired queue: dropped field extra",
                                             "Cloud queue migration repaired task: dropped field desired.title"}));
}

// The header names no blockFormat. The note_block key under restored is enough to raise the format
// to 3, and this is no repair, so no notice follows.
TEST_F(QueueCopy, ABlockDocumentCopyMigratesToFormatThree) {
  workspace(R"({"version":1,"owner":"acct","deviceId":"d","cursor":"0","desired":{},"remote":{},"dirty":{},
                "restored":{"[\"note_block\",\"n1\"]":1}})");
  ASSERT_TRUE(migrate_queue_copy(conn, "acct", hooks).ok());
  EXPECT_EQ(meta("format"), "Integer(3)");
  EXPECT_EQ(meta("notice"), "Null");
  EXPECT_EQ(meta("copy_stale"), "Integer(0)");
}

// First the meta generation 7 beats the workspace's 3 and moves on to 8. Then the workspace's 12
// beats that and is taken as it is.
TEST_F(QueueCopy, TheGenerationNeverGoesBack) {
  workspace(std::nullopt, 3);
  ASSERT_TRUE(
      conn.execute("INSERT INTO cloud_queue_meta(owner,format,generation,legacy_generation) VALUES('acct',2,7,0)")
          .ok());
  ASSERT_TRUE(migrate_queue_copy(conn, "acct", hooks).ok());
  EXPECT_EQ(meta("generation"), "Integer(8)");
  ASSERT_TRUE(conn.execute("UPDATE cloud_workspaces SET generation=12").ok());
  ASSERT_TRUE(migrate_queue_copy(conn, "acct", hooks).ok());
  EXPECT_EQ(meta("generation"), "Integer(12)");
}

// A missing workspace row is an error, unlike a row whose copy is NULL, which migrates to an empty
// queue.
TEST_F(QueueCopy, AnOwnerWithoutWorkspaceRowFails) {
  EXPECT_EQ(migrate_queue_copy(conn, "nobody", hooks).error(), "Cloud workspace metadata missing");
}

// Both diagnostic hooks write to the same lines, so the empty list at the end covers the schema
// step and the queue migration over both runs.
TEST_F(QueueCopy, TheSchemaStepMigratesOlderCopiesThroughTheInstalledMigrator) {
  workspace(R"({"version":1,"owner":"acct","deviceId":"d","cursor":"9","desired":{},"remote":{},"dirty":{}})");
  db::MigrateHooks schema_hooks;
  schema_hooks.diagnostic = [this](const std::string& l) { lines.push_back(l); };
  schema_hooks.migrate_queue_copy = [this](db::sqlite::Connection& c, const std::string& owner) {
    return migrate_queue_copy(c, owner, hooks);
  };
  ASSERT_TRUE(db::schema_migrate(conn, schema_hooks).ok());
  EXPECT_EQ(rows_of("cloud_queue_header"), 1);
  EXPECT_EQ(meta("legacy_generation"), "Integer(3)");
  EXPECT_EQ(rows_of("cloud_queue_meta"), 2);  // "local" and "acct"
  // The next open finds the copy migrated and leaves the queue alone.
  ASSERT_TRUE(conn.execute("UPDATE cloud_queue_header SET cursor='10'").ok());
  // The cursor was set to 10 by hand while the copy still says 9, so a second conversion would
  // show as a return to 9.
  ASSERT_TRUE(db::schema_migrate(conn, schema_hooks).ok());
  auto cursor = conn.query_all("SELECT cursor FROM cloud_queue_header");
  EXPECT_EQ(std::get<std::string>(cursor->front().columns[0]), "10");
  EXPECT_TRUE(lines.empty());
}

TEST(DecodeQueueCopy, ConflictsAreRepairedAfterTheRecords) {
  auto decoded = decode_queue_copy("acct", R"({"version":1,"owner":"acct","deviceId":"d","cursor":"0",
      "desired":{},"remote":{},"dirty":{},
      "conflicts":[{"request":{"operationId":"a"},"reply":{},"note":1},{"request":{},"reply":{}}]})");
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  // The first conflict loses its extra field and stays; the second has no operationId and is
  // dropped, which leaves one in the list.
  ASSERT_EQ(decoded->notes.size(), 2u);
  EXPECT_EQ(decoded->notes[0].detail, "dropped field conflict.note");
  EXPECT_EQ(decoded->notes[1].detail, "dropped a conflict: Invalid cloud queue state");
  EXPECT_EQ(decoded->split.conflicts.size(), 1u);
  // Credentials are not repaired. They fail the whole decoding, even inside an unknown member such
  // as x, where an ordinary unknown field would just be dropped with a note.
  EXPECT_EQ(decode_queue_copy("acct", R"({"version":1,"owner":"acct","desired":{},"remote":{},"dirty":{},
                                          "x":{"password":1}})")
                .error(),
            "Structured credentials cannot be synchronized");
}

}  // namespace
}  // namespace zarp::cloud_queue
