/*
 * Checks how JSON text becomes values, or an error with a line and column. Error tests go largely
 * through parse_error, which turns both outcomes into one string. Repeated keys are covered in
 * three modes: refused, last value kept, and last value kept with notes in a JsonRepeats that is
 * then asked about the parsed objects. locate_json_key goes the other way, from an object's
 * offset, a key and an occurrence back to a place in the text. The other tests pin number storage,
 * equality, string decoding, member order and the nesting limit.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/json_repeats.h"

namespace zarp {
namespace {

// Gives the error text, or the dumped value inside "<ok: ...>" when parsing succeeds, so an input
// that should fail but parses shows its value in the test output.
std::string parse_error(std::string_view text, DuplicateKeys dup = DuplicateKeys::refuse) {
  Result<Json> r = parse_json(text, dup);
  return r.ok() ? "<ok: " + dump_json(*r) + ">" : r.error();
}

TEST(JsonParse, SyntaxErrorsNameTheReasonAndPosition) {
  struct Case {
    std::string_view text;
    std::string_view error;
  };
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"x", "expected value at line 1 column 1"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},  // a BOM is not white space
      {"[1] x", "trailing characters at line 1 column 5"},
      {"{}\n\n  }", "trailing characters at line 3 column 3"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"trUe", "expected ident at line 1 column 3"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[,1]", "expected value at line 1 column 2"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{\"a\":}", "expected value at line 1 column 6"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"\"a\\x\"", "invalid escape at line 1 column 4"},
      {"\"\\u12G4\"", "invalid escape at line 1 column 7"},
      {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
      {"\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\uD800x\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-x", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+x", "invalid number at line 1 column 4"},
      {"1e400", "number out of range at line 1 column 5"},
      {"[\n  1,\n  tru", "EOF while parsing a value at line 3 column 5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_error(c.text), c.error) << "input: " << c.text;
  }
}

TEST(JsonParse, DuplicateKeysAreRefusedAtAnyDepth) {
  // The column is the last byte before the colon: the second key here ends at byte 10. White space
  // after the key counts, which is why the next case gives column 5 and not 4.
  EXPECT_EQ(parse_error(R"({"a":1,"a":2})"), "duplicate field `a` at line 1 column 10");
  EXPECT_EQ(parse_error("{\"x\":{\"id\":1,\n\"id\" :2}}"), "duplicate field `id` at line 2 column 5");
  EXPECT_EQ(parse_error(R"([{"k":1},{"k":2}])"), R"(<ok: [{"k":1},{"k":2}]>)");
  // Escapes are resolved before comparing keys.
  EXPECT_EQ(parse_error(R"({"a":1,"\u0061":2})"), "duplicate field `a` at line 1 column 15");
}

TEST(JsonParse, KeepLastModeKeepsFirstPositionAndLastValue) {
  EXPECT_EQ(parse_error(R"({"a":1,"b":2,"a":3})", DuplicateKeys::keep_last), R"(<ok: {"a":3,"b":2}>)");

  // Large objects too, with repeats before and after they grow past the
  // size that small objects are searched at.
  auto members = [](bool early_repeat) {
    // With early_repeat, k3 comes again right after k5, while the object is still small. The
    // repeats at the end come when all 40 keys are present.
    std::string text = "{";
    for (int k = 0; k < 40; ++k) {
      text += "\"k" + std::to_string(k) + "\":" + std::to_string(k) + ",";
      if (k == 5 && early_repeat) text += "\"k3\":0,";
    }
    return text + "\"k30\":130,\"k3\":103}";
  };
  std::string kept = "{";
  // Keys stay at their first position; k3 and k30 take the values given last, so the early 0 for
  // k3 leaves no trace.
  for (int k = 0; k < 40; ++k)
    kept += "\"k" + std::to_string(k) + "\":" + std::to_string(k == 3 ? 103 : k == 30 ? 130 : k) + ",";
  // Turns the comma left by the loop into the closing brace.
  kept.back() = '}';
  EXPECT_EQ(parse_error(members(true), DuplicateKeys::keep_last), "<ok: " + kept + ">");
  EXPECT_EQ(parse_error(members(false), DuplicateKeys::keep_last), "<ok: " + kept + ">");
  // The brace and six members of 7 bytes make 43, and the quoted k3 ends at 47.
  EXPECT_EQ(parse_error(members(true)), "duplicate field `k3` at line 1 column 47");
  // The brace, ten members of 7 bytes and thirty of 9 make 341, and the quoted k30 adds 5.
  EXPECT_EQ(parse_error(members(false)), "duplicate field `k30` at line 1 column 346");
}

TEST(JsonParse, NotingModeKeepsLastValuesAndNotesEachRepeatWithItsObject) {
  JsonRepeats repeats;
  Result<Json> r = parse_json("{\"a\":1,\"o\":{\"k\":1,\"x\":0,\"k\":2,\"k\":3},\"a\":4,\"l\":[{\"k\":5}]}", repeats);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(dump_json(*r), R"({"a":4,"o":{"k":3,"x":0},"l":[{"k":5}]})");
  // An object without repeats gives a null pointer, so the pointer is checked before it is
  // followed.
  ASSERT_NE(repeats.repeated_keys(*r), nullptr);
  EXPECT_EQ(*repeats.repeated_keys(*r), std::vector<std::string>{"a"});
  ASSERT_NE(repeats.repeated_keys(r->at("o")), nullptr);
  EXPECT_EQ(*repeats.repeated_keys(r->at("o")), std::vector<std::string>{"k"});  // noted once
  EXPECT_EQ(repeats.repeated_keys(r->at("l")[0]), nullptr);
  EXPECT_EQ(repeats.object_offset(*r), 0u);
  // Offsets are zero-based and point at the opening brace; the text before this one fills bytes 0
  // to 10.
  EXPECT_EQ(repeats.object_offset(r->at("o")), 11u);

  // The notes follow the value when it moves, not when it is copied.
  Json moved = std::move(*r);
  EXPECT_NE(repeats.repeated_keys(moved.at("o")), nullptr);
  Json copy = moved;
  EXPECT_EQ(repeats.repeated_keys(copy.at("o")), nullptr);

  // Syntax errors are the same as in the other modes.
  JsonRepeats none;
  // The repeat is no error in this mode, so the parser goes on to the missing value at column 12.
  EXPECT_EQ(parse_json(R"({"a":1,"a":})", none).error(), "expected value at line 1 column 12");
}

TEST(JsonParse, LocatesAKeyWhereAStreamingReaderStops) {
  struct Case {
    std::string_view text;
    std::size_t object_offset;
    std::string_view key;
    int occurrence;
    std::optional<std::size_t> offset;
  };
  // The offset is that of the colon, counted from the start of the text even for an inner object.
  // The second colon in the first text is at 10, the same number as the column when that text is
  // refused.
  const Case cases[] = {
      {R"({"a":1,"a":2})", 0, "a", 1, 4},
      {R"({"a":1,"a":2})", 0, "a", 2, 10},
      {R"({"a":1,"a":2})", 0, "a", 3, std::nullopt},
      {R"({"a" :1})", 0, "a", 1, 5},              // after the white space that follows the key
      {R"({"o":{"a":1},"a":2})", 0, "a", 1, 16},  // members of inner objects are not the object's
      {R"({"o":{"a":1},"a":2})", 5, "a", 1, 9},
      {R"({"\u0061":1})", 0, "a", 1, 9},          // escapes resolved
      {R"([{"a":1}])", 0, "a", 1, std::nullopt},  // not an object there
  };
  for (const Case& c : cases) {
    EXPECT_EQ(locate_json_key(c.text, c.object_offset, c.key, c.occurrence), c.offset)
        << c.text << " " << c.key << "#" << c.occurrence;
  }
}

TEST(JsonParse, IntegersStayApartFromFloats) {
  // 18446744073709551615 and -9223372036854775808 are the outermost values kept as integers; one
  // step beyond either falls back to a double.
  Json v = *parse_json(R"([1, 1.0, -1, 1e2, 18446744073709551615, -9223372036854775808,
                          18446744073709551616, -9223372036854775809, -0, 0])");
  EXPECT_TRUE(v[0].is_number_unsigned());
  EXPECT_TRUE(v[1].is_number_float());
  EXPECT_TRUE(v[2].is_number_integer() && !v[2].is_number_unsigned());
  EXPECT_EQ(v[2].get<int64_t>(), -1);
  EXPECT_TRUE(v[3].is_number_float());
  EXPECT_EQ(v[4].get<uint64_t>(), 18446744073709551615ull);
  EXPECT_TRUE(v[5].is_number_integer());
  EXPECT_EQ(v[5].get<int64_t>(), INT64_MIN);
  EXPECT_TRUE(v[6].is_number_float());  // beyond u64
  EXPECT_DOUBLE_EQ(v[6].get<double>(), 18446744073709551616.0);
  EXPECT_TRUE(v[7].is_number_float());  // below i64
  EXPECT_TRUE(v[8].is_number_float());  // -0 is a float, as serde reads it
  // -0.0 equals 0.0, so a plain comparison would miss a lost sign.
  EXPECT_TRUE(std::signbit(v[8].get<double>()));
  EXPECT_TRUE(v[9].is_number_unsigned());
  EXPECT_EQ(dump_json(v),
            "[1,1.0,-1,100.0,18446744073709551615,-9223372036854775808,1.8446744073709552e19,"
            "-9.223372036854776e18,-0.0,0]");
}

// 18446744073709551615 and -1 have the same 64 bits, so an equality that compared raw storage
// would fail here.
TEST(JsonEqual, ComparesValuesNotTheirForms) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {R"({"a":1,"b":[1,2]})", R"({"b":[1,2],"a":1})", true},  // member order does not count
      {"[1,2]", "[2,1]", false},                               // element order does
      {"1", "1.0", false},                                     // an integer is no float
      {"-1", "-1", true},
      {"18446744073709551615", "-1", false},  // unsigned against signed
      {"0.5", "0.5", true},
      {R"({"a":null})", "{}", false},
      {R"("x")", R"("x")", true},
      {"true", "1", false},
  };
  for (const auto& c : cases) {
    // Both orders are tried, since the answer must not depend on which side comes first.
    EXPECT_EQ(json_equal(*parse_json(c.a), *parse_json(c.b)), c.equal) << c.a << " vs " << c.b;
    EXPECT_EQ(json_equal(*parse_json(c.b), *parse_json(c.a)), c.equal) << c.b << " vs " << c.a;
  }
}

TEST(JsonParse, TinyFloatsUnderflowToZero) {
  // A number too small for a double becomes zero and keeps its sign, unlike 1e400, which is
  // refused. With all digits zero, the huge exponent does not matter.
  Json v = *parse_json("[1e-400, -1e-400, 0.0000e999]");
  EXPECT_EQ(dump_json(v), "[0.0,-0.0,0.0]");
}

TEST(JsonParse, StringsDecodeEscapesAndSurrogatePairs) {
  // The raw literal hands the backslashes to the parser untouched. The pair d83d, de00 joins into
  // U+1F600, four bytes in UTF-8.
  Json v = *parse_json(R"(["\"\\\/\b\f\n\r\t", "\u00e9\u4e2d", "\ud83d\ude00", "日本"])");
  EXPECT_EQ(v[0], "\"\\/\b\f\n\r\t");
  EXPECT_EQ(v[1], "\xC3\xA9\xE4\xB8\xAD");
  EXPECT_EQ(v[2], "\xF0\x9F\x98\x80");
  EXPECT_EQ(v[3], "日本");
}

TEST(JsonParse, InvalidUtf8BecomesReplacementCharacter) {
  // C3 opens a two-byte sequence, but the quote after it must still end the string.
  Json v = *parse_json("{\"k\xFF\":\"a\xC3\"}");
  EXPECT_EQ(dump_json(v), "{\"k\xEF\xBF\xBD\":\"a\xEF\xBF\xBD\"}");
}

TEST(JsonParse, MemberOrderSurvivesParseAndDump) {
  std::string text = R"({"zeta":1,"alpha":{"y":true,"b":null,"a":[]},"mid":"x"})";
  EXPECT_EQ(dump_json(*parse_json(text)), text);
}

TEST(JsonParse, RecursionLimit) {
  std::string ok_depth = std::string(127, '[') + std::string(127, ']');
  EXPECT_TRUE(parse_json(ok_depth).ok());
  // The 128th bracket is refused as it is met, before the parser finds that the text ends
  // unclosed.
  EXPECT_EQ(parse_error(std::string(128, '[')), "recursion limit exceeded at line 1 column 128");
  std::string objects;
  // A level takes 5 bytes, so the 128th brace is at 127 * 5 + 1 = 636.
  for (int i = 0; i < 128; ++i) objects += "{\"a\":";
  EXPECT_EQ(parse_error(objects), "recursion limit exceeded at line 1 column 636");
}

TEST(JsonParse, WhitespaceAroundDocument) {
  EXPECT_EQ(dump_json(*parse_json(" \t\r\n {\"a\" : [ 1 , 2 ] } \n")), R"({"a":[1,2]})");
}

}  // namespace
}  // namespace zarp
