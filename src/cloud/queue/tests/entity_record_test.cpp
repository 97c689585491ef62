/*
 * Follows a single queue record from its JSON key and parts to the values of its table row,
 * without a database. The strict route, entity_row_values, refuses parts the row cannot hold,
 * while repair_queue_entity mends or drops such parts and leaves a note for each change. Tables of
 * cases drive both, with entity_of building the input from JSON text. Block records and refused
 * credential names are tested on their own.
 */
#include <gtest/gtest.h>

#include "zarp/cloud_queue/entity_record.h"
#include "zarp/cloud_queue/json_values.h"
#include "zarp/testing/json.h"

namespace zarp::cloud_queue {
namespace {

using zarp::test_support::j;

// A key is a JSON array of exactly two strings: a known kind and an id that is not empty. White
// space around the array is accepted.
TEST(RecordKey, ParsesTwoStringsOfAKnownKind) {
  auto key = parse_record_key(R"( ["task", "t1"] )");
  ASSERT_TRUE(key.ok());
  EXPECT_EQ(key->kind, "task");
  EXPECT_EQ(key->id, "t1");
  // Each text breaks one rule: empty id, unknown kind, third element, text after the array, id as
  // a number, and no array at all. All give the same message.
  for (const char* bad :
       {R"(["task",""])", R"(["page","p1"])", R"(["task","t1","x"])", R"(["task","t1"]x)", R"(["task",1])", "task"})
    EXPECT_EQ(parse_record_key(bad).error(), "Invalid cloud record key") << bad;
}

// The parts are raw JSON text, so a case can hold shapes that the strict decoders refuse.
struct RowCase {
  const char* name;
  const char* entity;  // the parts as one JSON object
  const char* error;   // empty: the row is written
};

// Copies the five known parts and ignores other names, so a misspelt part in a case is silently
// left out. A null value would be set as JSON null, not left unset.
CloudQueueEntity entity_of(const Json& parts) {
  CloudQueueEntity e;
  for (const auto& [k, v] : parts.items()) {
    if (k == "desired") e.desired = v;
    if (k == "remote") e.remote = v;
    if (k == "dirty") e.dirty = v;
    if (k == "quarantine") e.quarantine = v;
    if (k == "restored") e.restored = v;
  }
  return e;
}

// Strictness differs by part: an extra key is refused in desired and in dirty.record, but accepted
// in remote. The desired record must also carry the id from the row key, which is why t2 under the
// key of t1 fails.
TEST(EntityRowValues, TheStrictDecodersRefuseWhatTheRowCannotHold) {
  const RowCase cases[] = {
      {"desired of another id", R"({"desired":{"entityType":"task","entityId":"t2","data":{}}})",
       "Invalid cloud queue state"},
      {"desired with an extra key", R"({"desired":{"entityType":"task","entityId":"t1","data":{},"title":"x"}})",
       "Unknown cloud queue field: desired.title"},
      {"remote with an extra key",
       R"({"remote":{"entityType":"task","entityId":"t1","revision":"3","deleted":false,"x":1}})", ""},
      {"dirty without record", R"({"dirty":{"baseRevision":"0"}})", "Invalid cloud queue state"},
      {"dirty record with an extra key",
       R"({"dirty":{"baseRevision":"0","record":{"entityType":"task","entityId":"t1","data":{},"y":2}}})",
       "Unknown cloud queue field: dirty.record.y"},
      {"changedAt as a text", R"({"dirty":{"baseRevision":"0","record":null,"changedAt":"5"}})",
       "Invalid cloud queue state"},
      {"legacy without convertedAt",
       R"({"dirty":{"baseRevision":"0","record":null,"legacy":{"data":null,"revision":"1"}}})",
       "Invalid cloud queue state"},
      {"quarantine as a list", R"({"quarantine":[]})", "Invalid cloud queue state"},
      {"restored as a text", R"({"restored":"3"})", "Invalid cloud queue state"},
  };
  for (const auto& c : cases) {
    auto values = entity_row_values("acct", R"(["task","t1"])", entity_of(j(c.entity)));
    // A success is compared as an empty text, so a case that wrongly passes shows up as a mismatch
    // with its expected error.
    if (*c.error == '\0') EXPECT_TRUE(values.ok()) << c.name << ": " << values.error();
    else EXPECT_EQ(values.ok() ? "" : values.error(), c.error) << c.name;
  }
}

// The order of the values is the contract here, as they are compared by position. A dirty record
// of null becomes the text "null", which keeps it apart from an SQL Null for a missing one.
TEST(EntityRowValues, LaysOutSixteenColumnsWithTheNumberRule) {
  auto values = entity_row_values(
      "acct", R"(["task","t1"])",
      entity_of(j(R"({"dirty":{"baseRevision":"4","record":null,"changedAt":1.5,"pendingSince":18446744073709551615},
                      "remote":{"entityType":"task","entityId":"t1","revision":"4","deleted":true}})")));
  ASSERT_TRUE(values.ok()) << values.error();
  std::vector<std::string> forms;
  for (const auto& v : *values) forms.push_back(db::sqlite::value_form(v));
  // 18446744073709551615 is above the largest signed 64-bit integer, 9223372036854775807, so it is
  // stored as a real and rounds to 1.8446744073709552e19. The fraction 1.5 is a real as well,
  // while the deleted flag becomes Integer(1).
  EXPECT_EQ(forms, (std::vector<std::string>{R"(Text("acct"))", R"(Text("[\"task\",\"t1\"]"))", R"(Text("task"))",
                                             R"(Text("t1"))", "Null", R"(Text("4"))", "Integer(1)", "Null",
                                             "Integer(1)", R"(Text("4"))", R"(Text("null"))", "Real(1.5)",
                                             "Real(1.8446744073709552e19)", "Null", "Null", "Null"}));

  // Without a dirty part, index 8 is 0 where the row above had 1, so readers can tell a missing
  // part from one whose fields are null. The restored number sits in the last column, index 15.
  auto restored_only = entity_row_values("acct", R"(["task","t1"])", entity_of(j(R"({"restored":3})")));
  ASSERT_TRUE(restored_only.ok());
  EXPECT_EQ(db::sqlite::value_form((*restored_only)[8]), "Integer(0)");
  EXPECT_EQ(db::sqlite::value_form((*restored_only)[15]), "Integer(3)");
}

// There are two independent ways to qualify: the kind in the key, for which empty parts will do,
// or a legacy member inside dirty, which makes even a task count.
TEST(BlockRecord, BlockKindsAndLegacyDirtyPartsAreBlockRecords) {
  EXPECT_TRUE(is_block_record(R"(["daily_block","d"])", {}));
  EXPECT_FALSE(is_block_record(R"(["task","t"])", {}));
  EXPECT_TRUE(is_block_record(R"(["task","t"])",
                              entity_of(j(R"({"dirty":{"legacy":{"data":null,"revision":"1","convertedAt":"x"}}})"))));
}

// The search goes through arrays and nested objects and looks at member names, not values.
// Client-Secret is refused although its value is just a number.
TEST(StructuredCredentials, MemberNamesInAnyCaseAndWithSeparatorsAreRefused) {
  EXPECT_EQ(refuse_structured_credentials(j(R"({"a":[{"data":{"deep":{"Client-Secret":1}}}]})")).error(),
            "Structured credentials cannot be synchronized");
  EXPECT_FALSE(refuse_structured_credentials(j(R"({"supabase_jwt_secret":1})")).ok());
  EXPECT_FALSE(refuse_structured_credentials(j(R"({"API_KEY":1})")).ok());
  // The word password as a value is allowed, and so is the name tokens.
  EXPECT_TRUE(refuse_structured_credentials(j(R"({"note":"password","tokens":1})")).ok());
}

// The texts are std::string because some cases splice the shared desired record into their JSON.
struct RepairCase {
  const char* name;
  std::string entity;
  std::string kept;  // the repaired parts, "dropped", or empty: not compared
  std::vector<std::string> notes;
};

// Repairs can cascade. A revision of [] makes remote unusable, desired is then dropped because its
// server copy is gone, and with no part left the whole entry goes. A base revision of 17 is only
// rewritten as "17", but -1 and 1.5 become "0" to force a conflict. A dirty part that is a text
// drops the entry even though desired was usable.
TEST(RepairQueueEntity, RepairsWhatItCanAndNotesEveryChange) {
  const std::string desired = R"({"entityType":"task","entityId":"t1","data":{"a":1}})";
  const RepairCase cases[] = {
      {"base revision as a number",
       R"({"dirty":{"baseRevision":17,"record":null}})",
       R"({"dirty":{"baseRevision":"17","record":null}})",
       {"dirty base revision stored as text"}},
      {"negative base revision",
       R"({"dirty":{"baseRevision":-1,"record":null}})",
       R"({"dirty":{"baseRevision":"0","record":null}})",
       {"dirty base revision reset to 0, so the server reports a conflict"}},
      {"fractional base revision",
       R"({"dirty":{"baseRevision":1.5,"record":null}})",
       R"({"dirty":{"baseRevision":"0","record":null}})",
       {"dirty base revision reset to 0, so the server reports a conflict"}},
      {"unusable dirty record with desired",
       R"({"desired":)" + desired + R"(,"dirty":{"baseRevision":"1","record":{"entityType":"task"}}})",
       "",
       {"dirty record taken from desired"}},
      {"unusable dirty record without desired",
       R"({"dirty":{"baseRevision":"1","record":{"entityType":"task"}}})",
       "dropped",
       {"dropped dirty: its record was unusable"}},
      {"unusable remote with desired",
       R"({"desired":)" + desired + R"(,"remote":{"entityType":"task","entityId":"t1","revision":[]}})",
       "dropped",
       {"remote deleted flag taken from its data", "dropped remote: Invalid cloud queue state",
        "dropped desired: its server copy was unusable"}},
      {"dirty as a text", R"({"desired":)" + desired + R"(,"dirty":"x"})", "dropped", {"dropped dirty: not an object"}},
      {"changedAt as a text",
       R"({"dirty":{"baseRevision":"1","record":null,"changedAt":"5"}})",
       R"({"dirty":{"baseRevision":"1","record":null}})",
       {"dropped dirty.changedAt"}},
      {"extra desired field",
       R"({"desired":{"entityType":"task","entityId":"t1","data":{},"x":1},"restored":"3"})",
       R"({"desired":{"entityType":"task","entityId":"t1","data":{}}})",
       {"dropped field desired.x", "dropped restored: Invalid cloud queue state"}},
  };
  for (const auto& c : cases) {
    std::vector<QueueRepair> notes;
    auto kept = repair_queue_entity(R"(["task","t1"])", entity_of(j(c.entity)), notes);
    std::vector<std::string> details;
    for (const auto& n : notes) {
      details.push_back(n.detail);
      // The kind comes from the key, so notes carry it even when the entry itself is dropped.
      EXPECT_EQ(n.kind, std::optional<std::string>("task")) << c.name;
    }
    // The whole list is compared, so the order of the notes matters too: a repair inside a part is
    // noted before the part is dropped.
    EXPECT_EQ(details, c.notes) << c.name;
    if (c.kept == "dropped") {
      EXPECT_FALSE(kept.has_value()) << c.name;
    } else if (!c.kept.empty()) {
      ASSERT_TRUE(kept.has_value()) << c.name;
      const CloudQueueEntity want = entity_of(j(c.kept));
      // An absent part is compared as JSON null, so this also fails if a part that should have
      // gone is still there. Of the five parts just dirty and desired are compared; the dropping
      // of restored shows in the notes alone.
      EXPECT_TRUE(json_equal(kept->dirty.value_or(Json()), want.dirty.value_or(Json()))) << c.name;
      EXPECT_TRUE(json_equal(kept->desired.value_or(Json()), want.desired.value_or(Json()))) << c.name;
    }
  }

  // An unknown kind makes the key invalid, so the entry is dropped despite its usable restored
  // part. The single note has no kind, since none could be read from the key.
  std::vector<QueueRepair> notes;
  EXPECT_FALSE(repair_queue_entity(R"(["page","p"])", entity_of(j(R"({"restored":1})")), notes).has_value());
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].detail, "dropped an entry with an invalid key");
  EXPECT_FALSE(notes[0].kind.has_value());
}

// A record that is missing is filled from desired just like an unusable one, but with a different
// note.
TEST(RepairQueueEntity, ADirtyRecordTakenFromDesiredIsACopyOfIt) {
  std::vector<QueueRepair> notes;
  auto kept = repair_queue_entity(
      R"(["task","t1"])",
      entity_of(j(R"({"desired":{"entityType":"task","entityId":"t1","data":{"a":1}},"dirty":{"baseRevision":"2"}})")),
      notes);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ((*kept->dirty)["record"], *kept->desired);
  EXPECT_EQ(notes[0].detail, "dirty record missing: taken from desired");
}

}  // namespace
}  // namespace zarp::cloud_queue
