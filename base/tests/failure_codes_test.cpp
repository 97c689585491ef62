// The generated header against the list it was made from, read back from
// base/failure_codes.json at run time: the same codes, in the same order.
#include <gtest/gtest.h>

#include <string>

#include "zarp/base/failure_codes.h"
#include "zarp/base/fs.h"
#include "zarp/base/json.h"
#include "zarp/checkout/paths.h"

namespace zarp {
namespace {

TEST(FailureCodes, GeneratedHeaderMatchesTheSharedList) {
  auto text = read_file(zarp::checkout::source_path(ZARP_FAILURE_CODES_JSON), 1 << 20);
  ASSERT_TRUE(text.ok()) << text.error();
  auto list = parse_json(*text);
  ASSERT_TRUE(list.ok()) << list.error();
  const Json& codes = (*list)["codes"];
  ASSERT_TRUE(codes.is_array());

  ASSERT_EQ(codes.size(), kFailureCodeCount);
  for (std::size_t i = 0; i < kFailureCodeCount; ++i) {
    const auto code = static_cast<FailureCode>(i);
    const std::string listed = codes[i]["code"].get<std::string>();
    EXPECT_EQ(failure_code_text(code), listed) << "at " << i;
    // The code is the failure's text and names its kind.
    const Failure failure = fail(code);
    EXPECT_EQ(failure.text, listed);
    EXPECT_EQ(failure.kind.name, listed);
    EXPECT_TRUE(failure.kind == failure_kind(code));
  }
}

}  // namespace
}  // namespace zarp
