/*
 * Parses version texts and checks both the order compare_versions gives them and the texts
 * parse_version turns away. The ordering tests go through v(), which parses first, so a parse
 * error shows up there as its own failure. The refusal test calls parse_version directly.
 */
#include "zarp/base/semver.h"

#include <gtest/gtest.h>

namespace zarp {
namespace {

// A text that does not parse is recorded as a failure, yet a default Version is returned so the
// caller's comparison can still run.
Version v(const char* text) {
  auto parsed = parse_version(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed.ok() ? parsed.value() : Version{};
}

// Each row: a < b in release order.
TEST(Semver, OrdersReleasesByPrecedence) {
  const std::pair<const char*, const char*> ascending[] = {
      {"0.1.0-beta.2", "0.1.0-beta.10"},  // numeric identifiers compare as numbers
      {"0.1.0-beta.10", "0.1.0"},         // a release ranks above its pre-releases
      {"0.1.0", "0.1.1"},
      {"0.1.9", "0.2.0"},
      {"0.9.0", "1.0.0-alpha"},
      {"1.0.0-alpha", "1.0.0-alpha.1"},       // more identifiers rank higher
      {"1.0.0-alpha.1", "1.0.0-alpha.beta"},  // numeric below alphanumeric
      {"1.0.0-beta.11", "1.0.0-rc.1"},
      {"1.9.0", "1.10.0"},
      {"2.0.0", "10.0.0"},
  };
  // Each pair is compared both ways round, so an order that holds in one direction only fails.
  for (auto [a, b] : ascending) {
    EXPECT_TRUE(compare_versions(v(a), v(b)) < 0) << a << " < " << b;
    EXPECT_TRUE(compare_versions(v(b), v(a)) > 0) << b << " > " << a;
  }
}

TEST(Semver, BuildMetadataAndPrefixDoNotChangeTheRank) {
  EXPECT_TRUE(compare_versions(v("1.2.3+build.5"), v("1.2.3")) == 0);
  EXPECT_TRUE(compare_versions(v("v1.2.3"), v("1.2.3")) == 0);
  EXPECT_TRUE(compare_versions(v("0.1.0-beta.2"), v("0.1.0-beta.2")) == 0);
}

TEST(Semver, RefusesMalformedVersions) {
  for (const char* text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.3-", "1.2.3-beta..1", "1.2.3-01", "1.2.3+",
                           "1.2.x", "1.2.3-bet@", " 1.2.3", "99999999999999999999.0.0"}) {
    auto parsed = parse_version(text);
    ASSERT_FALSE(parsed.ok()) << text;
    // The message must quote the refused text unchanged, even when it is empty or starts with a
    // space.
    EXPECT_EQ(parsed.error(), std::string("invalid semantic version: ") + text);
  }
}

}  // namespace
}  // namespace zarp
