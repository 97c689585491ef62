// Windows keep the size they were created with, and say whether the user may resize them.
// (The real onboarding page, which outgrew its fixed-size window, is covered end to end.)
#include "gui_harness.h"

#include <gtest/gtest.h>

namespace zarp::shell::testing {
namespace {

TEST(WindowSizeGui, FixedSizeWindowKeepsItsSizeAgainstTallContent) {
  for (bool resizable : {false, true}) {
    Harness h;
    WindowConfig window = Harness::page("child", "tallContent");
    window.parent = "main";
    window.width = 600;
    window.height = 640;
    window.resizable = resizable;
    window.visible = false;
    window.transparent = true;
    window.x = 100;
    window.y = 50;
    h.config.windows = {Harness::page("main", "none"), window};
    ASSERT_EQ(h.run(), 0);
    ASSERT_EQ(h.reports.size(), 1u);
    const Json& r = h.reports[0];
    const int scale = r["size"]["width"].get<int>() / 600;
    ASSERT_GE(scale, 1);
    EXPECT_EQ(r["size"], (Json{{"width", 600 * scale}, {"height", 640 * scale}})) << "resizable " << resizable;
    EXPECT_EQ(r["resizable"], resizable);
  }
}

}  // namespace
}  // namespace zarp::shell::testing
