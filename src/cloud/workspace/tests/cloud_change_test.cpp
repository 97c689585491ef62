/*
 * Exercises apply_cloud_change on a queue owned by acct at generation 7. The tests cover the owner
 * and generation checks, the replacement of rows, the refusal of malformed changes, queues that
 * cannot be used, and the storing of a merged document. An accepted change raises the generation
 * by one, so a second call in the same test has to pass the new number. A refused change must
 * leave the generation, the recorded error and the rows as they were.
 */
#include <gtest/gtest.h>

#include "queue_fixture.h"
#include "zarp/base/failure_codes.h"
#include "zarp/cloud_workspace/cloud_change.h"

namespace zarp::cloud_workspace {
namespace {

using testing::j;

// The defaults of apply match the seeded owner and generation, so a test spells out only the one
// it wants to be wrong.
struct CloudChange : testing::QueueDatabase {
  void SetUp() override {
    make_cloud_owner("acct", 7);
    // The seed gives every test something to lose: one entity row, an old error that an accepted
    // change clears, and a notice that must survive it.
    run(R"(INSERT INTO cloud_queue_entities(owner,key,kind,entity_id,restored) VALUES('acct','["task","t1"]','task','t1',1);
           UPDATE cloud_queue_meta SET error='old', notice='{"code":"CLOUD_QUEUE_REPAIRED"}' WHERE owner='acct')");
  }
  Result<CloudChangeResult> apply(const Json& change, const std::string& generation = "7",
                                  const std::string& owner = "acct") {
    return apply_cloud_change(conn, owner, generation, change, std::nullopt, false);
  }
  std::string meta(const char* column) {
    return scalar(std::string("SELECT ") + column + " FROM cloud_queue_meta WHERE owner='acct'");
  }
};

TEST_F(CloudChange, OwnerAndGenerationMustBeTheOnesTheFrontEndRead) {
  // Both values are wrong here and the owner's error is returned, so the owner is checked before
  // the generation.
  EXPECT_EQ(apply(j("{}"), "8", "other").error(), "CLOUD_STALE_ACCOUNT");
  EXPECT_EQ(apply(j("{}"), "8").error(), "CLOUD_LOCAL_CHANGED");
  // The generation has to match in its exact text: 07 is refused although it equals 7 as a number.
  EXPECT_EQ(apply(j("{}"), "07").error(), "CLOUD_LOCAL_CHANGED");
  EXPECT_EQ(generation("acct"), 7);
}

TEST_F(CloudChange, AnEmptyChangeCountsAndClearsTheErrorOnly) {
  auto applied = apply(j("{}"));
  ASSERT_TRUE(applied.ok()) << applied.error();
  // Even a change with no members moves the generation, from 7 to 8.
  EXPECT_EQ(applied->generation, "8");
  EXPECT_EQ(dump_json(*applied->notice), R"({"code":"CLOUD_QUEUE_REPAIRED"})");
  EXPECT_EQ(meta("error"), "NULL");
  EXPECT_EQ(meta("copy_stale"), "0");
  // An empty row list counts as no row change, so copy_stale stays 0; the next test shows real
  // rows setting it to 1.
  ASSERT_TRUE(apply(j(R"({"rows":[]})"), "8").ok());
  EXPECT_EQ(meta("copy_stale"), "0");
}

TEST_F(CloudChange, RowsReplaceRecordsAndTheLaterRowOfAKeyWins) {
  // The key for t2 comes twice, with 1 and then 5, and must end as 5. The null entry deletes the
  // seeded t1, which leaves a single row for the query below.
  auto applied = apply(j(R"({"rows":[
      {"key":"[\"task\",\"t2\"]","entry":{"restored":1}},
      {"key":"[\"task\",\"t2\"]","entry":{"restored":5}},
      {"key":"[\"task\",\"t1\"]","entry":null}]})"));
  ASSERT_TRUE(applied.ok()) << applied.error();
  EXPECT_EQ(scalar("SELECT key || ':' || restored FROM cloud_queue_entities"), R"(["task","t2"]:5)");
  EXPECT_EQ(meta("copy_stale"), "1");
}

TEST_F(CloudChange, MalformedChangesAreRefusedAndLeaveEverything) {
  struct Case {
    const char* change;
    const char* error;
  };
  // The cases share one database without a reset, which works only because a refusal writes
  // nothing.
  const Case cases[] = {
      {R"({"rows":[{"key":7}]})", "Invalid cloud queue change"},
      {R"({"rows":[{"key":"[\"task\",\"t1\"]","entry":{"extra":1}}]})", "Unknown cloud queue field: entry.extra"},
      {R"({"rows":[{"key":"[\"task\",\"t1\"]","entry":[]}]})", "Invalid cloud queue state"},
      {R"({"header":[]})", "Invalid cloud queue change"},
      {R"({"conflicts":{}})", "Invalid cloud queue change"},
      {R"({"rows":[{"key":"[\"task\",\"t1\"]","entry":{"desired":{"data":{"Client_Secret":"x"}}}}]})",
       "Structured credentials cannot be synchronized"},
      {R"({"header":{"version":1,"owner":"acct","deviceId":"d"}})", "Invalid cloud queue state"},
  };
  for (const auto& c : cases) EXPECT_EQ(apply(j(c.change)).error(), c.error) << c.change;
  // Checked once after the loop, so a write by any of the cases would show here.
  EXPECT_EQ(generation("acct"), 7);
  EXPECT_EQ(meta("error"), "old");
  EXPECT_EQ(count("cloud_queue_entities"), 1u);
}

TEST_F(CloudChange, AQueueThatCannotBeUsedRefusesTheChange) {
  run("UPDATE cloud_queue_meta SET format=4");
  EXPECT_EQ(apply(j("{}")).error(), "CLOUD_QUEUE_FORMAT_UNSUPPORTED");
  // The format goes back to 2 so that the unsupported format no longer answers first and the
  // missing header can be reached.
  run("UPDATE cloud_queue_meta SET format=2; DELETE FROM cloud_queue_header");
  EXPECT_EQ(apply(j("{}")).error(), "Cloud queue missing for account");
}

TEST_F(CloudChange, AMergedDocumentIsStoredWithoutCredentialsAndReadBack) {
  // The helper passes no document, so this test makes the call itself.
  auto applied = apply_cloud_change(
      conn, "acct", "7", j("{}"),
      j(R"({"view":"day","tasks":[{"id":"t1","projectId":"p","title":"x","hours":1,"clientSecret":"s","Client_Secret":"k"}],
            "plugins":{"p":{"apiKey":"z"}}})"),
      true);
  ASSERT_TRUE(applied.ok()) << applied.error();
  ASSERT_TRUE(applied->document.has_value());
  const Json& task = (*applied->document)["tasks"][0];
  EXPECT_EQ(task.count("clientSecret"), 0u);
  EXPECT_EQ(task["Client_Secret"], "k");
  // Only the credential is taken out; the plugin's own entry stays as an empty object.
  EXPECT_EQ(dump_json((*applied->document)["plugins"]), R"({"p":{}})");
}

// The refusals the front end branches on carry their shared code as kind,
// including a blocked queue's, whose text comes from the queue's row.
TEST_F(CloudChange, RefusalsWithASharedCodeCarryItsKind) {
  // The order of these cases matters because their SQL adds up. The last case only clears the
  // problem text and relies on the case before it having set format 2 and deleted the header.
  const struct {
    const char* name;
    const char* sql;  // run before the change
    const char* generation;
    const char* owner;
    std::string text;
    FailureKind kind;
  } cases[] = {
      {"another owner", "", "7", "other", "CLOUD_STALE_ACCOUNT", failure_kind(FailureCode::cloud_stale_account)},
      {"another generation", "", "8", "acct", "CLOUD_LOCAL_CHANGED", failure_kind(FailureCode::cloud_local_changed)},
      {"newer format", "UPDATE cloud_queue_meta SET format=4", "7", "acct", "CLOUD_QUEUE_FORMAT_UNSUPPORTED",
       failure_kind(FailureCode::cloud_queue_format_unsupported)},
      {"unreadable older copy",
       "UPDATE cloud_queue_meta SET format=2, problem='CLOUD_QUEUE_UNREADABLE: x'; DELETE FROM cloud_queue_header", "7",
       "acct", "CLOUD_QUEUE_UNREADABLE: x", failure_kind(FailureCode::cloud_queue_unreadable)},
      {"no queue", "UPDATE cloud_queue_meta SET problem=NULL", "7", "acct", "Cloud queue missing for account",
       FailureKind{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (*c.sql) run(c.sql);
    auto refused = apply(j("{}"), c.generation, c.owner);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), c.text);
    // A missing queue has no shared code, so its kind must be the default one even though it
    // carries an error text.
    EXPECT_EQ(refused.failure_kind().name, c.kind.name);
  }
}

}  // namespace
}  // namespace zarp::cloud_workspace
