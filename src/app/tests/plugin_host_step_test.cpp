// The program's plugin host as the set-up makes it: installed through its
// step with the native module's stand-in, started afresh by the page-load
// hook of `main`, reached by the native sleep, wake and card callbacks, and
// watched by its own periodic pass. Plugin windows are the fake engine's.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "fake_app.h"
#include "fake_engine.h"
#include "zarp/app/main_window/page_load.h"
#include "zarp/app/setup/plugin_host_step.h"
#include "zarp/island/fake_native.h"
#include "zarp/plugin_webview/local_commands.h"
#include "zarp/plugin_webview/process_limits.h"
#include "zarp/testing/threads.h"

namespace zarp::setup {
namespace {

using namespace std::chrono_literals;
namespace pw = plugin_webview;
using testing::FakeApp;

// The smallest package the tests need: one permission for the tray, one command and an empty
// script. The fake engine's pages stand in for anything the script would do.
pw::DevPackage package() {
  return pw::read_package(
             R"({"manifest":{"id":"dev.h","version":"0.0.0-dev","apiVersion":2,"runtime":{"kind":"webview","entry":"a.js"},)"
             R"("permissions":["ui.tray"],"commands":["go"]},"files":{"a.js":""}})")
      .value();
}

// Changes made by the host's own threads are waited for.
using test_support::eventually;

// Builds the real service over a fake engine. The service works on threads of its own, so the
// helpers lock the host's or the fake world's mutex before they look at shared state.
struct ServiceFixture : ::testing::Test {
  FakeApp app;
  pw::testing::FakeHost fake;
  std::unique_ptr<PluginHostService> service;

  void SetUp() override {
    native_fake::reset();
    PluginHostWiring wiring;
    wiring.engine = [this](shell::App&) {
      pw::PluginViewEngine engine = fake.host->engine;
      engine.surfaces_update = [](const std::string& cards) { zarp_plugin_surfaces_update(cards.c_str()); };
      return engine;
    };
    wiring.clock = fake.host->clock;
    wiring.development_features = true;
    // A short period lets the watchdog test finish quickly and lets the stop test wait through ten
    // periods in 50 ms.
    wiring.pass_period = 5ms;
    service = std::make_unique<PluginHostService>(app, std::move(wiring));
    // Plays the part of a page that has loaded: on navigation the entry with this label goes from
    // loading to running. Entries in another state are left alone, so a late navigation cannot
    // revive a blocked one.
    fake.world->on_navigate = [this](const std::string& label) {
      std::lock_guard lock(host().runtimes_mutex);
      for (auto& [key, e] : host().runtimes)
        if (e.label == label && e.state == pw::states::kLoading) e.state = pw::states::kRunning, e.ready = true;
    };
  }
  void TearDown() override {
    service.reset();
    native_fake::reset();
  }
  pw::PluginWebviews& host() { return service->host(); }
  // Registers the package, starts it and returns its key. It uses EXPECT because the ASSERT macros
  // work only in functions that return void.
  std::string running() {
    const std::string key = pw::register_runtime_entry(host(), package(), {"ui.tray"}, 1)->id;
    EXPECT_TRUE(pw::start_runtime(host(), key).ok());
    return key;
  }
  // Returns a copy made under the lock, so a caller can compare fields without holding it. A key
  // that is no longer registered makes at() throw.
  pw::RuntimeEntry entry(const std::string& key) {
    std::lock_guard lock(host().runtimes_mutex);
    return host().runtimes.at(key);
  }
  // True only for exactly one close, so a window closed twice counts as wrong too.
  bool closed(const std::string& label) {
    std::lock_guard lock(fake.world->mutex);
    return std::count(fake.world->closed.begin(), fake.world->closed.end(), label) == 1;
  }
};

TEST_F(ServiceFixture, ALoadOfMainClosesEveryRuntimeAndRenewsTheToken) {
  const std::string key = running();
  const std::string label = entry(key).label;
  const std::string before = pw::context_token(host()).value();
  // The number of card lists sent so far, so that the empty list checked at the end is known to be
  // a new one.
  const std::size_t lists = native_fake::texts_of("zarp_plugin_surfaces_update").size();

  main_window::on_main_page_load(app, "onboarding", main_window::PageLoadPhase::started, service.get());
  main_window::on_main_page_load(app, "main", main_window::PageLoadPhase::finished, service.get());
  EXPECT_EQ(entry(key).state, pw::states::kRunning) << "only the start of a load of main resets";

  main_window::on_main_page_load(app, "main", main_window::PageLoadPhase::started, service.get());
  {
    // The lock has a block of its own, so it is released before the calls below go back into the
    // host.
    std::lock_guard lock(host().runtimes_mutex);
    EXPECT_TRUE(host().runtimes.empty());
  }
  EXPECT_TRUE(closed(label));
  EXPECT_NE(pw::context_token(host()).value(), before);
  const auto texts = native_fake::texts_of("zarp_plugin_surfaces_update");
  ASSERT_GT(texts.size(), lists);
  EXPECT_EQ(texts.back(), "[]") << "the tray panel drops the closed plugin's cards";
}

TEST_F(ServiceFixture, NativeSleepAndWakeReachTheHostInOrder) {
  const std::string key = running();
  // The label is kept because waking opens a new window under the same key; only the label tells
  // the two apart.
  const std::string label = entry(key).label;
  ZarpPowerCallback power = native_fake::plugin_power_callback();
  ASSERT_NE(power, nullptr);
  power(true);
  // The close is awaited before the wake is sent, so the test sees a full sleep first and not two
  // reports at once.
  ASSERT_TRUE(eventually([&] { return closed(label); }));
  power(false);
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(fake.world->mutex);
    return !fake.world->events.empty();
  }));
  // Running alone would not prove a restart; the label must also differ from that of the window
  // closed for sleep.
  EXPECT_TRUE(eventually([&] { return entry(key).state == pw::states::kRunning && entry(key).label != label; }));
  std::lock_guard lock(fake.world->mutex);
  EXPECT_EQ(fake.world->events, std::vector<std::string>{"plugin-runtime-wake"});
}

TEST_F(ServiceFixture, ACardPressReachesThePageAndNothingAfterTheHostIsGone) {
  const std::string key = running();
  const std::string label = entry(key).label;
  {
    // Puts a tray card in place by hand, as if the page had shown one. The press built below names
    // the same key, window label, surface and command.
    std::lock_guard lock(host().runtimes_mutex);
    pw::RuntimeEntry& e = host().runtimes.at(key);
    e.projection_counter = 1;
    e.projections["tray"] = pw::Projection{"tray", "T", "", std::nullopt, {{"go", "Go"}}};
  }
  Json press = {{"id", key},     {"instance", label}, {"workspaceEpoch", 1},
                {"revision", 1}, {"surface", "tray"}, {"command", "go"}};
  ZarpHostCallback surfaces = native_fake::plugin_surfaces_callback();
  ASSERT_NE(surfaces, nullptr);
  // The watchdog's pings reach the page beside the presses until the stop:
  // only the presses are counted.
  auto presses = [&] {
    return std::ranges::count_if(fake.world->scripts_of(label), [](const std::string& script) {
      return script.find(R"({"command":"go"})") != std::string::npos;
    });
  };
  surfaces(dump_json(press).c_str());
  ASSERT_EQ(presses(), 1);

  // The exit's stop: presses and power reports are dropped, the passes end.
  service->stop();
  // Taken after the stop, when pings have ended as well, so the total number of scripts must stay
  // exact from here on.
  const std::size_t scripts_at_stop = fake.world->scripts_of(label).size();
  surfaces(dump_json(press).c_str());
  native_fake::plugin_power_callback()(true);
  EXPECT_EQ(presses(), 1);
  EXPECT_EQ(fake.world->scripts_of(label).size(), scripts_at_stop);
  // The sleep report sent after the stop was dropped, so the host never went to sleep.
  EXPECT_FALSE(host().sleeping.load());
  {
    std::lock_guard lock(fake.world->mutex);
    // One byte over the limit, the same value that gets a runtime blocked in the watchdog test
    // below.
    fake.world->windows.at(label).memory = pw::kMemoryLimitBytes + 1;
  }
  std::this_thread::sleep_for(50ms);  // ten pass periods: a running watchdog would block it
  EXPECT_EQ(entry(key).state, pw::states::kRunning);
  service->stop();  // a second stop (the destructor's) changes nothing
}

TEST_F(ServiceFixture, TheWatchdogRunsWithoutBeingAsked) {
  const std::string key = running();
  {
    std::lock_guard lock(fake.world->mutex);
    fake.world->windows.at(entry(key).label).memory = pw::kMemoryLimitBytes + 1;
  }
  // Nothing in the test starts a pass; the block can only come from the service's own periodic
  // one.
  ASSERT_TRUE(eventually([&] { return entry(key).state == pw::states::kBlocked; }));
  EXPECT_EQ(entry(key).block_reason, std::string(pw::errors::kMemoryLimit));
}

// The step as the program runs it, with the shell half of the engine: it
// serves the rest of the process, so this is the one test that runs it.
TEST(PluginHostStep, InstallsTheHostForThePageLoadHookAndTheNativeModule) {
  native_fake::reset();
  // Static because the installed host serves the rest of the process and keeps using the app after
  // this test has returned.
  static FakeApp app;
  // Both path getters fail and the lookup finds nothing, so the step has to install the host
  // without any of them.
  SetupContext context{app, [] { return Result<std::filesystem::path>(fail("unused")); },
                       [] { return Result<std::filesystem::path>(fail("unused")); },
                       [](const char*) -> const char* { return nullptr; }, [](const std::string&) {}};
  pw::PluginWebviews* registered = nullptr;
  PluginHostWiring wiring;
  wiring.engine = shell_plugin_engine;
  wiring.development_features = true;
  // Hands the test the host that the step creates, for the registration further down.
  wiring.host_ready = [&](pw::PluginWebviews& host) { registered = &host; };
  SetupHook hook;
  hook.add(plugin_host_step(std::move(wiring)));
  // Checked before the run, so the page found afterwards is known to come from this step.
  ASSERT_EQ(main_window::plugin_host_page(), nullptr);
  ASSERT_TRUE(hook.run(context).ok());

  ASSERT_NE(registered, nullptr);
  ASSERT_NE(main_window::plugin_host_page(), nullptr);
  EXPECT_NE(native_fake::plugin_power_callback(), nullptr);
  EXPECT_NE(native_fake::plugin_surfaces_callback(), nullptr);

  // Without a plugin web view engine no window opens, and the entry says so.
  auto registration = pw::register_runtime_entry(*registered, package(), {"ui.tray"}, 1);
  // Registering needs no window and succeeds; the failure appears only when the runtime is
  // started.
  ASSERT_TRUE(registration.ok()) << registration.error();
  const std::string key = registration->id;
  const Status started = pw::start_runtime(*registered, key);
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error(), std::string(pw::errors::kWebviewFailed));

  // Passes the installed page, as the load hook gets it in the program. Even after the failed
  // start the reset sends an empty card list.
  main_window::on_main_page_load(app, "main", main_window::PageLoadPhase::started, main_window::plugin_host_page());
  const auto texts = native_fake::texts_of("zarp_plugin_surfaces_update");
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), "[]");
  native_fake::reset();
}

}  // namespace
}  // namespace zarp::setup
