// The development commands over the scripted engine: the gate, the
// development-package rule, the runtime limit, a failed start that leaves no
// entry, status and command delivery.
#include <gtest/gtest.h>

#include "fake_engine.h"
#include "zarp/plugin_webview/dev_commands.h"

namespace zarp::plugin_webview {
namespace {

using testing::FakeHost;

// The id and version are pasted into the JSON unescaped, so they must not contain quotes or
// backslashes. A text that read_package refuses has no value to return here.
DevPackage package(std::string id = "dev.p", std::string version = "0.0.0-dev") {
  return read_package(R"({"manifest":{"id":")" + id + R"(","version":")" + version +
                      R"(","apiVersion":2,"runtime":{"kind":"webview","entry":"a.js"},)"
                      R"("permissions":["ui.tray"],"commands":["go"]},"files":{"a.js":""}})")
      .value();
}

class DevCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // Plays the page's part during a start. With answer false the page stays silent; started is
    // passed on so that a test can have a page that came up but has not reported itself started.
    fake.world->on_navigate = [this](const std::string& label) {
      if (answer) fake.page_running(label, started);
    };
  }
  // Uses workspace epoch 2, which later commands on the runtime must repeat.
  Result<std::string> start(const DevPackage& p = package()) {
    return plugin_dev_start(*fake.host, "main", p, {"ui.tray"}, 2);
  }
  FakeHost fake;
  bool answer = true;
  bool started = true;
};

// Two separate refusals with one code: a host with the commands switched off, and a caller other
// than "main" on a host that has them.
TEST_F(DevCommands, Gate) {
  FakeHost shipped(false);
  EXPECT_EQ(plugin_dev_status(*shipped.host, "main").error(), errors::kDevUnavailable);
  EXPECT_EQ(plugin_dev_start(*shipped.host, "main", package(), {"ui.tray"}, 1).error(), errors::kDevUnavailable);
  EXPECT_EQ(plugin_dev_close(*shipped.host, "main", "x").error(), errors::kDevUnavailable);
  EXPECT_EQ(plugin_dev_status(*fake.host, "plugin-dev-x").error(), errors::kDevUnavailable);
}

TEST_F(DevCommands, DevelopmentPackagesOnly) {
  // The bare prefix "dev." is enough for an id, while a version other than "0.0.0-dev" is refused
  // even with a good id.
  const std::vector<std::pair<DevPackage, bool>> cases = {
      {package("dev."), true},
      {package("dev.x", "0.0.1-dev"), false},
  };
  for (const auto& [p, accepted] : cases) {
    auto result = start(p);
    EXPECT_EQ(result.ok(), accepted) << p.manifest.id << " " << p.manifest.version;
    if (!accepted) {
      EXPECT_EQ(result.error(), errors::kInvalidPackage);
    }
  }
  DevPackage three = package();
  // Changed after reading, so that the start command itself has to refuse the id without its dot.
  three.manifest.id = "dev";
  EXPECT_EQ(start(three).error(), errors::kInvalidPackage);
}

TEST_F(DevCommands, StartStatusCommandClose) {
  auto first = start();
  ASSERT_TRUE(first.ok()) << first.error();
  const Json info = Json::parse(*first);
  EXPECT_EQ(info["source"], "development");
  EXPECT_EQ(info["workspaceEpoch"], 2);
  auto second = start();
  ASSERT_TRUE(second.ok());
  // Each start gets its own key, even for the same package.
  EXPECT_NE(Json::parse(*second)["id"], info["id"]);
  ASSERT_TRUE(start().ok());
  ASSERT_TRUE(start().ok());
  const std::size_t windows = fake.world->windows.size();
  // Four runtimes are open by now, and the fifth is refused before a window is made for it.
  EXPECT_EQ(start().error(), errors::kSessionLimit);
  EXPECT_EQ(fake.world->windows.size(), windows) << "no window for a refused start";

  const std::string key = info["id"];
  EXPECT_EQ(Json::parse(*plugin_dev_status(*fake.host, "main")).size(), 4u);
  ASSERT_TRUE(plugin_dev_command(*fake.host, "main", key, "go", 2).ok());
  EXPECT_EQ(fake.world->scripts_of(key).back(),
            R"(window.dispatchEvent(new CustomEvent('zarp-plugin-command',{detail:{"command":"go"}}));)");
  // A command the manifest lacks and a wrong epoch are both denied; a key without an entry is
  // reported as closed instead.
  EXPECT_EQ(plugin_dev_command(*fake.host, "main", key, "explode", 2).error(), errors::kCommandDenied);
  EXPECT_EQ(plugin_dev_command(*fake.host, "main", key, "go", 3).error(), errors::kCommandDenied);
  EXPECT_EQ(plugin_dev_command(*fake.host, "main", "plugin-dev-none", "go", 2).error(), errors::kSessionClosed);

  ASSERT_TRUE(plugin_dev_close(*fake.host, "main", key).ok());
  EXPECT_TRUE(plugin_dev_close(*fake.host, "main", key).ok()) << "a key no entry has";
  EXPECT_TRUE(start().ok()) << "room again after a close";
}

// The start itself succeeds, as the page has answered, but commands wait until the page says it
// has started.
TEST_F(DevCommands, NotYetStartedRefusesCommands) {
  started = false;
  const std::string key = Json::parse(*start())["id"];
  EXPECT_EQ(plugin_dev_command(*fake.host, "main", key, "go", 2).error(), errors::kCommandDenied);
}

TEST_F(DevCommands, FailedStartLeavesNoEntry) {
  answer = false;
  EXPECT_EQ(start().error(), errors::kStartupTimeout);
  EXPECT_TRUE(fake.host->runtimes.empty());
}

TEST_F(DevCommands, Restart) {
  const std::string key = Json::parse(*start())["id"];
  EXPECT_EQ(plugin_dev_restart(*fake.host, "main", key, 2).error(), errors::kRestartDenied);
  // Set by hand, since a running runtime may not be restarted. The key survives the restart; the
  // first window's label equalled it, so a different label shows a new window.
  fake.host->runtimes.at(key).state = states::kBlocked;
  ASSERT_TRUE(plugin_dev_restart(*fake.host, "main", key, 2).ok());
  EXPECT_NE(fake.label_of(key), key);
}

}  // namespace
}  // namespace zarp::plugin_webview
