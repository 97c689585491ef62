/*
 * Tests how a projection, the set of records the front end wants stored, changes an owner's queue.
 * A full projection treats a record it leaves out as removed, while a delta names its upserts and
 * removals. The database tests go through apply_cloud_projection and then look at the returned
 * rows, the entity columns and the generation. The last tests call set_desired_part,
 * index_in_flight_mutations and compare_block_format directly, without a database. An accepted
 * save raises the generation even when no row changes.
 */
#include <gtest/gtest.h>

#include "queue_fixture.h"
#include "zarp/cloud_workspace/projection.h"

namespace zarp::cloud_workspace {
namespace {

using testing::full_projection;
using testing::j;
using testing::task_record;

// The save time is fixed so that pending and changed times can be compared exactly.
constexpr std::int64_t kNow = 5000;

// The owner starts at generation 1 with no entity rows, so the first accepted save returns 2.
struct Projection : testing::QueueDatabase {
  void SetUp() override { make_cloud_owner("acct", 1); }
  Result<ProjectionResult> full(const Json& projection, std::optional<std::string> error = std::nullopt) {
    return apply_cloud_projection(conn, {ProjectionInput::Form::full, projection}, std::string("acct"), error, kNow);
  }
  Result<ProjectionResult> delta(const Json& value) {
    return apply_cloud_projection(conn, {ProjectionInput::Form::delta, value}, std::string("acct"), std::nullopt, kNow);
  }
  // The key is pasted between single quotes, so it must not contain one. A NULL column reads as
  // NULL in capitals, which differs from the JSON text null.
  std::string entity(const std::string& key, const char* column) {
    return scalar(std::string("SELECT ") + column + " FROM cloud_queue_entities WHERE key='" + key + "'");
  }
};

// Fills in every member a delta must have. The block format is left out, so a test that needs it
// adds it afterwards.
Json delta_of(const Json& upsert, const Json& remove) {
  return Json{{"upsert", upsert}, {"remove", remove}, {"held", Json::array()}, {"holdWorkspace", false}};
}

TEST_F(Projection, WithoutProjectionOnlyACloudErrorIsRecorded) {
  // With neither a projection nor an error there is nothing to save, and the call is refused.
  EXPECT_EQ(apply_cloud_projection(conn, {}, std::string("acct"), std::nullopt, kNow).error(),
            "Cloud projection missing for an active account");
  // The text is longer than what is kept: of the 290 letters 200 are stored, and the accented tail
  // is cut off with the rest.
  const std::string long_error = std::string(290, 'x') + "éééééééééé";
  auto saved = apply_cloud_projection(conn, {}, std::string("acct"), long_error, kNow);
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(saved->previous, "1");
  EXPECT_EQ(saved->generation, "2");
  EXPECT_TRUE(saved->rows.empty());
  EXPECT_EQ(scalar("SELECT error FROM cloud_queue_meta WHERE owner='acct'"), std::string(200, 'x'));
}

TEST_F(Projection, AnUnchangedFullProjectionWritesNoRowButCountsTheSave) {
  // The next save sends the same members in another order, and objects compare equal whatever
  // their member order.
  const Json projection = full_projection(Json::array({task_record("t1", j(R"({"b":1,"a":[1.5]})"))}));
  ASSERT_TRUE(full(projection).ok());
  // Reset by hand so that the check below shows whether a save without row changes sets it again.
  run("UPDATE cloud_queue_meta SET copy_stale=0");
  auto again = full(full_projection(Json::array({task_record("t1", j(R"({"a":[1.5],"b":1})"))})));
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_TRUE(again->rows.empty());
  // Two accepted saves have moved the generation from 1 to 3, the second without writing a row.
  EXPECT_EQ(again->generation, "3");
  EXPECT_EQ(scalar("SELECT copy_stale FROM cloud_queue_meta WHERE owner='acct'"), "0");
  // An integer is not the same value as the equal float.
  auto changed = full(full_projection(Json::array({task_record("t1", j(R"({"a":[1.5],"b":1.0})"))})));
  ASSERT_TRUE(changed.ok());
  EXPECT_EQ(changed->rows.size(), 1u);
}

TEST_F(Projection, ARecordMissingFromAFullProjectionIsRemoved) {
  ASSERT_TRUE(full(full_projection(Json::array({task_record("t1", j("{}"))}))).ok());
  // Never pushed: the desired part goes and with it the row.
  auto removed = full(full_projection(j("[]")));
  ASSERT_TRUE(removed.ok());
  // A null entry tells the caller that the row is gone.
  EXPECT_EQ(dump_json(save_result_json(*removed)["rows"]), R"([{"entry":null,"key":"[\"task\",\"t1\"]"}])");
  EXPECT_EQ(count("cloud_queue_entities"), 0u);

  // Known to the server: a pending removal against the server's revision.
  run(R"(INSERT INTO cloud_queue_entities(owner,key,kind,entity_id,desired,remote_revision,remote_deleted,remote_data)
         VALUES('acct','["task","t2"]','task','t2','{"x":1}','9',0,'{"x":1}'))");
  // The server knows t2 at revision 9, so the row has to stay until the removal is pushed. Its
  // desired part is cleared, and the pending change takes 9 as its base.
  ASSERT_TRUE(full(full_projection(j("[]"))).ok());
  EXPECT_EQ(entity(R"(["task","t2"])", "desired"), "NULL");
  EXPECT_EQ(entity(R"(["task","t2"])", "dirty_base"), "9");
  // This is the JSON text null, the mark of a pending removal, and not an SQL NULL.
  EXPECT_EQ(entity(R"(["task","t2"])", "dirty_record"), "null");
  EXPECT_EQ(entity(R"(["task","t2"])", "pending_since"), std::to_string(kNow));
}

TEST_F(Projection, HeldRecordsKeepTheirDesiredPart) {
  ASSERT_TRUE(full(full_projection(Json::array({task_record("t1", j(R"({"v":1})"))}))).ok());
  // The hold covers both tasks without naming them in held. The stored t1 keeps v 1 although the
  // projection says 2, whereas t2 has no desired part to keep and is stored as sent.
  Json held = full_projection(Json::array({task_record("t1", j(R"({"v":2})")), task_record("t2", j("{}"))}));
  held["holdWorkspace"] = true;
  auto saved = full(held);
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(entity(R"(["task","t1"])", "desired"), R"({"v":1})");
  EXPECT_EQ(entity(R"(["task","t2"])", "desired"), "{}");
}

TEST_F(Projection, ProjectionsAreCheckedBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    Json projection;
    const char* error;
  };
  // Each entry has a single defect, so the error text shows which check caught it. They run on one
  // database in turn, and a refusal must therefore leave nothing behind for the next.
  const Case cases[] = {
      {"records not a list", j(R"({"held":[],"holdWorkspace":false})"), "Missing cloud records"},
      {"no held list", j(R"({"records":[],"holdWorkspace":false})"), "Missing cloud held records"},
      {"a held number", j(R"({"records":[],"held":[1],"holdWorkspace":false})"), "Invalid cloud held key"},
      {"no hold flag", j(R"({"records":[],"held":[]})"), "Missing cloud workspace hold"},
      {"id of 201 bytes", full_projection(Json::array({task_record(std::string(201, 'a'), j("{}"))})),
       "Invalid cloud projection"},
      {"id with a tab", full_projection(Json::array({task_record("a\tb", j("{}"))})), "Invalid cloud projection"},
      {"id with U+0085", full_projection(Json::array({task_record("a\u0085b", j("{}"))})), "Invalid cloud projection"},
      {"unknown kind", full_projection(j(R"([{"entityType":"page","entityId":"p","data":{}}])")),
       "Invalid cloud projection"},
      {"numeric id", full_projection(j(R"([{"entityType":"task","entityId":1,"data":{}}])")),
       "Invalid cloud entity ID"},
      {"no type", full_projection(j(R"([{"entityId":"t","data":{}}])")), "Invalid cloud entity type"},
      {"twice the same key", full_projection(Json::array({task_record("t", j("{}")), task_record("t", j("{}"))})),
       "Duplicate cloud entity"},
      {"a block format the header lacks", j(R"({"records":[],"held":[],"holdWorkspace":false,"blockFormat":2})"),
       "CLOUD_LOCAL_CHANGED"},
      {"an extra member of a record", full_projection(j(R"([{"entityType":"task","entityId":"t","data":{},"x":1}])")),
       "Unknown cloud queue field: desired.x"},
  };
  for (const auto& c : cases) {
    auto saved = full(c.projection);
    // A projection that is wrongly accepted shows up as an empty text here, since error is read
    // only from a failed result.
    EXPECT_EQ(saved.ok() ? "" : saved.error(), c.error) << c.name;
  }
  // The generation is still 1 after all the cases, so a refused projection is not counted as a
  // save.
  EXPECT_EQ(generation("acct"), 1);
  EXPECT_EQ(count("cloud_queue_entities"), 0u);
}

TEST_F(Projection, DeltasUpsertAndRemoveInKeyOrder) {
  // Both lists must be present even when there is nothing to put in them; leaving one out is an
  // error and does not mean an empty list.
  EXPECT_EQ(delta(j(R"({"remove":[],"held":[],"holdWorkspace":false})")).error(), "Missing cloud upserts");
  EXPECT_EQ(delta(j(R"({"upsert":[],"held":[],"holdWorkspace":false})")).error(), "Missing cloud removals");
  // The removal key is well formed, but page is not a known kind, so the kind is checked for
  // removals too.
  EXPECT_EQ(delta(delta_of(j("[]"), j(R"(["[\"page\",\"p\"]"])"))).error(), "Invalid cloud record key");
  EXPECT_EQ(delta(delta_of(Json::array({task_record("t", j("{}")), task_record("t", j("{}"))}), j("[]"))).error(),
            "Duplicate cloud entity");
  // A removal key may be longer than a projected id may be.
  const std::string long_key = R"(["task",")" + std::string(300, 'k') + R"("])";
  // Removing a key that has no row is accepted and stores nothing, as the final count of 2
  // confirms.
  ASSERT_TRUE(delta(delta_of(j("[]"), Json::array({long_key}))).ok());

  // The task t1 is both upserted and removed, and the upsert wins: its row is still there at the
  // end. The returned rows are sorted by key, so t1 comes before t2 although it was sent second,
  // and it is listed once.
  auto saved = delta(
      delta_of(Json::array({task_record("t2", j("{}")), task_record("t1", j("{}"))}), j(R"(["[\"task\",\"t1\"]"])")));
  ASSERT_TRUE(saved.ok()) << saved.error();
  ASSERT_EQ(saved->rows.size(), 2u);
  EXPECT_EQ(saved->rows[0]["key"], R"(["task","t1"])");
  EXPECT_EQ(count("cloud_queue_entities"), 2u);
}

TEST_F(Projection, BlockRecordsNeedTheHeadersBlockFormat) {
  const Json block = Json{{"entityType", "daily_block"}, {"entityId", "d1"}, {"data", Json::object()}};
  // Neither side has a block format, so the delta is accepted but its block is skipped without an
  // error.
  ASSERT_TRUE(delta(delta_of(Json::array({block}), j("[]"))).ok());
  EXPECT_EQ(count("cloud_queue_entities"), 0u);

  run("UPDATE cloud_queue_header SET block_format=2");
  Json with_format = delta_of(Json::array({block}), j("[]"));
  // The header now has format 2 and the delta still has none, which is a mismatch and no longer a
  // reason to skip the block.
  EXPECT_EQ(delta(with_format).error(), "CLOUD_LOCAL_CHANGED");
  with_format["blockFormat"] = 2;
  ASSERT_TRUE(delta(with_format).ok());
  EXPECT_EQ(count("cloud_queue_entities"), 1u);
  // The queue's own format must read 3 once the block has been stored.
  EXPECT_EQ(scalar("SELECT format FROM cloud_queue_meta WHERE owner='acct'"), "3");
}

// A page that cannot be projected as blocks is held; its blocks must stay
// too, or the page would reach other devices with its text gone.
TEST_F(Projection, AHeldPageHoldsItsBlocksInBothForms) {
  run("UPDATE cloud_queue_header SET block_format=2");
  // All records carry the same data, so sending n2 again later counts as unchanged and adds
  // nothing to the returned rows.
  auto record = [](const char* kind, const std::string& id) {
    return Json{{"entityType", kind}, {"entityId", id}, {"data", Json{{"v", 1}}}};
  };
  // A block's id is itself a JSON pair of page and block. Both blocks are called b1, so only the
  // page half tells them apart, and a hold on n1 has to look at that half.
  const std::string b1 = R"(["n1","b1"])";
  const std::string other = R"(["n2","b1"])";
  Json all = full_projection(
      Json::array({record("note", "n1"), record("note_block", b1), record("note", "n2"), record("note_block", other)}));
  all["blockFormat"] = 2;
  ASSERT_TRUE(full(all).ok());
  ASSERT_EQ(count("cloud_queue_entities"), 4u);

  // Three records are left out: the page n1, its block and the block of n2. The hold on n1 keeps
  // the first two, so a single removal remains.
  Json held = full_projection(Json::array({record("note", "n2")}));
  held["blockFormat"] = 2;
  held["held"] = Json::array({R"(["note","n1"])"});
  auto saved = full(held);
  ASSERT_TRUE(saved.ok()) << saved.error();
  ASSERT_EQ(saved->rows.size(), 1u);  // only the other page's block goes
  EXPECT_EQ(saved->rows[0]["key"], make_record_key("note_block", other));

  // Naming the held page's block in the removals must not get round the hold.
  Json removal = delta_of(Json::array(), Json::array({make_record_key("note_block", b1)}));
  removal["blockFormat"] = 2;
  removal["held"] = Json::array({R"(["note","n1"])"});
  auto kept = delta(removal);
  ASSERT_TRUE(kept.ok()) << kept.error();
  EXPECT_TRUE(kept->rows.empty());
  EXPECT_NE(entity(make_record_key("note_block", b1), "desired"), "");
}

// The entity is carried from step to step, so the order of the calls matters. set_desired_part
// returns whether it changed the record.
TEST(SetDesiredPart, PendingChangesKeepTheirBaseAndEarliestPendingTime) {
  cloud_queue::CloudQueueEntity record;
  record.remote = j(R"({"entityType":"task","entityId":"t","revision":"7","deleted":false,"data":{"v":0}})");
  const Json v1 = task_record("t", j(R"({"v":1})"));
  const Json v2 = task_record("t", j(R"({"v":2})"));
  // This is the first pending change, so its base is the server's revision 7 and both times are
  // the save time 100.
  ASSERT_TRUE(set_desired_part(record, nullptr, false, &v1, 100));
  EXPECT_EQ(
      dump_json(*record.dirty),
      R"({"baseRevision":"7","record":{"entityType":"task","entityId":"t","data":{"v":1}},"changedAt":100,"pendingSince":100})");
  (*record.dirty)["baseRevision"] = "5";
  // The base was set to 5 by hand so that keeping it can be told from taking 7 again. The save
  // time went back from 100 to 50: the pending time takes the earlier of the two, and the changed
  // time simply follows the save.
  ASSERT_TRUE(set_desired_part(record, nullptr, false, &v2, 50));
  EXPECT_EQ((*record.dirty)["baseRevision"], "5");
  EXPECT_EQ((*record.dirty)["pendingSince"], 50);
  EXPECT_EQ((*record.dirty)["changedAt"], 50);

  // Back to the server's data with nothing in flight: no pending change.
  const Json v0 = task_record("t", j(R"({"v":0})"));
  ASSERT_TRUE(set_desired_part(record, nullptr, false, &v0, 60));
  EXPECT_FALSE(record.dirty.has_value());

  // The same while the pushed batch carries v2: the change stays pending.
  record.dirty =
      j(R"({"baseRevision":"7","record":{"entityType":"task","entityId":"t","data":{"v":2}},"pendingSince":10})");
  // This puts back the state in which v2 has been saved locally, waiting since 10, and is also
  // what the pushed batch carries.
  record.desired = v2;
  const Json mutation = j(R"({"entityType":"task","entityId":"t","action":"put","data":{"v":2}})");
  // The server may still take over v2 from the batch, so going back to v0 has to be sent as a
  // change of its own. The old pending change was the one in flight, so the new one counts from 70
  // and not from 10.
  ASSERT_TRUE(set_desired_part(record, &mutation, false, &v0, 70));
  EXPECT_EQ((*record.dirty)["pendingSince"], 70);
  // The same call again finds nothing to change and reports false, so the pending time does not
  // move to 80.
  EXPECT_FALSE(set_desired_part(record, &mutation, false, &v0, 80));
}

TEST(InFlightMutations, TheLaterOfTwoItemsForOneKeyCounts) {
  // An item without an id and one that is not an object are skipped without an error. The put and
  // the delete share one key, and the delete comes later.
  const auto index = index_in_flight_mutations(j(R"({"mutations":[
      {"entityType":"task","entityId":"t","action":"put"},{"entityType":"task"},7,
      {"entityType":"task","entityId":"t","action":"delete"}]})"));
  ASSERT_EQ(index.size(), 1u);
  EXPECT_EQ(index.begin()->second["action"], "delete");
  // queue_import_projection passes null when its document has no inFlight member, and gets an
  // index with no entries.
  EXPECT_TRUE(index_in_flight_mutations(Json(nullptr)).empty());
}

TEST(BlockFormat, NullCountsAsAbsent) {
  // The first argument is the projection's format and the second the stored one. A difference is
  // an error, while the boolean of a match tells whether blocks are carried.
  EXPECT_EQ(compare_block_format(Json(nullptr), Json(2)).error(), "CLOUD_LOCAL_CHANGED");
  EXPECT_FALSE(*compare_block_format(Json(nullptr), Json(nullptr)));
  EXPECT_TRUE(*compare_block_format(Json(2), Json(2)));
  // The number type counts as well: 2.0 does not match the integer 2.
  EXPECT_FALSE(compare_block_format(Json(2.0), Json(2)).ok());
}

}  // namespace
}  // namespace zarp::cloud_workspace
