/*
 * Applies patches directly to stored rows, without the command layer, and reads the whole document
 * back to see what changed. The fixture fills each kind of section once, so a test can also check
 * that sections its patch does not name keep their values.
 */
#include <gtest/gtest.h>

#include "queue_fixture.h"
#include "zarp/db/document_rows.h"
#include "zarp/document/document_patch.h"

namespace zarp::document {
namespace {

using cloud_workspace::testing::j;

// The calendar accounts of p1 are written by plain SQL after the document is stored. They are
// state the document does not carry, which lets a later test see whether an upsert preserves them.
struct DocumentPatch : cloud_workspace::testing::QueueDatabase {
  void SetUp() override {
    auto saved = db::replace_document_rows(conn, j(R"({
      "view":"day",
      "blocks":[{"id":"b1","title":"One"},{"id":"b2","title":"Two"}],
      "tasks":[{"id":"t1","projectId":"p","title":"Write","hours":1}],
      "threads":{"th1":{"title":"Chat","messages":[]}},
      "proposals":{"p1":{"summary":"old"}},
      "aiOperations":[{"id":"o1"}],
      "noteWorkspaces":[{"id":"w"}],
      "remindersSync":{"on":true}})"));
    ASSERT_TRUE(saved.ok()) << saved.error();
    run("UPDATE proposals SET calendar_accounts='{\"google\":\"me@example.com\"}' WHERE id='p1'");
  }
  // A failed patch is reported but does not stop the test, and the document is then read as it
  // stands.
  Json patched(const std::string& patch) {
    auto applied = apply_document_patch(conn, j(patch));
    EXPECT_TRUE(applied.ok()) << applied.error();
    return *load_document();
  }
};

TEST_F(DocumentPatch, ANonObjectIsRefusedAndAnEmptyObjectChangesNoRow) {
  auto refused = apply_document_patch(conn, j("[]"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "日历数据格式不对");
  const Json before = *load_document();
  EXPECT_EQ(patched("{}"), before);
}

TEST_F(DocumentPatch, DeletionsComeBeforeUpsertsAndSkipWhatTheyCannotUse) {
  // The number 7 is skipped as no string, and "missing" matches no row. Block b1 is deleted and
  // then stored again, while the blocks without a usable id are dropped, leaving b1 and b2.
  const Json doc = patched(R"({"blocks":{"delete":["b1",7,"missing"],
                                         "upsert":[{"id":"b1","title":"Again"},{"title":"no id"},{"id":"","title":"empty"}]}})");
  ASSERT_EQ(doc["blocks"].size(), 2u);
  std::set<std::string> titles;
  for (const auto& b : doc["blocks"]) titles.insert(b["title"].get<std::string>());
  EXPECT_EQ(titles, (std::set<std::string>{"Two", "Again"}));
  EXPECT_EQ(doc["tasks"].size(), 1u);
}

TEST_F(DocumentPatch, MapCollectionsTakeAnObjectOfRecordsAndStillDelete) {
  // The list under upsert is ignored because threads need an object, yet the deletion beside it
  // still takes effect.
  Json doc = patched(R"({"threads":{"delete":["th1"],"upsert":[{"id":"th2"}]}})");
  EXPECT_TRUE(doc["threads"].empty());
  doc = patched(R"({"proposals":{"upsert":{"p1":{"summary":"new"}}}})");
  EXPECT_EQ(doc["proposals"]["p1"]["summary"], "new");
  EXPECT_EQ(scalar("SELECT calendar_accounts FROM proposals WHERE id='p1'"), R"({"google":"me@example.com"})");
}

TEST_F(DocumentPatch, WholeValuesChangeOnlyWhenTheirMemberIsPresent) {
  Json doc = patched(R"({"state":{"aiOpen":true}})");
  EXPECT_EQ(doc["view"], "week");  // a state without `view` stores the default
  EXPECT_EQ(doc["aiOperations"].size(), 1u);
  EXPECT_EQ(doc["noteWorkspaces"][0]["id"], "w");
  EXPECT_EQ(doc["remindersSync"]["on"], true);  // a group C key the state did not carry
  // Present but empty differs from absent: the empty list clears the operations, null removes the
  // note workspaces, and an empty state puts aiOpen back to false.
  doc = patched(R"({"aiOperations":[],"noteWorkspaces":null,"state":{}})");
  EXPECT_TRUE(doc["aiOperations"].empty());
  EXPECT_EQ(doc.count("noteWorkspaces"), 0u);
  EXPECT_EQ(doc["aiOpen"], false);
}

TEST_F(DocumentPatch, CredentialMembersNeverReachTheRows) {
  // The secret sits one level down inside note, so this also covers nested members. Its neighbour
  // keep must survive.
  patched(
      R"({"tasks":{"upsert":[{"id":"t1","projectId":"p","title":"x","hours":1,"note":{"clientSecret":"s","keep":1}}]}})");
  const std::string extras = scalar("SELECT extras FROM tasks WHERE id='t1'");
  EXPECT_EQ(extras.find("clientSecret"), std::string::npos);
  EXPECT_NE(extras.find("keep"), std::string::npos);
}

}  // namespace
}  // namespace zarp::document
