/*
 * Checks how the active owner's queue state is read and how an owner's queue is prepared from the
 * stored workspace state. Most tests write rows with plain SQL and compare the printed JSON, so
 * they fix the column meanings as well as the member order. Reads go through run_cloud_metadata,
 * run_cloud_snapshot or read_active_owner_state. A blocked queue is a successful read that carries
 * a message, while unreadable columns or missing metadata are errors.
 */
#include <gtest/gtest.h>

#include "queue_fixture.h"
#include "zarp/cloud_queue/queue_rows.h"
#include "zarp/cloud_workspace/owner_state.h"
#include "zarp/cloud_workspace/workspace_state.h"
#include "zarp/db/document_rows.h"

namespace zarp::cloud_workspace {
namespace {

using testing::j;

struct QueueReaders : testing::QueueDatabase {};

TEST_F(QueueReaders, TheLocalWorkspaceGetsItsMetaRowOnFirstReadAndHasNoState) {
  // No account has been made active, so the local owner answers with generation 0.
  auto state = run_cloud_metadata(conn, std::nullopt);
  ASSERT_TRUE(state.ok()) << state.error();
  EXPECT_EQ(write_cloud_workspace_state(*state),
            R"({"owner":"local","generation":"0","state":null,"document":null,"error":null})");
  // The read is also a write: it has inserted the meta row that was missing.
  EXPECT_EQ(count("cloud_queue_meta"), 1u);
}

TEST_F(QueueReaders, AKnownGenerationAnswersOnlyThatNothingChanged) {
  make_cloud_owner("acct", 5);
  // The caller already holds generation 5, so the state is left null and stateUnchanged tells it
  // to keep its copy.
  auto same = run_cloud_metadata(conn, std::string("5"));
  ASSERT_TRUE(same.ok());
  EXPECT_EQ(write_cloud_workspace_state(*same),
            R"({"owner":"acct","generation":"5","state":null,"document":null,"error":null,"stateUnchanged":true})");
  // The known generation is compared as text. 05 does not match 5, so the full state is sent.
  auto padded = run_cloud_metadata(conn, std::string("05"));
  ASSERT_TRUE(padded.ok());
  EXPECT_FALSE(padded->state_unchanged.has_value());
  ASSERT_TRUE(padded->state.has_value());
  EXPECT_EQ(dump_json(*padded->state),
            R"({"conflicts":[],"cursor":"0","desired":{},"deviceId":"device-1","dirty":{},"inFlight":null,)"
            R"("owner":"acct","remote":{},"version":1})");
}

TEST_F(QueueReaders, TheStateIsRebuiltFromRowsWithEveryPart) {
  make_cloud_owner("acct", 0, j(R"({"pushLimit":2.5,"workspaceEpoch":"e1"})"));
  // The row mixes the two kinds of null. The JSON null in desired gives no desired part, the one
  // in dirty_record gives a null record, and the SQL NULL in pending_since drops that member.
  run(R"(INSERT INTO cloud_queue_entities(owner,key,kind,entity_id,desired,remote_revision,remote_deleted,remote_data,
           dirty,dirty_base,dirty_record,changed_at,pending_since,quarantine,restored,dirty_legacy)
         VALUES('acct','["task","t1"]','task','t1','null','4',NULL,'{"a":1}',1,'4','null',10,NULL,'{"q":1}',2,NULL);
         INSERT INTO cloud_queue_conflicts(owner,seq,operation_id,request,reply,keys)
         VALUES('acct',1,'o2','null','{}',NULL),('acct',0,'o1','{"operationId":"o1"}','{}','["k"]');)");
  auto state = run_cloud_snapshot(conn);
  ASSERT_TRUE(state.ok()) << state.error();
  EXPECT_FALSE(state->document.has_value());
  const Json& s = *state->state;
  EXPECT_EQ(s["pushLimit"], 2.5);
  EXPECT_EQ(s["workspaceEpoch"], "e1");
  EXPECT_TRUE(s["desired"].empty());
  EXPECT_EQ(dump_json(s["remote"]), R"({"[\"task\",\"t1\"]":{"data":{"a":1},"deleted":false,"entityId":"t1",)"
                                    R"("entityType":"task","revision":"4"}})");
  EXPECT_EQ(dump_json(s["dirty"]), R"({"[\"task\",\"t1\"]":{"baseRevision":"4","changedAt":10,"record":null}})");
  EXPECT_EQ(dump_json(s["quarantine"]), R"({"[\"task\",\"t1\"]":{"q":1}})");
  EXPECT_EQ(dump_json(s["restored"]), R"({"[\"task\",\"t1\"]":2})");
  // The rows were inserted with seq 1 first but come back by seq, and the conflict whose keys are
  // NULL has no keys member.
  EXPECT_EQ(dump_json(s["conflicts"]),
            R"([{"keys":["k"],"reply":{},"request":{"operationId":"o1"}},{"reply":{},"request":null}])");
}

TEST_F(QueueReaders, BlockedQueuesAnswerTheirProblemAndNoState) {
  make_cloud_owner("acct");
  // The format alone blocks the queue; its header row is still there, yet no state is returned.
  run("UPDATE cloud_queue_meta SET format=4");
  auto state = run_cloud_metadata(conn, std::nullopt);
  ASSERT_TRUE(state.ok());
  EXPECT_FALSE(state->state.has_value());
  EXPECT_EQ(state->error, std::optional<std::string>("CLOUD_QUEUE_FORMAT_UNSUPPORTED"));

  // With format 2 restored, the stored problem text becomes the message.
  run("UPDATE cloud_queue_meta SET format=2, problem='CLOUD_QUEUE_UNREADABLE: x'; DELETE FROM cloud_queue_header");
  auto owner = read_active_owner_state(conn);
  ASSERT_TRUE(owner.ok());
  EXPECT_TRUE(owner->blocked);
  EXPECT_EQ(owner->message, std::optional<std::string>("CLOUD_QUEUE_UNREADABLE: x"));
}

TEST_F(QueueReaders, UnreadableColumnsFailTheWholeRead) {
  make_cloud_owner("acct");
  // A lone brace is not valid JSON, and the error passes on the parser's position.
  run("UPDATE cloud_queue_header SET in_flight='{'");
  auto state = run_cloud_metadata(conn, std::nullopt);
  ASSERT_FALSE(state.ok());
  EXPECT_NE(state.error().find("line 1 column"), std::string::npos) << state.error();
  // The header has to be readable again, or the entity row below would not be reached. That row is
  // dirty without a base revision.
  run("UPDATE cloud_queue_header SET in_flight=NULL");
  run(R"(INSERT INTO cloud_queue_entities(owner,key,kind,entity_id,dirty) VALUES('acct','["task","t"]','task','t',1))");
  EXPECT_EQ(run_cloud_metadata(conn, std::nullopt).error(), "Invalid cloud queue state");
}

TEST_F(QueueReaders, TheSnapshotCarriesTheStoredDocument) {
  // No account is needed for this: the stored document comes with the local owner's snapshot as
  // well.
  ASSERT_TRUE(db::replace_document_rows(conn, j(R"({"view":"day"})")).ok());
  auto state = run_cloud_snapshot(conn);
  ASSERT_TRUE(state.ok());
  ASSERT_TRUE(state->document.has_value());
  EXPECT_EQ((*state->document)["view"], "day");
}

TEST_F(QueueReaders, ActiveOwnerWithoutWorkspaceRowIsMissingMetadata) {
  // Makes an owner active that has no row in cloud_workspaces.
  activate("ghost");
  EXPECT_EQ(read_active_owner_state(conn).error(), "Cloud workspace metadata missing");
}

TEST_F(QueueReaders, PreparingAQueueUsesTheCallersTransactionOrItsOwn) {
  // The queue exists only as JSON in the workspace row at this point, with no header or meta row.
  run(R"(INSERT INTO cloud_workspaces(owner,state) VALUES('acct','{"version":1,"owner":"acct","deviceId":"d","cursor":"0","desired":{},"remote":{},"dirty":{}}'))");
  {
    // Inside an open transaction the new rows are visible at once but must vanish with the
    // caller's rollback. Had the call committed by itself, the counts after this block would not
    // be 0.
    auto tx = conn.begin();
    ASSERT_TRUE(tx.ok());
    ASSERT_TRUE(prepare_owner_queue(conn, "acct").ok());
    EXPECT_EQ(count("cloud_queue_header"), 1u);
    ASSERT_TRUE(tx->rollback().ok());
  }
  EXPECT_EQ(count("cloud_queue_header"), 0u);
  EXPECT_EQ(count("cloud_queue_meta"), 0u);

  // With no transaction open, the same call must leave its rows in place.
  ASSERT_TRUE(prepare_owner_queue(conn, "acct").ok());
  EXPECT_EQ(count("cloud_queue_header"), 1u);
  EXPECT_EQ(prepare_owner_queue(conn, "nobody").error(), "Cloud workspace metadata missing");
  // The refused owner has added no meta row, so the count is still the one for acct.
  EXPECT_EQ(count("cloud_queue_meta"), 1u);
}

}  // namespace
}  // namespace zarp::cloud_workspace
