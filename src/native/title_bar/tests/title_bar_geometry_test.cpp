/*
 * These tests pin the pure functions of title_bar_geometry.h to numbers worked out by hand,
 * without a window. The first three cover placement: the container and button origins, the refusal
 * of buttons not laid out yet, and the spacing and y that feed it. The rest cover the move
 * tolerance, the mapping from setting to action and the zoom curve.
 */
#include "zarp/traffic_lights/title_bar_geometry.h"

#include <gtest/gtest.h>

namespace zarp::traffic_lights {
namespace {

TEST(TitleBarPlacement, CentresTheButtonsInTheBand) {
  struct Case {
    const char* what;
    double close_height, light_y, spacing;
    double container_height, button_top;
  };
  const Case cases[] = {
      // 14 + max((52 - 14) / 2 + 3, 0) = 36; the buttons' top edge is 36 - 3 - 14 = 19.
      {"14-point buttons, y 3", 14, 3, 20, 36, 19},
      {"our own chrome's first reading, y 7", 14, 7, 20, 40, 19},
      {"spacing from the fallback", 14, 3, 22, 36, 19},
      {"a large negative y: the margin is clamped at 0", 14, -25, 20, 14, 25},
      {"a button as high as the band", 52, 0, 20, 52, 0},
      {"a 1-point button is laid out", 1, 0, 9, 26.5, 25.5},
  };
  // The origin is zero and only the width reaches the result, so the 900 plays no part in the
  // expected frames.
  const Rect content{0, 0, 1440, 900};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto placement = title_bar_placement(content, c.close_height, c.light_y, c.spacing);
    ASSERT_TRUE(placement.has_value());
    EXPECT_EQ(placement->container, (Rect{0, 0, 1440, c.container_height}));
    // Exact comparison works because the inputs are whole or half points, which doubles hold
    // without rounding. With spacing 22 the three x values are 20, 42 and 64.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(placement->buttons[i], (Point{20 + i * c.spacing, c.button_top})) << i;
    // Centred: the middle of the button is the middle of the 52-point band
    // whenever the margin is not clamped.
    if (c.light_y > -(52 - c.close_height) / 2) {
      // The case with y -25 fails the condition, as -25 is below -19, and so does the 52-point
      // button, where 0 is not above 0. The 1-point button gives 25.5 + 0.5 = 26.
      EXPECT_DOUBLE_EQ(c.button_top + c.close_height / 2, 26);
    }
  }
}

TEST(TitleBarPlacement, ButtonsUnderOnePointAreNotLaidOut) {
  EXPECT_FALSE(title_bar_placement({0, 0, 800, 600}, 0.99, 3, 20).has_value());
  EXPECT_FALSE(title_bar_placement({0, 0, 800, 600}, 0, 3, 20).has_value());
}

TEST(TitleBarPlacement, SpacingAndYFromTheFirstFrames) {
  struct Case {
    double close_x, close_width, minimise_x, spacing;
  };
  const Case cases[] = {
      {7, 14, 27, 20},    // measured
      {7, 14, 8.5, 1.5},  // 1.5 apart is more than 1: measured
      {7, 14, 8, 22},     // exactly 1 apart: the close width plus 8
      {7, 14, 7, 22},     // on top of each other
      {27, 14, 7, 22},    // minimise left of close
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(traffic_light_spacing({c.close_x, 7, c.close_width, 14}, {c.minimise_x, 7, 14, 14}), c.spacing)
        << c.minimise_x;
  // A 28-point container with the button 7 from its top: 7 from its bottom.
  EXPECT_DOUBLE_EQ(traffic_light_y({0, 0, 800, 28}, {7, 7, 14, 14}), 7);
}

TEST(TitleBarPlacement, MovesOnlyByHalfAPointOrMore) {
  // All four members are off by 0.49, and since each is compared by itself the small differences
  // do not add up to a move.
  EXPECT_FALSE(differs(Rect{0, 0, 100, 36}, Rect{0.49, -0.49, 100.49, 35.51}));
  // A difference of exactly 0.5 counts, because the comparison is "at least" and 0.5 has an exact
  // binary form.
  EXPECT_TRUE(differs(Rect{0, 0, 100, 36}, Rect{0, 0, 100, 36.5}));
  EXPECT_TRUE(differs(Rect{0, 0, 100, 36}, Rect{-0.5, 0, 100, 36}));
  EXPECT_FALSE(differs(Point{20, 19}, Point{20.3, 19.4}));
  EXPECT_TRUE(differs(Point{20, 19}, Point{20, 18.5}));
}

TEST(TitleBarDoubleClick, FollowsTheDesktopSetting) {
  struct Case {
    const char* setting;
    DoubleClickAction action;
  };
  const Case cases[] = {
      {"none", DoubleClickAction::none},
      {"minimize", DoubleClickAction::minimise},
      {"toggle-maximize", DoubleClickAction::zoom},
      {"toggle-maximize-horizontally", DoubleClickAction::zoom},
      {"lower", DoubleClickAction::zoom},
      {"menu", DoubleClickAction::zoom},
      {"", DoubleClickAction::zoom},
      {"None", DoubleClickAction::zoom},  // the setting's values are lower case
  };
  for (const auto& c : cases) EXPECT_EQ(double_click_action(c.setting), c.action) << c.setting;
}

TEST(TitleBarDoubleClick, EaseOutCubicFrames) {
  EXPECT_DOUBLE_EQ(ease_out_cubic(0), 0);
  EXPECT_DOUBLE_EQ(ease_out_cubic(0.5), 0.875);
  EXPECT_DOUBLE_EQ(ease_out_cubic(1), 1);
  const Rect start{100, 50, 1440, 900}, target{0, 32, 1920, 1048};
  EXPECT_EQ(interpolate(start, target, 0), start);
  EXPECT_EQ(interpolate(start, target, 1), target);
  // Halfway in value, not in time: x is 100 - 50 = 50, y is 50 - 9 = 41, the width 1440 + 240 and
  // the height 900 + 74.
  EXPECT_EQ(interpolate(start, target, 0.5), (Rect{50, 41, 1680, 974}));
}

}  // namespace
}  // namespace zarp::traffic_lights
