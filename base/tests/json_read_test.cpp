/*
 * Checks the layer that turns parsed JSON into typed values and records, and the wording of its
 * errors. The to_ converters take a single value; the get_ readers fetch a member of an object and
 * differ in what absent and null mean. sample_from_value chains such readers into a record, and
 * read_json_text runs it over text and adds positions to errors. A repeated key is refused when
 * the record reads that key as a member, so the outcome depends on both the text and what the
 * reader asks for.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "zarp/base/json_read.h"
#include "zarp/testing/json.h"

namespace zarp {
namespace {

using zarp::test_support::j;

// Reduces a result to a string for comparison: the value is dropped and success reads "<ok>".
// Tests that care about the value dereference the result instead.
template <typename T>
std::string reason(const Result<T>& r) {
  return r.ok() ? "<ok>" : r.error();
}

TEST(JsonDescribe, UnexpectedValues) {
  struct Case {
    std::string_view json;
    std::string_view text;
  };
  const Case cases[] = {
      {"null", "null"},
      {"true", "boolean `true`"},
      {"false", "boolean `false`"},
      {"5", "integer `5`"},
      {"-5", "integer `-5`"},
      {"1.5", "floating point `1.5`"},
      {"5.0", "floating point `5.0`"},
      {"1e300", "floating point `1e300`"},
      {R"("abc")", R"(string "abc")"},
      {R"("a\"b\\c\n\t\u0000\u0007\u00ad")", R"(string "a\"b\\c\n\t\0\u{7}\u{ad}")"},
      {R"("中文 é")", R"(string "中文 é")"},
      {"[1]", "sequence"},
      {"{}", "map"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe_unexpected(j(c.json)), c.text) << c.json;
}

TEST(JsonConvert, IntegerConversionsRefuseWrongTypesAndRanges) {
  struct Case {
    std::string_view json;
    std::string_view u64, i64, u32, i32;
  };
  // An integer that does not fit is an invalid value; a value of another kind is an invalid type.
  // So 5.0 is refused as a type even though it is whole. 4294967296 is one above the u32 range,
  // and -2147483649 one below the i32 range.
  const Case cases[] = {
      {"5", "<ok>", "<ok>", "<ok>", "<ok>"},
      {"-1", "invalid value: integer `-1`, expected u64", "<ok>", "invalid value: integer `-1`, expected u32", "<ok>"},
      {"18446744073709551615", "<ok>", "invalid value: integer `18446744073709551615`, expected i64",
       "invalid value: integer `18446744073709551615`, expected u32",
       "invalid value: integer `18446744073709551615`, expected i32"},
      {"4294967296", "<ok>", "<ok>", "invalid value: integer `4294967296`, expected u32",
       "invalid value: integer `4294967296`, expected i32"},
      {"-2147483649", "invalid value: integer `-2147483649`, expected u64", "<ok>",
       "invalid value: integer `-2147483649`, expected u32", "invalid value: integer `-2147483649`, expected i32"},
      {"1.5", "invalid type: floating point `1.5`, expected u64", "invalid type: floating point `1.5`, expected i64",
       "invalid type: floating point `1.5`, expected u32", "invalid type: floating point `1.5`, expected i32"},
      {"5.0", "invalid type: floating point `5.0`, expected u64", "invalid type: floating point `5.0`, expected i64",
       "invalid type: floating point `5.0`, expected u32", "invalid type: floating point `5.0`, expected i32"},
      {R"("abc")", R"(invalid type: string "abc", expected u64)", R"(invalid type: string "abc", expected i64)",
       R"(invalid type: string "abc", expected u32)", R"(invalid type: string "abc", expected i32)"},
      {"null", "invalid type: null, expected u64", "invalid type: null, expected i64",
       "invalid type: null, expected u32", "invalid type: null, expected i32"},
      {"true", "invalid type: boolean `true`, expected u64", "invalid type: boolean `true`, expected i64",
       "invalid type: boolean `true`, expected u32", "invalid type: boolean `true`, expected i32"},
  };
  for (const Case& c : cases) {
    Json v = j(c.json);
    EXPECT_EQ(reason(to_u64(v)), c.u64) << c.json;
    EXPECT_EQ(reason(to_i64(v)), c.i64) << c.json;
    EXPECT_EQ(reason(to_u32(v)), c.u32) << c.json;
    EXPECT_EQ(reason(to_i32(v)), c.i32) << c.json;
  }
  // The table shows just that a conversion succeeds; these lines show that the limits arrive
  // unchanged.
  EXPECT_EQ(*to_u64(j("18446744073709551615")), UINT64_MAX);
  EXPECT_EQ(*to_i32(j("-2147483648")), INT32_MIN);
  EXPECT_EQ(*to_u32(j("4294967295")), UINT32_MAX);
  EXPECT_EQ(reason(to_u8(j("256"))), "invalid value: integer `256`, expected u8");
  // Integers built in code (signed storage) follow the same rules.
  EXPECT_EQ(*to_u64(Json(7)), 7u);
  EXPECT_EQ(reason(to_u64(Json(-7))), "invalid value: integer `-7`, expected u64");
}

TEST(JsonConvert, OtherTypes) {
  // Integers are accepted where a float is wanted, though a float is refused where an integer is
  // wanted.
  EXPECT_EQ(*to_f64(j("3")), 3.0);
  EXPECT_EQ(*to_f64(j("-3")), -3.0);
  EXPECT_EQ(*to_f64(j("0.25")), 0.25);
  EXPECT_EQ(reason(to_f64(j(R"("1")"))), R"(invalid type: string "1", expected f64)");
  EXPECT_EQ(*to_bool(j("false")), false);
  EXPECT_EQ(reason(to_bool(j("1"))), "invalid type: integer `1`, expected a boolean");
  EXPECT_EQ(*to_string_value(j(R"("")")), "");
  EXPECT_EQ(reason(to_string_value(j("null"))), "invalid type: null, expected a string");
  EXPECT_EQ(reason(to_string_value(j("{}"))), "invalid type: map, expected a string");
  EXPECT_EQ(reason(to_string_value(j("[]"))), "invalid type: sequence, expected a string");
}

TEST(JsonFields, RequiredOptionalDefaultAndNullable) {
  Json rec = j(R"({"id":"e1","count":3,"note":null,"flag":true,"neg":-1})");

  EXPECT_EQ(*get_string(rec, "id"), "e1");
  EXPECT_EQ(*get_u64(rec, "count"), 3u);
  // A required reader tells absent from null: the first is a missing field, the second a wrong
  // type.
  EXPECT_EQ(reason(get_string(rec, "title")), "missing field `title`");
  EXPECT_EQ(reason(get_string(rec, "note")), "invalid type: null, expected a string");
  EXPECT_EQ(reason(get_u32(rec, "neg")), "invalid value: integer `-1`, expected u32");
  EXPECT_EQ(reason(get_bool(rec, "count")), "invalid type: integer `3`, expected a boolean");

  // get_optional folds null and absent into nullopt, but a value of the wrong type is still an
  // error.
  EXPECT_EQ(*get_optional<std::string>(rec, "note"), std::nullopt);
  EXPECT_EQ(*get_optional<std::string>(rec, "absent"), std::nullopt);
  // The first star opens the Result, the second the optional inside it.
  EXPECT_EQ(**get_optional<int64_t>(rec, "neg"), -1);
  EXPECT_EQ(reason(get_optional<std::string>(rec, "count")), "invalid type: integer `3`, expected a string");

  // The default stands in for an absent member; a null is refused as a wrong type and does not
  // fall back to it.
  EXPECT_EQ(*get_or<bool>(rec, "absent", true), true);
  EXPECT_EQ(*get_or<bool>(rec, "flag", false), true);
  EXPECT_EQ(reason(get_or<bool>(rec, "note", false)), "invalid type: null, expected a boolean");

  // Field keeps absent, null and set apart, for callers that must tell a member left out from one
  // set to null.
  Field<std::string> absent = *get_field<std::string>(rec, "absent");
  Field<std::string> null = *get_field<std::string>(rec, "note");
  Field<std::string> set = *get_field<std::string>(rec, "id");
  EXPECT_TRUE(absent.absent() && !absent.is_null());
  EXPECT_TRUE(null.is_null() && !null.absent());
  EXPECT_EQ(set.value, "e1");
  EXPECT_EQ(reason(get_field<std::string>(rec, "count")), "invalid type: integer `3`, expected a string");

  EXPECT_EQ((*get_required<Json>(rec, "count")), Json(3u));
}

TEST(JsonFields, Lists) {
  Json rec = j(R"({"ids":["a","b"],"mixed":["a",1],"none":null,"text":"a"})");
  auto text = [](const Json& v) { return to_string_value(v); };
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(*get_list<std::string>(rec, "ids", text), (std::vector<std::string>{"a", "b"}));
  // One bad element fails the whole list, with that element's own error and no index.
  EXPECT_EQ(reason(get_list<std::string>(rec, "mixed", text)), "invalid type: integer `1`, expected a string");
  EXPECT_EQ(reason(get_list<std::string>(rec, "absent", text)), "missing field `absent`");
  EXPECT_EQ(reason(get_list<std::string>(rec, "text", text)), R"(invalid type: string "a", expected a sequence)");
  // Absent gives an empty list here, but null is still refused.
  EXPECT_TRUE(get_list_or_empty<std::string>(rec, "absent", text)->empty());
  EXPECT_EQ(reason(get_list_or_empty<std::string>(rec, "none", text)), "invalid type: null, expected a sequence");
}

TEST(JsonFields, RecordShape) {
  // The second argument is the wording that follows "expected" in the error.
  EXPECT_TRUE(expect_object(j("{}"), "struct RemoteEvent").ok());
  EXPECT_EQ(reason(expect_object(j("\"x\""), "struct RemoteEvent")),
            R"(invalid type: string "x", expected struct RemoteEvent)");
  EXPECT_EQ(missing_field_text("start"), "missing field `start`");
  EXPECT_EQ(duplicate_field_text("photoUrl"), "duplicate field `photoUrl`");
}

// A small record: required `id`, optional `note`, `count` with a default,
// `color` where null and absent differ, and `extra` held as raw JSON.
struct Sample {
  std::string id;
  std::optional<std::string> note;
  uint32_t count = 0;
  Field<std::string> color;
  Json extra;
};

// The first failure returns at once through ZARP_TRY, so the order of these reads decides which
// error is reported when several members are bad: a missing id wins over a bad count.
Result<Sample> sample_from_value(const Json& v) {
  // Checked first, so that a value that is not an object gets an error naming struct Sample.
  ZARP_TRY_STATUS(expect_object(v, "struct Sample"));
  Sample s;
  s.id = ZARP_TRY(get_required<std::string>(v, "id"));
  s.note = ZARP_TRY(get_optional<std::string>(v, "note"));
  s.count = ZARP_TRY(get_or<uint32_t>(v, "count", 0));
  s.color = ZARP_TRY(get_field<std::string>(v, "color"));
  s.extra = ZARP_TRY(get_or<Json>(v, "extra", Json()));
  return s;
}

TEST(JsonRecordText, EveryMemberReaderRefusesAKeyGivenTwiceAtItsSecondKey) {
  struct Case {
    std::string_view text;
    std::string_view error;
  };
  // In the first text the second id key ends at column 14. Other errors point at the end of the
  // document: the text with count -1 is 33 bytes long, and its repeated x goes unreported because
  // the record does not read x.
  const Case cases[] = {
      {R"({"id":"a","id":"b"})", "duplicate field `id` at line 1 column 14"},
      {R"({"id":"a","note":"n","note":null})", "duplicate field `note` at line 1 column 27"},
      {R"({"id":"a","count":1,"count":2})", "duplicate field `count` at line 1 column 27"},
      {R"({"id":"a","color":null,"color":"red"})", "duplicate field `color` at line 1 column 30"},
      {R"({"id":"a","extra":1,"extra":2})", "duplicate field `extra` at line 1 column 27"},
      {"{\"id\":\"a\",\n  \"id\"\t:\"b\"}", "duplicate field `id` at line 2 column 7"},
      // A key given three times stops the reader at its second.
      {R"({"id":"a","id":"b","id":"c"})", "duplicate field `id` at line 1 column 14"},
      // Failures that are not about repeats keep the end position.
      {R"({"id":"a","count":-1,"x":1,"x":2})", "invalid value: integer `-1`, expected u32 at line 1 column 33"},
      {R"({"x":1,"x":2})", "missing field `id` at line 1 column 13"},
  };
  for (const Case& c : cases) {
    Result<Sample> r = read_json_text<Sample>(c.text, &sample_from_value);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error(), c.error) << c.text;
  }

  // Without end positions, only the refusal of a repeat keeps its position.
  EXPECT_EQ(reason(read_json_text<Sample>(R"({"id":"a","id":"b"})", &sample_from_value, ReadFailurePosition::none)),
            "duplicate field `id` at line 1 column 14");
  EXPECT_EQ(reason(read_json_text<Sample>(R"({"x":1,"x":2})", &sample_from_value, ReadFailurePosition::none)),
            "missing field `id`");
}

TEST(JsonRecordText, RepeatsTheRecordDoesNotReadAreHarmless) {
  // Unknown members, whatever they hold, and members held as raw JSON, which
  // keep the last value of a repeated key.
  Result<Sample> r = read_json_text<Sample>(
      R"({"u":1,"u":{"k":1,"k":2},"id":"a","deep":[{"k":1,"k":2}],"extra":{"k":1,"j":0,"k":{"m":1,"m":2}}})",
      &sample_from_value);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->id, "a");
  // k stays ahead of j, where it first appeared, but holds its last value; the repeated m inside
  // it is reduced the same way.
  EXPECT_EQ(dump_json(r->extra), R"({"k":{"m":2},"j":0})");

  // A record read from a JSON value never sees a repeat: the value kept the
  // last one when it was parsed.
  Result<Sample> from_value = sample_from_value(*parse_json(R"({"id":"a","id":"b"})", DuplicateKeys::keep_last));
  ASSERT_TRUE(from_value.ok()) << from_value.error();
  EXPECT_EQ(from_value->id, "b");
}

TEST(JsonRecordText, ARecordReadInsideAnotherSeesItsOwnDocumentsRepeats) {
  // The outer record holds the inner one as text.
  auto outer = [](const Json& v) -> Status {
    // The inner text is read while the outer record is still in progress, and "after" is fetched
    // once that is done. The inner read must therefore leave the outer document's repeats in
    // place.
    const std::string inner = ZARP_TRY(get_required<std::string>(v, "inner"));
    ZARP_TRY(read_json_text<Sample>(inner, &sample_from_value));
    ZARP_TRY(get_required<std::string>(v, "after"));
    return ok();
  };
  const auto none = ReadFailurePosition::none;
  EXPECT_TRUE(read_record_text(R"({"inner":"{\"id\":\"a\"}","after":"x"})", outer, none).ok());
  // The position counts within the inner text, not within the outer one that quotes it.
  EXPECT_EQ(reason(read_record_text(R"({"inner":"{\"id\":\"a\",\"id\":\"b\"}","after":"x"})", outer, none)),
            "duplicate field `id` at line 1 column 14");
  // The repeat is now in the outer text, where the second "after" ends at byte 45; the backslashes
  // inside the quoted record count as bytes.
  EXPECT_EQ(reason(read_record_text(R"({"inner":"{\"id\":\"a\"}","after":"x","after":"y"})", outer, none)),
            "duplicate field `after` at line 1 column 45");
}

}  // namespace
}  // namespace zarp
