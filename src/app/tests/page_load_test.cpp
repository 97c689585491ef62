/*
 * Checks which page loads reset the plugin host, with a fake host that counts its resets.
 */
#include <gtest/gtest.h>

#include "fake_app.h"
#include "zarp/app/main_window/page_load.h"

namespace zarp::main_window {
namespace {

using testing::FakeApp;

class FakeHost final : public PluginHostPage {
 public:
  int resets = 0;
  void reset_for_new_page() override { ++resets; }
};

TEST(MainPageLoad, OnlyTheStartOfALoadOfMainResetsThePluginHost) {
  FakeApp app;
  FakeHost host;
  on_main_page_load(app, "onboarding", PageLoadPhase::started, &host);
  on_main_page_load(app, "main", PageLoadPhase::finished, &host);
  EXPECT_EQ(host.resets, 0);
  on_main_page_load(app, "main", PageLoadPhase::started, &host);
  on_main_page_load(app, "main", PageLoadPhase::started, &host);
  // Two starts give two resets: the hook does not remember an earlier load, so a page reload
  // resets the host again.
  EXPECT_EQ(host.resets, 2);
  on_main_page_load(app, "main", PageLoadPhase::started, nullptr);  // no plugin host yet
}

}  // namespace
}  // namespace zarp::main_window
