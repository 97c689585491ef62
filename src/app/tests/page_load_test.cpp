#include <gtest/gtest.h>

#include <regex>

#include "fake_app.h"
#include "zarp/app/main_window/page_load.h"

namespace zarp::main_window {
namespace {

using testing::FakeApp;

class FakeHost final : public PluginHostPage {
 public:
  std::vector<std::string> steps;
  std::string token = "old";
  bool locks_available = true;
  std::vector<std::string> runtimes{"plugin-a", "plugin-b"};
  std::vector<std::string> closed;

  bool replace_page_token(const std::string& t) override {
    steps.push_back("token");
    if (!locks_available) return false;
    token = t;
    return true;
  }
  std::vector<std::string> take_runtimes() override {
    steps.push_back("take");
    return std::exchange(runtimes, {});
  }
  void publish_surfaces(shell::App&) override { steps.push_back("publish"); }
  void close_runtimes(shell::App&, std::vector<std::string> labels) override {
    steps.push_back("close");
    closed = std::move(labels);
  }
};

TEST(MainPageLoad, AReloadOfMainStartsThePluginHostAfresh) {
  FakeApp app;
  FakeHost host;
  on_main_page_load(app, "main", PageLoadPhase::started, &host);
  EXPECT_EQ(host.steps, (std::vector<std::string>{"token", "take", "publish", "close"}));
  EXPECT_TRUE(std::regex_match(host.token, std::regex("[0-9a-f]{32}"))) << host.token;
  EXPECT_EQ(host.closed, (std::vector<std::string>{"plugin-a", "plugin-b"}));
  EXPECT_TRUE(host.runtimes.empty());
  const std::string first = host.token;
  on_main_page_load(app, "main", PageLoadPhase::started, &host);
  EXPECT_NE(host.token, first);
  EXPECT_TRUE(host.closed.empty());
}

TEST(MainPageLoad, OtherWindowsAndTheFinishedPhaseChangeNothing) {
  FakeApp app;
  FakeHost host;
  on_main_page_load(app, "onboarding", PageLoadPhase::started, &host);
  on_main_page_load(app, "main", PageLoadPhase::finished, &host);
  EXPECT_TRUE(host.steps.empty());
  EXPECT_EQ(host.token, "old");
  on_main_page_load(app, "main", PageLoadPhase::started, nullptr);  // no plugin host yet
}

TEST(MainPageLoad, AnUnavailableScopeLockSkipsOnlyThatStep) {
  FakeApp app;
  FakeHost host;
  host.locks_available = false;
  on_main_page_load(app, "main", PageLoadPhase::started, &host);
  EXPECT_EQ(host.token, "old");
  EXPECT_EQ(host.closed, (std::vector<std::string>{"plugin-a", "plugin-b"}));
}

TEST(MainPageLoad, PageTokensAre128RandomBitsInHex) {
  auto a = new_page_token(), b = new_page_token();
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_TRUE(std::regex_match(a.value(), std::regex("[0-9a-f]{32}")));
  EXPECT_NE(a.value(), b.value());
}

}  // namespace
}  // namespace zarp::main_window
