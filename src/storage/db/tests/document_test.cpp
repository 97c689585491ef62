/*
 * Checks the save and load of a whole document across its tables. replace_document_rows takes the
 * JSON apart into rows and document_load_rows puts it together again, so the tests compare what
 * comes back and, through all_stored_text, what lies in the rows themselves. They also cover
 * refused and failed saves, missing collections and the removal of credentials, which happens on
 * saving and again on loading.
 */
#include <gtest/gtest.h>

#include "test_folder.h"
#include "zarp/db/credential_scrub.h"
#include "zarp/db/document_rows.h"
#include "zarp/testing/json.h"

namespace zarp::db {
namespace {

using zarp::test_support::j;

struct DbDocument : ::testing::Test {
  testing::TestFolder dir;
  sqlite::Connection conn = testing::migrated_connection(dir.path);
  // Lists the values of the named tables, one per line, so that two dumps can be compared and
  // searched. A table missing from the list is not covered by these checks.
  std::string all_stored_text() {
    std::string out;
    for (const char* table :
         {"blocks", "projects", "tasks", "threads", "proposals", "app_state", "ai_operation_history",
          "ai_activity_history", "plugin_workspace", "external_agent_workspaces"}) {
      auto rows = conn.query_all(std::string("SELECT * FROM ") + table);
      for (const auto& row : rows.value())
        for (const auto& v : row.columns) out += sqlite::value_form(v) + "\n";
    }
    return out;
  }
};

// A saved block alone gives no document: the load succeeds with an empty optional, which is not an
// error.
TEST_F(DbDocument, NoDocumentUntilTheAppStateRowExists) {
  ASSERT_TRUE(save_blocks(conn, j(R"({"id":"b"})"), {}, false).ok());
  auto doc = document_load_rows(conn);
  ASSERT_TRUE(doc.ok());
  EXPECT_FALSE(doc->has_value());
}

// An unknown key inside a block, like z, survives, but an unknown key of the state itself is
// dropped.
TEST_F(DbDocument, AFullSaveRoundTripsAndListsKeysInByteOrder) {
  const Json saved = j(R"({
    "view":"day","aiOpen":true,"board":"kanban","selectedProjectId":"p",
    "blocks":[{"id":"b","title":"Plan","date":"2026-12-16","startMin":540,"endMin":600,"projectId":"p","z":1}],
    "projects":[{"id":"p","name":"Work","color":"#fff","weeklyGoalHours":4.5}],
    "tasks":[{"id":"t","projectId":"p","title":"Write","hours":1.5,"status":"todo"}],
    "threads":{"th":{"title":"Chat","messages":[{"text":"hi"}]}},
    "proposals":{"pr":{"summary":"s","blockIds":["b"]}},
    "aiOperations":[{"id":"o"}],"aiActivities":[{"id":"a"}],
    "plugins":{"x":{}},"externalAgent":{"grants":[]},"noteWorkspaces":[{"id":"w"}],
    "remindersSync":{"on":false},"unknownStateKey":1})");
  ASSERT_TRUE(replace_document_rows(conn, saved).ok());
  auto loaded = document_load_rows(conn);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  const Json& doc = **loaded;
  std::vector<std::string> keys;
  for (const auto& [k, v] : doc.items()) keys.push_back(k);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_EQ(doc.count("unknownStateKey"), 0u);
  for (const char* key : {"view", "aiOpen", "board", "selectedProjectId", "aiOperations", "aiActivities", "plugins",
                          "externalAgent", "noteWorkspaces", "remindersSync"})
    EXPECT_EQ(doc[key], saved[key]) << key;
  EXPECT_EQ(doc["blocks"][0]["z"], 1);
  EXPECT_EQ(doc["tasks"][0]["hours"], 1.5);
  EXPECT_EQ(doc["threads"]["th"]["messages"], saved["threads"]["th"]["messages"]);
  EXPECT_EQ(doc["proposals"]["pr"]["blockIds"], saved["proposals"]["pr"]["blockIds"]);

  // Saving what was loaded stores the same rows again.
  const std::string stored = all_stored_text();
  // doc also holds the defaults that the load filled in; storing them must not change a row.
  ASSERT_TRUE(replace_document_rows(conn, doc).ok());
  EXPECT_EQ(all_stored_text(), stored);
}

// An object for blocks and a list for threads count as the wrong kind and empty those tables, so
// the loaded document has empty collections of the right kind.
TEST_F(DbDocument, CollectionsThatAreMissingOrOfAnotherKindEmptyTheirTables) {
  ASSERT_TRUE(
      replace_document_rows(conn, j(R"({"blocks":[{"id":"b"}],"threads":{"t":{}},"aiOperations":[{"id":"o"}]})")).ok());
  ASSERT_TRUE(replace_document_rows(conn, j(R"({"blocks":{"id":"b"},"threads":[]})")).ok());
  const Json doc = **document_load_rows(conn);
  EXPECT_EQ(doc["blocks"], Json::array());
  EXPECT_EQ(doc["threads"], Json::object());
  EXPECT_EQ(doc["aiOperations"].size(), 1u);  // a save without the list keeps the history
}

// The error must come before the tables are cleared, since no transaction is opened here that
// could bring the block back.
TEST_F(DbDocument, ADocumentThatIsNotAnObjectIsRefusedBeforeAnythingIsDeleted) {
  ASSERT_TRUE(replace_document_rows(conn, j(R"({"blocks":[{"id":"b"}]})")).ok());
  auto s = replace_document_rows(conn, j("[1]"));
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "日历数据格式不对");
  EXPECT_EQ((**document_load_rows(conn))["blocks"].size(), 1u);
}

// Keys are matched by their spelling: clientSecret is removed, Client_Secret stays. The plugins
// and externalAgent values keep their credential keys when stored.
TEST_F(DbDocument, SecretsNeverReachTheFileExceptInThePayloadsStoredWhole) {
  ASSERT_TRUE(replace_document_rows(conn, j(R"({
    "blocks":[{"id":"b","meta":{"apiKey":"SECRET-1"}}],
    "tasks":[{"id":"t","clientSecret":"SECRET-2","Client_Secret":"visible"}],
    "threads":{"th":{"messages":[{"idToken":"SECRET-3"}]}},
    "connections":{"google":{"accessToken":"SECRET-4","refresh_token":"SECRET-5"}},
    "aiOperations":[{"id":"o","auth":{"api_key":"SECRET-6"}}],
    "notes":[{"access_token":"SECRET-7"}],
    "plugins":{"p":{"apiKey":"plugin-own"}},
    "externalAgent":{"clients":[{"clientSecret":"agent-own"}]}})"))
                  .ok());
  const std::string stored = all_stored_text();
  // The index is printed, so a failure tells which of the planted values got through.
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(stored.find("SECRET-" + std::to_string(i)), std::string::npos) << i;
  EXPECT_NE(stored.find("visible"), std::string::npos);
  EXPECT_NE(stored.find("plugin-own"), std::string::npos);
  EXPECT_NE(stored.find("agent-own"), std::string::npos);

  // Rows written by other means are still scrubbed on the way out.
  ASSERT_TRUE(conn.execute(R"(UPDATE threads SET messages = '[{"accessToken":"old","t":1}]')").ok());
  EXPECT_EQ(dump_json((**document_load_rows(conn))["threads"]["th"]["messages"]), R"([{"t":1}])");
}

TEST_F(DbDocument, AFailedSaveLeavesThePreviousDocumentAfterRollback) {
  ASSERT_TRUE(replace_document_rows(conn, j(R"({"view":"day","blocks":[{"id":"keep"}]})")).ok());
  {
    auto tx = conn.begin();
    ASSERT_TRUE(tx.ok());
    // The view and the first x may already be written when the second x clashes, so the test
    // relies on the rollback to bring day and keep back.
    auto s = replace_document_rows(conn, j(R"({"view":"month","blocks":[{"id":"x"},{"id":"x"}]})"));
    ASSERT_FALSE(s.ok());
  }  // dropped: the next statement rolls back
  const Json doc = **document_load_rows(conn);
  EXPECT_EQ(doc["view"], "day");
  EXPECT_EQ(doc["blocks"][0]["id"], "keep");
}

}  // namespace
}  // namespace zarp::db
