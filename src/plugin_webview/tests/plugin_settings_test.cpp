// The build's plugin settings: off and empty by default; test builds may
// turn them on through the test-only variables, other builds never.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "zarp/plugin_webview/official.h"

namespace zarp::plugin_webview {
namespace {

TEST(PluginSettings, DefaultsAndTestOnlyVariables) {
  unsetenv("ZARP_TEST_ONLY_PLUGIN_DEV_FEATURES");
  unsetenv("ZARP_TEST_ONLY_PLUGIN_OFFICIAL_ORIGIN");
  unsetenv("ZARP_TEST_ONLY_PLUGIN_OFFICIAL_KEY");
  EXPECT_FALSE(plugin_development_features());
  EXPECT_EQ(official_settings().origin, "");
  EXPECT_EQ(official_source().error(), errors::kOfficialUnconfigured);

  setenv("ZARP_TEST_ONLY_PLUGIN_DEV_FEATURES", "1", 1);
  setenv("ZARP_TEST_ONLY_PLUGIN_OFFICIAL_ORIGIN", "https://plugins.example/catalog.json", 1);
  setenv("ZARP_TEST_ONLY_PLUGIN_OFFICIAL_KEY", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=", 1);
#ifdef ZARP_SERVICE_TEST_HOOKS
  EXPECT_TRUE(plugin_development_features());
  EXPECT_TRUE(official_source().ok());
#else
  EXPECT_FALSE(plugin_development_features());
  EXPECT_EQ(official_source().error(), errors::kOfficialUnconfigured);
#endif
  unsetenv("ZARP_TEST_ONLY_PLUGIN_DEV_FEATURES");
  unsetenv("ZARP_TEST_ONLY_PLUGIN_OFFICIAL_ORIGIN");
  unsetenv("ZARP_TEST_ONLY_PLUGIN_OFFICIAL_KEY");
}

}  // namespace
}  // namespace zarp::plugin_webview
