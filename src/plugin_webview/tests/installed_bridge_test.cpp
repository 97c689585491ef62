// An installed plugin's page writing through the bridge: the write lands in
// its store row, and once the row is disabled the next write is refused and
// nothing changes.
#include "local_fixture.h"
#include "zarp/plugin_webview/plugin_bridge.h"

namespace zarp::plugin_webview {
namespace {

class InstalledBridge : public testing::LocalFixture {
 protected:
  void SetUp() override {
    LocalFixture::SetUp();
    if (IsSkipped()) return;
    fake->world->on_navigate = [this](const std::string& label) {
      (void)plugin_bridge(host(), label, BridgeRequest{0, "runtime.ready", Json::object()});
    };
    ASSERT_TRUE(scope().ok());
    put_countdown();
    ASSERT_TRUE(open_plugin_store(store_path())->execute("UPDATE plugins SET enabled=0").ok());
    ASSERT_TRUE(plugin_local_enable(host(), "main", "zarp.countdown", true, 1, token()).ok());
    std::lock_guard lock(host().runtimes_mutex);
    label = host().runtimes.begin()->second.label;
  }
  Result<Json> write(std::uint64_t sequence, Json value, std::uint64_t revision) {
    return plugin_bridge(
        host(), label,
        BridgeRequest{sequence, "storage.write", Json{{"key", "left"}, {"value", value}, {"revision", revision}}});
  }
  std::string stored() {
    auto rows = open_plugin_store(store_path())->query_all("SELECT data,revision FROM plugins").value();
    return std::get<std::string>(rows.at(0).columns[0]) + "@" +
           std::to_string(std::get<std::int64_t>(rows.at(0).columns[1]));
  }
  std::string label;
};

TEST_F(InstalledBridge, WritesLandInTheRowUntilItIsDisabled) {
  auto first = write(1, 3, 0);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(stored(), R"({"left":3}@1)");
  ASSERT_TRUE(open_plugin_store(store_path())->execute("UPDATE plugins SET enabled=0").ok());
  EXPECT_EQ(write(2, 4, 1).error(), errors::kLocalStateConflict);
  EXPECT_EQ(stored(), R"({"left":3}@1)");
  std::lock_guard lock(host().runtimes_mutex);
  EXPECT_EQ(host().runtimes.begin()->second.storage_revision, 1u) << "the runtime keeps what the row holds";
}

TEST_F(InstalledBridge, OutOfScopeRequestsAreRefused) {
  {
    // The scope is gone (as between a suspend and its close): the binding no longer holds.
    std::lock_guard lock(host().scope_mutex);
    host().scope.reset();
  }
  EXPECT_EQ(write(1, 3, 0).error(), errors::kLocalScopeExpired);
  EXPECT_EQ(stored(), "{}@0");
  // After a page load of `main` the runtime and its window are gone.
  reset_plugin_scope(host());
  EXPECT_EQ(write(1, 3, 0).error(), errors::kOriginDenied);
}

}  // namespace
}  // namespace zarp::plugin_webview
