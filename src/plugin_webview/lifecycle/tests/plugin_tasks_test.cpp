// The native module's two ways into the plugin host, through the stand-in of
// the native module: sleep and wake reports queued and handled in order by
// the power task, card presses delivered to the page, and the card list
// handed to zarp_plugin_surfaces_update.
#include <gtest/gtest.h>

#include "fake_engine.h"
#include "zarp/island/fake_native.h"
#include "zarp/plugin_webview/plugin_tasks.h"

namespace zarp::plugin_webview {
namespace {

using testing::FakeHost;

DevPackage package() {
  return read_package(
             R"({"manifest":{"id":"dev.n","version":"0.0.0-dev","apiVersion":2,"runtime":{"kind":"webview","entry":"a.js"},)"
             R"("permissions":["ui.tray"],"commands":["go"]},"files":{"a.js":""}})")
      .value();
}

struct PluginTasks : ::testing::Test {
  FakeHost fake;
  std::unique_ptr<PowerQueue> power;
  std::string key;

  void SetUp() override {
    native_fake::reset();
    fake.host->engine.surfaces_update = [](const std::string& cards) { zarp_plugin_surfaces_update(cards.c_str()); };
    fake.world->on_navigate = [this](const std::string& label) { fake.page_running(label); };
    power = std::make_unique<PowerQueue>(*fake.host);
    set_plugin_callback_targets(fake.host.get(), power.get());
    zarp_plugin_power_install(plugin_power_callback);
    zarp_plugin_surfaces_install(plugin_surface_callback);
    key = register_runtime_entry(*fake.host, package(), {"ui.tray"}, 1)->id;
    ASSERT_TRUE(start_runtime(*fake.host, key).ok());
  }
  // The targets are cleared before the queue is destroyed, so a late callback can't reach a queue
  // that is gone.
  void TearDown() override {
    set_plugin_callback_targets(nullptr, nullptr);
    power.reset();
    native_fake::reset();
  }
};

TEST_F(PluginTasks, PowerReportsInOrder) {
  const std::string label = fake.label_of(key);
  ZarpPowerCallback callback = native_fake::plugin_power_callback();
  ASSERT_NE(callback, nullptr);
  zarp_plugin_power_install(nullptr);  // a second install changes nothing
  ASSERT_EQ(native_fake::plugin_power_callback(), callback);
  // Of sleep, sleep, wake, the second report finds the host already asleep and does nothing. The
  // old window is closed once, and the wake restarts the plugin once.
  callback(true);
  callback(true);
  callback(false);
  // Reports are only queued by the callback, so the checks have to wait until the queue is empty.
  power->drain();
  EXPECT_EQ(fake.entry(key).state, states::kRunning);
  EXPECT_NE(fake.label_of(key), label) << "restarted under a new label";
  EXPECT_EQ(fake.world->events, std::vector<std::string>{"plugin-runtime-wake"});
  EXPECT_EQ(std::count(fake.world->closed.begin(), fake.world->closed.end(), label), 1);
}

TEST_F(PluginTasks, CardPressReachesThePage) {
  {
    std::lock_guard lock(fake.host->runtimes_mutex);
    RuntimeEntry& e = fake.host->runtimes.at(key);
    // The projection is written straight into the entry, so the counter must be raised by hand: it
    // becomes the card's revision, which the press has to repeat.
    e.projection_counter = 1;
    e.projections["tray"] = Projection{"tray", "T", "", std::nullopt, {{"go", "Go"}}};
  }
  publish_plugin_surfaces(*fake.host);
  const auto lists = native_fake::texts_of("zarp_plugin_surfaces_update");
  ASSERT_FALSE(lists.empty());
  const Json cards = Json::parse(lists.back());
  ASSERT_EQ(cards.size(), 1u);

  // Id, instance and revision are copied from the published card, as the press must name the card
  // that is current.
  Json press = {{"id", cards[0]["id"]}, {"instance", cards[0]["instance"]},
                {"workspaceEpoch", 1},  {"revision", cards[0]["revision"]},
                {"surface", "tray"},    {"command", "go"}};
  native_fake::plugin_surfaces_callback()(dump_json(press).c_str());
  const auto scripts = fake.world->scripts_of(fake.label_of(key));
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_NE(scripts[0].find(R"({"command":"go"})"), std::string::npos);
  press["revision"] = 0;  // stale: dropped without a word
  native_fake::plugin_surfaces_callback()(dump_json(press).c_str());
  // A null text must be ignored as quietly as a stale press, so the script count stays at one.
  native_fake::plugin_surfaces_callback()(nullptr);
  EXPECT_EQ(fake.world->scripts_of(fake.label_of(key)).size(), 1u);
}

}  // namespace
}  // namespace zarp::plugin_webview
