/*
 * Checks the pure helpers that turn JSON members into column values, SQL text and extras, and the
 * two ways of removing credentials. None of it needs a database. The field readers return a
 * default or nothing for a wrong kind, so callers cannot tell a bad value from a missing one.
 */
#include <gtest/gtest.h>

#include "zarp/db/credential_scrub.h"
#include "zarp/db/row_fields.h"

namespace zarp::db {
namespace {

Json j(const char* text) { return parse_json(text).value(); }

TEST(DbRowFields, TypedFieldsAcceptOnlyTheirKind) {
  const Json r = j(R"({"t":"a","blank":"","sp":"  ","n":7,"f":3.0,"neg":-7,"s":"12","big":18446744073709551615,
                      "frac":2.5,"list":[1],"obj":{}})");
  EXPECT_EQ(text_field(r, "t"), "a");
  EXPECT_EQ(text_field(r, "sp"), "  ");
  // An empty string counts as absent, while a string of two spaces is returned untrimmed.
  for (const char* key : {"blank", "n", "missing"}) EXPECT_FALSE(text_field(r, key).has_value()) << key;
  EXPECT_FALSE(text_field(j("[1]"), "t").has_value());

  // There is no conversion: 3.0 and "12" both give 0. So does 18446744073709551615, which is above
  // the signed 64-bit maximum and would otherwise wrap to -1.
  const std::vector<std::pair<const char*, std::int64_t>> integers = {{"n", 7},   {"f", 0},    {"neg", -7},   {"s", 0},
                                                                      {"big", 0}, {"frac", 0}, {"missing", 0}};
  for (const auto& [key, value] : integers) EXPECT_EQ(integer_field(r, key), value) << key;

  // Integers and fractions are both numbers here, unlike in integer_field, but numeric text still
  // gives 0.
  EXPECT_EQ(number_field(r, "n"), 7.0);
  EXPECT_EQ(number_field(r, "frac"), 2.5);
  EXPECT_EQ(number_field(r, "s"), 0.0);
  EXPECT_EQ(array_field(r, "obj"), Json::array());
  EXPECT_EQ(array_field(r, "list"), j("[1]"));
}

TEST(DbRowFields, JsonTextSortsKeysAtEveryDepthAndExtrasLeaveKnownKeysOut) {
  // Sorting reaches the object inside the array, where x moves before y. Array elements keep their
  // order and 1.0 keeps its fraction.
  EXPECT_EQ(json_text(j(R"({"b":1,"a":{"z":[{"y":1,"x":2}],"c":1.0}})")),
            R"({"a":{"c":1.0,"z":[{"x":2,"y":1}]},"b":1})");
  // The list names the keys that have columns, so what remains is the part that would otherwise be
  // lost. A non-object gives an empty object.
  EXPECT_EQ(extras_text(j(R"({"id":"1","b":2,"a":1})"), {"id"}), R"({"a":1,"b":2})");
  EXPECT_EQ(extras_text(j(R"({"id":"1","title":"x"})"), {"id", "title"}), "{}");
  EXPECT_EQ(extras_text(j("[1,2]"), {"id"}), "{}");
  // Names compare exactly.
  EXPECT_EQ(extras_text(j(R"({"ID":1})"), {"id"}), R"({"ID":1})");
}

TEST(DbRowFields, UpsertStatementText) {
  // id is the conflict target and is therefore missing from the SET list. Without the upsert flag
  // a repeated id fails on the constraint.
  EXPECT_EQ(
      upsert_statement("t", {"id", "a", "b"}, true),
      "INSERT INTO t (id, a, b) VALUES (?1, ?2, ?3) ON CONFLICT(id) DO UPDATE SET a = excluded.a, b = excluded.b");
  EXPECT_EQ(upsert_statement("t", {"id", "a"}, false), "INSERT INTO t (id, a) VALUES (?1, ?2)");
}

TEST(DbRowFields, ExtrasNeverOverrideTheColumns) {
  Json record = j(R"({"title":"column"})");
  // The record's title wins over the copy in the extras, and only the missing remoteAccount is
  // added. Extras that are not a JSON object change nothing.
  merge_extras(record, R"({"title":"x","remoteAccount":"a"})");
  EXPECT_EQ(record, j(R"({"title":"column","remoteAccount":"a"})"));
  for (const char* ignored : {"[1,2]", "not json", "\"text\""}) {
    Json r = j(R"({"id":"1"})");
    merge_extras(r, ignored);
    EXPECT_EQ(r, j(R"({"id":"1"})")) << ignored;
  }
  EXPECT_EQ(parse_json_or("nope", Json::array()), Json::array());
  // When a key is repeated the last value wins, so b is 3.
  EXPECT_EQ(dump_json(parse_json_or(R"({"b":1,"a":2,"b":3})", Json())), R"({"a":2,"b":3})");
}

TEST(DbCredentialScrub, DropsCredentialMembersAtEveryDepthByExactName) {
  // clientSecret and its differently written twin Client_Secret sit side by side to show that
  // names must match exactly. access_token is nested in a list to test the depth of the walk.
  const Json doc = j(R"({"tasks":[{"id":"t","clientSecret":"s","Client_Secret":"kept",
                        "nested":{"list":[{"access_token":"x","ok":1}]}}],
                        "apiKey":"top","plugins":{"p":{"apiKey":"plugin's own"}},
                        "externalAgent":{"refreshToken":"agent's own"},
                        "connections":{"google":{"idToken":"x","name":"n"}}})");
  const Json stripped = strip_credential_members(doc);
  EXPECT_EQ(dump_json(stripped["tasks"]), R"([{"id":"t","Client_Secret":"kept","nested":{"list":[{"ok":1}]}}])");
  EXPECT_FALSE(stripped.contains("apiKey"));
  // The general strip makes no exception for plugins, which is where it differs from the storage
  // scrub below.
  EXPECT_FALSE(stripped["plugins"]["p"].contains("apiKey"));

  // Stored documents keep the payloads that are loaded unscrubbed.
  const Json stored = scrub_document_for_storage(doc);
  EXPECT_EQ(stored["plugins"], doc["plugins"]);
  EXPECT_EQ(stored["externalAgent"], doc["externalAgent"]);
  EXPECT_EQ(dump_json(stored["connections"]), R"({"google":{"name":"n"}})");
  EXPECT_EQ(stored["tasks"], stripped["tasks"]);
  EXPECT_FALSE(stored.contains("apiKey"));
}

}  // namespace
}  // namespace zarp::db
