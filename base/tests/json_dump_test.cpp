/*
 * Checks the exact text JSON values are written as: numbers, strings, literals, containers and the
 * indented form. The float tables also go back from the text or the stored value to the number, so
 * a short form that loses bits fails. The tests share no state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "zarp/base/json.h"

namespace zarp {
namespace {

TEST(JsonDump, FloatsUseShortestRoundTripForm) {
  struct Case {
    double value;
    std::string_view text;
  };
  // In this table plain digits run from 0.00001 up to 1e15, while 0.000001 and 1e16 switch to an
  // exponent. A whole value keeps ".0", since without it the parser would read an integer.
  const Case cases[] = {
      {0.1, "0.1"},
      {1.0, "1.0"},
      {-2.0, "-2.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.5, "1.5"},
      {1e300, "1e300"},
      {1.5e300, "1.5e300"},
      {1e-7, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {0.0001, "0.0001"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {123456.789, "123456.789"},
      {0.1 + 0.2, "0.30000000000000004"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_json_float(c.value), c.text);
    EXPECT_EQ(dump_json(Json(c.value)), c.text);
    // And the text reads back to the same double.
    EXPECT_EQ(parse_json(c.text)->get<double>(), c.value) << c.text;
  }
}

TEST(JsonDump, SinglePrecisionValuesUseTheirOwnShortestForm) {
  struct Case {
    float value;
    const char* text;
  };
  // Widened to double, 0.1f would print as 0.10000000149011612; json_f32 has to give the digits
  // that identify the float.
  const Case cases[] = {{0.5f, "0.5"}, {1.0f / 3.0f, "0.33333334"}, {0.26894143f, "0.26894143"},    {1.0f, "1.0"},
                        {0.1f, "0.1"}, {-2.5e-3f, "-0.0025"},       {3.4028235e38f, "3.4028235e38"}};
  for (const auto& c : cases) {
    EXPECT_EQ(dump_json(json_f32(c.value)), c.text);
    EXPECT_EQ(static_cast<float>(json_f32(c.value).get<double>()), c.value) << c.text;
  }
  EXPECT_EQ(dump_json(json_f32(std::numeric_limits<float>::infinity())), "null");
}

TEST(JsonDump, NonFiniteFloatsBecomeNull) {
  Json v = Json::array({std::nan(""), std::numeric_limits<double>::infinity()});
  EXPECT_EQ(dump_json(v), "[null,null]");
}

TEST(JsonDump, StringsEscapeOnlyWhatJsonNeeds) {
  Json v = std::string("q\" b\\ \b\f\n\r\t \x01\x1f \x7f \xC3\xA9 \xE4\xB8\xAD /");
  EXPECT_EQ(dump_json(v), "\"q\\\" b\\\\ \\b\\f\\n\\r\\t \\u0001\\u001f \x7f \xC3\xA9 \xE4\xB8\xAD /\"");
}

TEST(JsonDump, InvalidUtf8InBuiltStringsIsRepaired) {
  // The literal is split after \xFF because b is a hex digit and would join the escape. The stray
  // byte comes out as U+FFFD, bytes EF BF BD.
  EXPECT_EQ(dump_json(Json(std::string("a\xFF"
                                       "b"))),
            "\"a\xEF\xBF\xBD"
            "b\"");
}

TEST(JsonDump, IntegersBuiltInCodeKeepTheirForm) {
  Json v = {{"n", -5}, {"u", 7u}, {"big", UINT64_MAX}, {"f", 2.5}, {"t", true}, {"z", nullptr}};
  EXPECT_EQ(dump_json(v), R"({"n":-5,"u":7,"big":18446744073709551615,"f":2.5,"t":true,"z":null})");
}

TEST(JsonDump, PrettyForm) {
  // Empty containers stay on one line, and no newline follows the last brace.
  Json v = *parse_json(R"({"a":[1,{"b":null}],"e":[],"o":{}})");
  EXPECT_EQ(dump_json_pretty(v),
            "{\n"
            "  \"a\": [\n"
            "    1,\n"
            "    {\n"
            "      \"b\": null\n"
            "    }\n"
            "  ],\n"
            "  \"e\": [],\n"
            "  \"o\": {}\n"
            "}");
}

}  // namespace
}  // namespace zarp
