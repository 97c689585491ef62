/*
 * Drives the reduce-transparency setting through a fake options object and watches its two ways
 * out: an event broadcast to the web views on change, and a command that answers on demand. The
 * last test reads the real system object instead, where the setting is off.
 */
#include <gtest/gtest.h>

#include "fake_app.h"
#include "zarp/accessibility/fake_display_options.h"
#include "zarp/app/main_window/reduce_transparency.h"
#include "zarp/commands/dispatch/command.h"

namespace zarp::main_window {
namespace {

using testing::FakeApp;

TEST(ReduceTransparency, ChangesReachEveryWebView) {
  FakeApp app;
  accessibility::FakeDisplayOptions options;
  observe_display_options(app, options);
  // Two changes must give two events in the same order, the first carrying true and the second
  // false.
  options.set(true);
  options.set(false);
  auto emitted = app.emitted_copy();
  ASSERT_EQ(emitted.size(), 2u);
  for (const auto& e : emitted) {
    EXPECT_EQ(e.label, "*");  // to all
    EXPECT_EQ(e.event, "reduce-transparency-changed");
  }
  EXPECT_EQ(emitted[0].payload, true);
  EXPECT_EQ(emitted[1].payload, false);
}

TEST(ReduceTransparency, TheCommandAnswersTheCurrentSetting) {
  accessibility::FakeDisplayOptions options;
  dispatch::CommandRegistry registry;
  register_display_commands(registry, options);
  const auto* command = registry.find("reduce_transparency");
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->kind, dispatch::Kind::main_thread);
  FakeApp app;
  dispatch::CommandCall call{shell::Call{"reduce_transparency", shell::Json::object(), "main", "main", "", {}, {}},
                             app};
  EXPECT_EQ(command->body(call).value(), false);
  // The command was registered before this change, so its body has to read the options at call
  // time; a value kept from registration would still answer false.
  options.set(true);
  EXPECT_EQ(command->body(call).value(), true);
}

TEST(ReduceTransparency, TheDesktopHasNoSuchSetting) {
  auto& system = accessibility::system_display_options();
  EXPECT_FALSE(system.reduce_transparency());
}

}  // namespace
}  // namespace zarp::main_window
