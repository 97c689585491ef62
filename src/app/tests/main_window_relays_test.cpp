/*
 * Checks the relays that pass requests on to the main window or to native functions. A relay to
 * the main window shows, unminimizes and focuses main, then emits its event; a native relay hands
 * its text to one of the functions in NativeSurfaceCalls. The fake app keeps window operations and
 * emitted events in separate lists, and the tests compare both.
 */
#include <gtest/gtest.h>

#include "fake_app.h"
#include "zarp/app/main_window/relays.h"

namespace zarp::main_window {
namespace {

using testing::FakeApp;

TEST(MainWindowRelays, BringMainForwardThenEmitTheEvent) {
  struct Case {
    MainWindowEvent event;
    shell::Json posted, delivered;
  };
  // The null and the fraction show that a payload goes through unchanged, whatever its value
  // types.
  const shell::Json task = {{"id", "task-7"}, {"list", nullptr}, {"n", 1.5}};
  const Case cases[] = {
      {MainWindowEvent::tray_open,
       {{"eventId", "abc"}, {"start", 1700000000}},
       {{"eventId", "abc"}, {"start", 1700000000}}},
      {MainWindowEvent::tray_reveal_task, task, task},
      {MainWindowEvent::tray_open, "plain text", "plain text"},
      // The island's settings request carries nothing, whatever was posted.
      {MainWindowEvent::island_settings, {{"ignored", true}}, nullptr},
  };
  for (const auto& c : cases) {
    // A fresh app per case, so that exactly one event is expected each time.
    FakeApp app;
    relay_to_main_window(app, c.event, c.posted);
    EXPECT_EQ(app.window_ops, (std::vector<std::string>{"show main", "unminimize main", "focus main"}));
    auto emitted = app.emitted_copy();
    ASSERT_EQ(emitted.size(), 1u);
    EXPECT_EQ(emitted[0].label, "main");
    EXPECT_EQ(emitted[0].event, event_name(c.event));
    EXPECT_EQ(emitted[0].payload, c.delivered);
  }
}

TEST(MainWindowRelays, WithoutMainNothingIsShownAndTheEmitReachesNoWindow) {
  FakeApp app;
  app.windows.clear();
  relay_to_main_window(app, MainWindowEvent::island_settings);
  EXPECT_TRUE(app.window_ops.empty());
  auto emitted = app.emitted_copy();
  // The emit is still attempted without a window, and the fake records the attempt. The payload
  // left out in the call arrives as null.
  ASSERT_EQ(emitted.size(), 1u);
  EXPECT_EQ(emitted[0].event, "island-settings");
  EXPECT_EQ(emitted[0].payload, nullptr);
}

TEST(MainWindowRelays, FailingWindowOperationsDoNotStopTheEvent) {
  FakeApp app;
  app.failing_window_ops = true;
  relay_to_main_window(app, MainWindowEvent::tray_open, 42);
  EXPECT_EQ(app.window_ops.size(), 3u);
  ASSERT_EQ(app.emitted_copy().size(), 1u);
  EXPECT_EQ(app.emitted_copy()[0].payload, 42);
}

// Global so that the callbacks below need no capture, which is what lets a lambda convert to a
// plain function pointer.
std::vector<std::string> g_native_calls;

TEST(NativeRelays, CallTheNativeFunctionsWithTheirText) {
  // The list outlives the test, so a repeated run in the same process would otherwise start with
  // old entries.
  g_native_calls.clear();
  NativeSurfaceCalls calls;
  calls.tray_hide = [] { g_native_calls.push_back("tray_hide"); };
  calls.island_open_agent = [](const char* json) { g_native_calls.push_back(std::string("open ") + json); };
  calls.island_ack = [](const char* json) { g_native_calls.push_back(std::string("ack ") + json); };
  FakeApp app;
  relay_tray_hide(app, calls);
  relay_island_open_agent(app, calls, R"({"session":"s-1"})");
  relay_island_ack(app, calls, R"({"requestId":"r","error":null})");
  EXPECT_EQ(g_native_calls, (std::vector<std::string>{"tray_hide", R"(open {"session":"s-1"})",
                                                      R"(ack {"requestId":"r","error":null})"}));
  // Before the native module is installed a relay does nothing.
  relay_tray_hide(app, NativeSurfaceCalls{});
  relay_island_ack(app, NativeSurfaceCalls{}, "{}");
  EXPECT_EQ(g_native_calls.size(), 3u);
}

}  // namespace
}  // namespace zarp::main_window
