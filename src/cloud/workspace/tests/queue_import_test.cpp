/*
 * Checks how a queue document starts and how a projection of local records is turned into pending
 * changes. Each import begins with a fresh document for "acct", sometimes altered, and a
 * projection assembled from JSON text. The cases cover accepted records, note blocks with and
 * without a block format, and the exact error text of refused input.
 */
#include "zarp/cloud_workspace/queue_import.h"

#include <gtest/gtest.h>

#include "queue_fixture.h"
#include "zarp/cloud_account/installation_identity.h"

namespace zarp::cloud_workspace {
namespace {

using testing::j;

// Both arguments are pasted in as raw JSON: records are separated by commas, and extra must begin
// with one, as in ,"blockFormat":2, because it follows the last member.
Json projection(const std::string& records, const std::string& extra = "") {
  return j(R"({"records":[)" + records + R"(],"held":[],"holdWorkspace":false)" + extra + "}");
}

constexpr const char* kTask = R"({"entityType":"task","entityId":"t1","data":{"title":"Mine"}})";
constexpr const char* kBlock = R"({"entityType":"note_block","entityId":"b1","data":{"text":"x"}})";
// Entities are keyed by the text of a JSON array of type and id, so this string has to match
// character for character.
const std::string kTaskKey = R"(["task","t1"])";

TEST(QueueImport, AFreshDocumentHasItsOwnDeviceAndNoRecords) {
  const Json first = fresh_queue_document("acct").value();
  const Json second = fresh_queue_document("acct").value();
  EXPECT_EQ(first["owner"], "acct");
  EXPECT_EQ(first["version"], 1);
  EXPECT_EQ(first["cursor"], "0");
  EXPECT_TRUE(first["desired"].empty() && first["remote"].empty() && first["dirty"].empty());
  EXPECT_TRUE(cloud_account::valid_installation_id(first["deviceId"].get<std::string>())) << first.dump();
  // Same owner, two calls, two device ids: the id belongs to the document made, not to the
  // account.
  EXPECT_NE(first["deviceId"], second["deviceId"]);
}

TEST(QueueImport, ProjectedRecordsBecomePendingChangesAndBlocksWaitForAFormat) {
  const Json fresh = fresh_queue_document("acct").value();
  // Two records go in but one entity comes out: without a block format on either side the note
  // block is left out and the import still succeeds.
  auto imported = queue_import_projection(fresh, projection(std::string(kTask) + "," + kBlock), 1234);
  ASSERT_TRUE(imported.ok()) << imported.error();
  EXPECT_EQ((*imported)["deviceId"], fresh["deviceId"]);
  ASSERT_EQ((*imported)["desired"].size(), 1u) << imported->dump();
  EXPECT_EQ((*imported)["desired"][kTaskKey]["data"]["title"], "Mine");
  const Json& dirty = (*imported)["dirty"][kTaskKey];
  EXPECT_EQ(dirty["baseRevision"], "0");
  // The last argument of the import comes back unchanged as the time the change has been pending.
  EXPECT_EQ(dirty["pendingSince"], 1234);
  EXPECT_EQ(dirty["record"]["entityId"], "t1");
  EXPECT_TRUE((*imported)["remote"].empty());

  // Nothing projected: the fresh document as it was, no empty entities left behind.
  EXPECT_EQ(queue_import_projection(fresh, projection(""), 1).value(), fresh);
}

TEST(QueueImport, RefusesWhatCannotBeImported) {
  const Json fresh = fresh_queue_document("acct").value();
  Json ownerless = fresh;
  ownerless["owner"] = 7;
  Json with_format = fresh;
  // The block format must be on both sides or on neither. A mismatch is refused even though the
  // projection here holds only a task.
  with_format["blockFormat"] = 2;
  struct Case {
    const char* name;
    Json document;
    Json projection;
    std::string failure;
  } cases[] = {
      {"owner not a text", ownerless, projection(kTask), "Invalid cloud queue owner"},
      {"only the projection has a block format", fresh, projection(kTask, R"(,"blockFormat":2)"),
       "CLOUD_LOCAL_CHANGED"},
      {"only the queue has a block format", with_format, projection(kTask), "CLOUD_LOCAL_CHANGED"},
      {"no records", fresh, j(R"({"held":[],"holdWorkspace":false})"), "Missing cloud records"},
      {"a credential in a record", fresh,
       projection(R"({"entityType":"task","entityId":"t1","data":{"Refresh_Token":"x"}})"),
       "Structured credentials cannot be synchronized"},
  };
  // The error text is compared in full, so rewording a message in the import breaks this table.
  for (const auto& c : cases) {
    auto imported = queue_import_projection(c.document, c.projection, 1);
    ASSERT_FALSE(imported.ok()) << c.name;
    EXPECT_EQ(imported.error(), c.failure) << c.name;
  }
}

TEST(QueueImport, AnAgreedBlockFormatCarriesBlocks) {
  Json doc = fresh_queue_document("acct").value();
  // Same block as in the earlier test, but now 2 stands on both sides, so it becomes the one
  // desired entity.
  doc["blockFormat"] = 2;
  auto imported = queue_import_projection(doc, projection(kBlock, R"(,"blockFormat":2)"), 5);
  ASSERT_TRUE(imported.ok()) << imported.error();
  EXPECT_EQ((*imported)["desired"].size(), 1u);
  EXPECT_EQ((*imported)["blockFormat"], 2);
}

}  // namespace
}  // namespace zarp::cloud_workspace
