/*
 * Follows blocks, projects and tasks from JSON records to table columns and back. Some tests
 * inspect the raw row with row_of, others load the whole document, so defaults applied on saving
 * can be told apart from fields omitted on loading. The last argument of the save functions
 * selects a plain insert (false) or an upsert (true), and a full save through
 * replace_document_rows fails on repeated ids. Unknown keys travel in an extras column and rejoin
 * the record on load.
 */
#include <gtest/gtest.h>

#include "test_folder.h"
#include "zarp/db/document_rows.h"
#include "zarp/db/row_fields.h"
#include "zarp/testing/json.h"

namespace zarp::db {
namespace {

using sqlite::Value;

using zarp::test_support::j;

struct DbPlanRows : ::testing::Test {
  testing::TestFolder dir;
  sqlite::Connection conn = testing::migrated_connection(dir.path);

  // The stored row as "col=value" texts in column order.
  std::string row_of(const std::string& table, const std::string& id) {
    // A table name cannot be a bound parameter, so it is joined into the text, while the id is
    // bound. SELECT * makes the expected strings depend on the schema's column order.
    auto rows = conn.query_all("SELECT * FROM " + table + " WHERE id = ?1", {Value{id}});
    if (!rows.ok() || rows->empty()) return "NO ROW";
    std::string out;
    for (const auto& v : rows->at(0).columns) out += sqlite::value_form(v) + " ";
    // Removes the space after the last value. The string is not empty here, since a returned row
    // has at least one column.
    out.pop_back();
    return out;
  }
  Json load() {
    auto doc = document_load_rows(conn);
    EXPECT_TRUE(doc.ok()) << doc.error();
    return doc.ok() && doc->has_value() ? **doc : Json();
  }
  // A failed assert inside this helper returns from save alone, so the test body continues after
  // it.
  void save(const std::string& document) {
    auto s = replace_document_rows(conn, j(document));
    ASSERT_TRUE(s.ok()) << s.error();
  }
};

TEST_F(DbPlanRows, RecordsWithoutAUsableIdAreSkipped) {
  // The six inputs are a missing, null, numeric and empty id, then an array and a bare string.
  // Each save reports success, so a caller learns nothing of the skip, and the counts below prove
  // that no row was written.
  for (const char* block : {R"({"title":"x"})", R"({"id":null})", R"({"id":7})", R"({"id":""})", "[1]", "\"b\""}) {
    EXPECT_TRUE(save_blocks(conn, j(block), {}, false).ok());
    EXPECT_TRUE(save_projects(conn, j(block), false).ok());
    EXPECT_TRUE(save_tasks(conn, j(block), false).ok());
  }
  for (const char* table : {"blocks", "projects", "tasks"})
    EXPECT_EQ(*sqlite::row_get_integer(conn.query_all(std::string("SELECT COUNT(*) FROM ") + table)->at(0), 0), 0);
}

TEST_F(DbPlanRows, DefaultsAndAcceptedKindsAsStored) {
  struct Case {
    const char* table;
    const char* record;
    const char* row;
  };
  // Wrong kinds fall back to defaults instead of being converted: endMin 540.5 and startMin "540"
  // are stored as 0, allDay 1 as false, and an empty projectId as NULL. Whole numbers do become
  // Real in hour columns, so 5 is stored as 5.0. Cloud positions are kept as JSON text, which
  // distinguishes the number 3 from the string "a0" with its quotes.
  const std::vector<Case> cases = {
      {"blocks", R"({"id":"b1","title":""})",
       R"(Text("b1") Text("未命名") Text("") Integer(0) Integer(0) Integer(0) Text("focus") Null Null Text("confirmed") Null Null Text("{}"))"},
      {"blocks",
       R"({"id":"b2","startMin":540,"endMin":540.5,"allDay":true,"projectId":"","status":"done","x":{"b":1,"a":2}})",
       R"(Text("b2") Text("未命名") Text("") Integer(540) Integer(0) Integer(1) Text("focus") Null Null Text("done") Null Null Text("{\"x\":{\"a\":2,\"b\":1}}"))"},
      {"blocks", R"({"id":"b3","startMin":"540","endMin":null,"allDay":1})",
       R"(Text("b3") Text("未命名") Text("") Integer(0) Integer(0) Integer(0) Text("focus") Null Null Text("confirmed") Null Null Text("{}"))"},
      {"projects", R"({"id":"p1","color":"","weeklyGoalHours":5,"archived":false,"cloudPosition":3})",
       R"(Text("p1") Text("未命名") Text("#888888") Null Real(5.0) Integer(0) Null Text("{}") Null Null Text("3"))"},
      {"projects", R"({"id":"p2","cloudPosition":"a0","group":"g","archived":"true"})",
       R"(Text("p2") Text("未命名") Text("#888888") Null Real(0.0) Integer(0) Text("g") Text("{}") Null Null Text("\"a0\""))"},
      {"tasks", R"({"id":"t1"})",
       R"(Text("t1") Text("") Null Text("未命名") Real(0.0) Text("unscheduled") Null Null Text("{}"))"},
  };
  for (const auto& c : cases) {
    const Json record = j(c.record);
    // These are plain inserts, which works because each case has its own id.
    Status s = std::string(c.table) == "blocks"     ? save_blocks(conn, record, {}, false)
               : std::string(c.table) == "projects" ? save_projects(conn, record, false)
                                                    : save_tasks(conn, record, false);
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(row_of(c.table, record["id"]), c.row) << c.record;
  }
  // A cloud position may be a number or a string, and other JSON kinds are stored as NULL. The
  // upsert flag is needed because the four rounds reuse the id px, and a second plain insert would
  // violate the key.
  for (const char* position : {"[1]", "{}", "true", "null"}) {
    ASSERT_TRUE(save_projects(conn, j(std::string(R"({"id":"px","cloudPosition":)") + position + "}"), true).ok());
    auto stored = conn.query_all("SELECT cloud_position FROM projects WHERE id = 'px'");
    EXPECT_TRUE(sqlite::is_null(stored->at(0).columns[0])) << position;
  }
}

TEST_F(DbPlanRows, RecordsComeBackWithTheirKeysInTheirOrder) {
  // b2 is listed before b1 so that sorting by id would be noticed. The records also mix known
  // columns, empty values and unknown keys such as zeta.
  save(R"({"blocks":[{"id":"b2","title":"Second","allDay":false,"projectId":"","remoteAccount":"a","zeta":1},
                     {"id":"b1","title":"First","allDay":true,"calendarId":"c","calendarProvider":"google"}],
          "projects":[{"id":"p","weeklyGoalHours":5,"archived":false,"cloudPosition":3},
                      {"id":"q","cloudPosition":"a0","archived":true,"due":""}],
          "tasks":[{"id":"t","hours":2}]})");
  const Json doc = load();
  // A false allDay and an empty projectId are left out, while defaults such as category "focus"
  // and startMin 0 appear although they were never sent. zeta and remoteAccount return from the
  // extras, sorted among the other keys.
  EXPECT_EQ(
      dump_json(doc["blocks"]),
      R"([{"category":"focus","date":"","endMin":0,"id":"b2","remoteAccount":"a","startMin":0,"status":"confirmed","title":"Second","zeta":1},)"
      R"({"allDay":true,"calendarId":"c","calendarProvider":"google","category":"focus","date":"","endMin":0,"id":"b1","startMin":0,"status":"confirmed","title":"First"}])");
  // The stored position text regains its kind, giving 3 and "a0". The false archived and the empty
  // due disappear, and the goal of 5 returns as 5.0.
  EXPECT_EQ(
      dump_json(doc["projects"]),
      R"([{"cloudPosition":3,"color":"#888888","id":"p","name":"未命名","weeklyGoalHours":5.0},)"
      R"({"archived":true,"cloudPosition":"a0","color":"#888888","id":"q","name":"未命名","weeklyGoalHours":0.0}])");
  // Unlike a block, a task keeps an empty projectId in its loaded form.
  EXPECT_EQ(dump_json(doc["tasks"]),
            R"([{"hours":2.0,"id":"t","projectId":"","status":"unscheduled","title":"未命名"}])");
}

TEST_F(DbPlanRows, UpsertKeepsTheRowsPlaceAndANewRecordComesLast) {
  save(R"({"blocks":[{"id":"a"},{"id":"b"}]})");
  // An upsert with a new id appends the row. The next call hits the existing id "a", which must
  // change the title without moving the row behind b and c.
  ASSERT_TRUE(save_blocks(conn, j(R"({"id":"c"})"), {}, true).ok());
  ASSERT_TRUE(save_blocks(conn, j(R"({"id":"a","title":"rewritten"})"), {}, true).ok());
  const Json blocks = load()["blocks"];
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0]["title"], "rewritten");
  EXPECT_EQ(blocks[1]["id"], "b");
  EXPECT_EQ(blocks[2]["id"], "c");
  // A full save gives the order of its list.
  save(R"({"blocks":[{"id":"c"},{"id":"a"}]})");
  EXPECT_EQ(dump_json(load()["blocks"][0]["id"]), "\"c\"");
}

TEST_F(DbPlanRows, RepeatedIdsFailAFullSaveButTheLaterUpsertWins) {
  // A full save inserts its list without the upsert clause, so the second "a" hits the primary key
  // instead of overwriting the first.
  auto twice = replace_document_rows(conn, j(R"({"blocks":[{"id":"a"},{"id":"a"}]})"));
  ASSERT_FALSE(twice.ok());
  EXPECT_EQ(twice.error(), "UNIQUE constraint failed: blocks.id");
  ASSERT_TRUE(save_blocks(conn, j(R"({"id":"z","title":"one"})"), {}, true).ok());
  ASSERT_TRUE(save_blocks(conn, j(R"({"id":"z","title":"two"})"), {}, true).ok());
  EXPECT_NE(row_of("blocks", "z").find("Text(\"two\")"), std::string::npos);
}

TEST_F(DbPlanRows, ReadersReportTheColumnThatHoldsTheWrongKind) {
  // This data is for the check after the loop. The cases below work on databases of their own.
  save(R"({"blocks":[{"id":"b"}],"projects":[{"id":"p"}],"tasks":[{"id":"t","hours":2}]})");
  struct Case {
    const char* sql;
    const char* failure;
  };
  // SQLite reads 1e999 as infinity, which JSON cannot express, so it loads as null. Blobs are not
  // converted by column affinity and 'x' is not numeric text, so these values keep the wrong kind
  // until the reader rejects them and quotes the value.
  const std::vector<Case> cases = {
      {"UPDATE tasks SET hours = 1e999", ""},  // infinity loads as null
      {"UPDATE projects SET due = x'0102'", "文本字段类型不对: Blob([1, 2])"},
      {"UPDATE tasks SET hours = x'07'", "数字字段类型不对: Blob([7])"},
      {"UPDATE tasks SET hours = 'x'", "数字字段类型不对: Text(\"x\")"},
  };
  for (const auto& c : cases) {
    // A fresh database per case keeps an earlier damaged column from failing the load before the
    // one under test.
    testing::TestFolder d;
    auto other = testing::migrated_connection(d.path);
    ASSERT_TRUE(
        replace_document_rows(other, j(R"({"blocks":[{"id":"b"}],"projects":[{"id":"p"}],"tasks":[{"id":"t"}]})"))
            .ok());
    ASSERT_TRUE(other.execute(c.sql).ok());
    auto doc = document_load_rows(other);
    if (std::string(c.failure).empty()) {
      ASSERT_TRUE(doc.ok()) << doc.error();
      EXPECT_TRUE((**doc)["tasks"][0]["hours"].is_null());
    } else {
      ASSERT_FALSE(doc.ok()) << c.sql;
      EXPECT_EQ(doc.error(), c.failure);
    }
  }
  // A NOT NULL column cannot hold NULL, so a block title of another type shows the engine's text.
  ASSERT_TRUE(conn.execute("UPDATE blocks SET title = x'00'").ok());
  EXPECT_EQ(document_load_rows(conn).error(), "invalid column type");
}

TEST_F(DbPlanRows, StoredRemoteAccountIsCarriedOnlyWhileTheBlockPointsAtTheSameEvent) {
  // The stored block names a provider, calendar and event but no create id. Each case sends a
  // record that differs from it in one respect.
  const Json stored = j(R"({"id":"b","calendarProvider":"google","calendarId":"c","remoteEventId":"e",
                            "remoteAccount":"me@x"})");
  struct Case {
    const char* name;
    const char* record;
    Json expected;  // the loaded remoteAccount, null Json() meaning absent when `absent`
    bool absent;
  };
  // The account is carried when the record omits it and all identifying keys agree. A different
  // calendarId, a missing remoteEventId or an extra remoteCreateId each break the match. An
  // explicit null is the record's own value, so it is kept as a present null rather than replaced
  // by "me@x".
  const std::vector<Case> cases = {
      {"same event", R"({"id":"b","calendarProvider":"google","calendarId":"c","remoteEventId":"e"})", "me@x", false},
      {"other calendar", R"({"id":"b","calendarProvider":"google","calendarId":"d","remoteEventId":"e"})", Json(),
       true},
      {"event id only stored", R"({"id":"b","calendarProvider":"google","calendarId":"c"})", Json(), true},
      {"create id only sent",
       R"({"id":"b","calendarProvider":"google","calendarId":"c","remoteEventId":"e","remoteCreateId":"k"})", Json(),
       true},
      {"explicit null",
       R"({"id":"b","calendarProvider":"google","calendarId":"c","remoteEventId":"e","remoteAccount":null})", Json(),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case rewrites the same row, so the stored form is restored first.
    ASSERT_TRUE(save_blocks(conn, stored, {}, true).ok());
    // The links must be read before the save, because the upsert overwrites the columns they
    // describe. save_blocks gets the old account from this argument.
    auto links = load_block_calendar_links(conn, std::string("b"));
    ASSERT_TRUE(links.ok());
    ASSERT_TRUE(save_blocks(conn, j(c.record), *links, true).ok());
    ASSERT_TRUE(save_app_state(conn, Json::object()).ok());
    const Json block = load()["blocks"][0];
    EXPECT_EQ(block.contains("remoteAccount"), !c.absent);
    if (!c.absent) {
      EXPECT_EQ(block["remoteAccount"], c.expected);
    }
  }
  // A stored NULL provider is a present null, which an absent key does not match.
  ASSERT_TRUE(save_blocks(conn, j(R"({"id":"n","remoteAccount":"a"})"), {}, true).ok());
  auto links = load_block_calendar_links(conn, std::string("n"));
  EXPECT_EQ(carry_remote_account(j(R"({"id":"n"})"), *links), j(R"({"id":"n"})"));
  // An unknown id gives an empty map, not an error.
  EXPECT_TRUE(load_block_calendar_links(conn, std::string("nothing"))->empty());
}

}  // namespace
}  // namespace zarp::db
