#include <gtest/gtest.h>

#include "command_harness.h"

namespace zarp::dispatch {
namespace {

using testing::CommandHarness;

// Only refusals here: an allowed link would start the desktop's opener. The
// opener itself is tested with a stand-in in zarp_external_link_tests.
TEST(OpenExternalCommand, RefusesBeforeAnythingStarts) {
  CommandHarness h;
  struct Case {
    Json args;
    std::string text;
  };
  const Case cases[] = {
      {Json{{"url", "javascript:alert(1)"}}, "只能打开账号页面、会议链接或邮件编辑窗口"},
      {Json{{"url", "https://accounts.google.com@evil.example/"}}, "只能打开账号页面、会议链接或邮件编辑窗口"},
      {Json::object(),
       "invalid args `url` for command `open_external`: command open_external missing required key url"},
  };
  for (const auto& c : cases) {
    auto answer = h.call("open_external", c.args);
    EXPECT_FALSE(answer->resolved) << c.args.dump();
    EXPECT_EQ(answer->value, Json(c.text)) << c.args.dump();
  }
}

TEST(OpenExternalCommand, AWrongTypeIsAnArgumentError) {
  CommandHarness h;
  auto answer = h.call("open_external", Json{{"url", 7}});
  ASSERT_FALSE(answer->resolved);
  EXPECT_EQ(answer->value.get<std::string>().rfind("invalid args `url` for command `open_external`: ", 0), 0u)
      << answer->value.dump();
}

}  // namespace
}  // namespace zarp::dispatch
