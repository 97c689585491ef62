/*
 * Tests the writing of queue header, records and conflicts to their tables, and the checks on the
 * JSON they come from. The storage tests write through the queue functions and read back with
 * plain SQL, comparing the typed form of a single value. The other tests need no database: they
 * pin which error wins when a header or state is wrong, and how a state splits.
 */
#include <gtest/gtest.h>

#include "test_folder.h"
#include "zarp/cloud_queue/json_values.h"
#include "zarp/cloud_queue/queue_rows.h"
#include "zarp/testing/json.h"

namespace zarp::cloud_queue {
namespace {

using db::sqlite::Value;

using zarp::test_support::j;

// The extra text is spliced in before the closing brace, so it must begin with a comma.
Json header(const std::string& extra = "") {
  return j(R"({"version":1,"owner":"acct","deviceId":"d","cursor":"0")" + extra + "}");
}

struct QueueStorage : ::testing::Test {
  db::testing::TestFolder dir;
  db::sqlite::Connection conn = db::testing::migrated_connection(dir.path);
  // The meta row starts at format 2, so that a test can see whether a write raises it to 3.
  void SetUp() override {
    ASSERT_TRUE(conn.execute("INSERT INTO cloud_queue_meta(owner,format,generation,legacy_generation) "
                             "VALUES('acct',2,0,0)")
                    .ok());
  }
  // Gives the first column of the first row in typed form, so Integer(2) and Text("2") differ.
  // "none" stands for no row or a failed query.
  std::string column(const std::string& sql) {
    auto rows = conn.query_all(sql);
    if (!rows.ok() || rows->empty()) return "none";
    return db::sqlite::value_form(rows->front().columns.at(0));
  }
};

// The first case has a foreign owner and an unknown key, and the key is reported, which proves
// that keys are checked before the owner. A version of 1.0 is refused although it equals 1,
// because it is not an integer.
TEST(QueueHeader, DecodingChecksKeysOwnerVersionAndTypesInOrder) {
  struct Case {
    std::string header;
    const char* error;
  };
  const Case cases[] = {
      {R"({"version":1,"owner":"other","foo":1})", "Unknown cloud queue field: header.foo"},
      {R"({"version":1,"owner":"other","deviceId":"d","cursor":"0"})", "CLOUD_STALE_ACCOUNT"},
      {R"({"version":2,"owner":"acct","deviceId":"d","cursor":"0"})", "Invalid cloud queue state"},
      {R"({"version":1.0,"owner":"acct","deviceId":"d","cursor":"0"})", "Invalid cloud queue state"},
      {header(R"(,"blockFormat":3)").dump(), "Invalid cloud queue state"},
      {header(R"(,"pushLimit":"5")").dump(), "Invalid cloud queue state"},
      {header(R"(,"inFlight":[])").dump(), "Invalid cloud queue state"},
      {R"({"version":1,"owner":"acct","cursor":"0"})", "Invalid cloud queue state"},
  };
  for (const auto& c : cases) {
    auto decoded = decode_queue_header("acct", j(c.header));
    EXPECT_EQ(decoded.ok() ? "" : decoded.error(), c.error) << c.header;
  }
}

// A null blockFormat counts as absent and leaves format 2; the value 2 raises the queue to format
// 3, a different number from the one in the header. The fraction in pushLimit is kept.
TEST_F(QueueStorage, AHeaderWithABlockFormatRaisesTheQueueFormat) {
  ASSERT_TRUE(write_queue_header(conn, "acct", header(R"(,"blockFormat":null,"pushLimit":2.5)")).ok());
  EXPECT_EQ(column("SELECT format FROM cloud_queue_meta"), "Integer(2)");
  EXPECT_EQ(column("SELECT push_limit FROM cloud_queue_header"), "Real(2.5)");
  ASSERT_TRUE(write_queue_header(conn, "acct", header(R"(,"blockFormat":2,"inFlight":{"b":1,"a":2})")).ok());
  EXPECT_EQ(column("SELECT format FROM cloud_queue_meta"), "Integer(3)");
  // The members went in as b, a and come out as a, b, so equal objects give the same text.
  EXPECT_EQ(column("SELECT in_flight FROM cloud_queue_header"), R"(Text("{\"a\":2,\"b\":1}"))");
}

// A write touches just the keys it names: t2 is not in the second call and stays, while t1 is
// named with no parts and is deleted. The daily_block key raises the format without any
// blockFormat in a header.
TEST_F(QueueStorage, RecordsWithoutPartsAreDeletedAndBlockRecordsRaiseTheFormat) {
  QueueRecords records;
  records[R"(["task","t1"])"].restored = Json(3);
  records[R"(["task","t2"])"].quarantine = j(R"({"why":"x"})");
  ASSERT_TRUE(write_queue_entities(conn, "acct", records).ok());
  EXPECT_EQ(column("SELECT COUNT(*) FROM cloud_queue_entities"), "Integer(2)");
  EXPECT_EQ(column("SELECT format FROM cloud_queue_meta"), "Integer(2)");

  QueueRecords next;
  next[R"(["task","t1"])"] = {};
  next[R"(["daily_block","d1"])"].restored = Json(1);
  ASSERT_TRUE(write_queue_entities(conn, "acct", next).ok());
  // The inner query sorts the keys because group_concat alone promises no order.
  EXPECT_EQ(column("SELECT group_concat(key) FROM (SELECT key FROM cloud_queue_entities ORDER BY key)"),
            R"(Text("[\"daily_block\",\"d1\"],[\"task\",\"t2\"]"))");
  EXPECT_EQ(column("SELECT format FROM cloud_queue_meta"), "Integer(3)");
}

// The first three conflicts show that keys may be absent, null or a list. seq numbers them from 0
// in list order.
TEST_F(QueueStorage, ConflictsAreReplacedAsAWholeList) {
  const Json conflicts = j(R"([{"request":{"operationId":"a"},"reply":{}},
                               {"request":{"operationId":"b"},"reply":{},"keys":null},
                               {"request":{"operationId":"c"},"reply":{},"keys":["k"]}])");
  ASSERT_TRUE(write_queue_conflicts(conn, "acct", conflicts).ok());
  EXPECT_EQ(column("SELECT group_concat(seq) FROM cloud_queue_conflicts"), R"(Text("0,1,2"))");
  EXPECT_EQ(column("SELECT keys FROM cloud_queue_conflicts WHERE seq=2"), R"(Text("[\"k\"]"))");
  EXPECT_EQ(write_queue_conflicts(conn, "acct", j(R"([{"request":{"operationId":"a"},"reply":{},"x":1}])")).error(),
            "Unknown cloud queue field: conflict.x");
  // An empty list is a valid replacement and clears the table, rather than meaning no change.
  ASSERT_TRUE(write_queue_conflicts(conn, "acct", Json::array()).ok());
  EXPECT_EQ(column("SELECT COUNT(*) FROM cloud_queue_conflicts"), "Integer(0)");
}

// A missing dirty map is an invalid state, but a wrong version or an array in place of the object
// is a stale account, because owner and version are checked before the maps.
TEST(QueueState, IdentityAndSplitRefuseForeignOrIncompleteStates) {
  EXPECT_EQ(check_queue_identity("acct", j(R"({"version":1,"owner":"acct","desired":{},"remote":{}})")).error(),
            "Invalid cloud queue state");
  EXPECT_EQ(
      check_queue_identity("acct", j(R"({"version":2,"owner":"acct","desired":{},"remote":{},"dirty":{}})")).error(),
      "CLOUD_STALE_ACCOUNT");
  EXPECT_EQ(check_queue_identity("acct", j("[]")).error(), "CLOUD_STALE_ACCOUNT");
  EXPECT_EQ(split_queue_state(j(R"({"extra":1})")).error(), "Unknown cloud queue field: extra");

  // Nulls vanish at three levels: the workspaceEpoch member, the whole remote map and the t2
  // entry. One record remains, t1, built from two maps.
  auto split = split_queue_state(j(R"({"version":1,"owner":"acct","workspaceEpoch":null,
      "desired":{"[\"task\",\"t1\"]":{"x":1},"[\"task\",\"t2\"]":null},"remote":null,"dirty":{"[\"task\",\"t1\"]":{}}})"));
  ASSERT_TRUE(split.ok()) << split.error();
  EXPECT_TRUE(json_equal(split->header, j(R"({"version":1,"owner":"acct"})"))) << split->header.dump();
  ASSERT_EQ(split->records.size(), 1u);
  // The dirty part is an empty object, which still counts as present; only null would leave it
  // unset.
  EXPECT_TRUE(split->records.begin()->second.desired && split->records.begin()->second.dirty);
  EXPECT_TRUE(split->conflicts.empty());
}

}  // namespace
}  // namespace zarp::cloud_queue
