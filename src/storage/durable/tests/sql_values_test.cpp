/*
 * Checks both conversions with literal inputs and no database: JSON parameters into SQL values,
 * and result rows into compact JSON text, whose comparison also pins the member order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "zarp/base/json.h"
#include "zarp/durable_store/sql_values.h"

namespace zarp::durable {
namespace {

using db::sqlite::Value;

TEST(SqlValues, ParamsConvertByJsonType) {
  // The parser reads non-negative integers as unsigned, so 9223372036854775807 tests the last
  // value that stays an integer. Comparing the values also compares the held type: integer 1
  // differs from REAL 1.0.
  auto params = parse_json(R"([null, false, true, -7, 9223372036854775807, 18446744073709551615, 1.5, "ü"])");
  ASSERT_TRUE(params.ok());
  auto values = params_to_values(*params);
  ASSERT_TRUE(values.ok()) << values.error();
  const std::vector<Value> expected = {
      Value{},
      Value{std::int64_t{0}},
      Value{std::int64_t{1}},
      Value{std::int64_t{-7}},
      Value{std::int64_t{9223372036854775807}},
      Value{18446744073709551615.0},  // past the signed range: the nearest REAL
      Value{1.5},
      Value{std::string("ü")},
  };
  EXPECT_EQ(*values, expected);
}

TEST(SqlValues, ArraysAndObjectsAreRefusedWithTheirCompactJson) {
  // In the second case the valid 1 ahead of the object does not help: one refused element fails
  // the whole list. The error text keeps b before a, as given.
  struct Case {
    const char* params;
    const char* text;
  } cases[] = {
      {"[[1, 2]]", "unsupported SQL binding [1,2]"},
      {R"([1, {"b": 1, "a": [true]}])", R"(unsupported SQL binding {"b":1,"a":[true]})"},
  };
  for (const auto& c : cases) {
    auto values = params_to_values(*parse_json(c.params));
    ASSERT_FALSE(values.ok()) << c.params;
    EXPECT_EQ(values.error(), c.text);
  }
}

TEST(SqlValues, RowsAreObjectsInByteOrderWithTheLaterDuplicateWinning) {
  // The leading bytes are B 0x42, a 0x61, b 0x62 and é 0xC3, which gives the expected order; the
  // second a replaces "first".
  const std::vector<std::string> names = {"b", "a", "B", "é", "a"};
  const std::vector<Value> columns = {Value{std::int64_t{1}}, Value{std::string("first")}, Value{}, Value{2.5},
                                      Value{std::string("second")}};
  auto row = row_to_json(names, columns);
  ASSERT_TRUE(row.ok()) << row.error();
  EXPECT_EQ(dump_json(*row), R"({"B":null,"a":"second","b":1,"é":2.5})");
}

TEST(SqlValues, NonFiniteRealsBecomeNullAndBlobsRefuseTheRow) {
  const double inf = std::numeric_limits<double>::infinity();
  auto row = row_to_json({"x", "y", "z"}, {Value{inf}, Value{-inf}, Value{std::nan("")}});
  ASSERT_TRUE(row.ok());
  EXPECT_EQ(dump_json(*row), R"({"x":null,"y":null,"z":null})");

  auto blob = row_to_json({"x", "y"}, {Value{std::int64_t{1}}, Value{db::sqlite::Blob{1, 2}}});
  ASSERT_FALSE(blob.ok());
  EXPECT_EQ(blob.error(), "BLOB columns are not used by ra-zevadod");
}

}  // namespace
}  // namespace zarp::durable
