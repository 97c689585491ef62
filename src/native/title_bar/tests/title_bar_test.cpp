/*
 * These tests drive TitleBar against a fake window and a hand-turned clock. FakeChrome stores
 * frames and counts the calls that change them, while Harness collects the deferred, delayed and
 * repeating callbacks that TitleBar hands to its platform. Nothing deferred runs by itself: a test
 * calls the listener, run_queued, later or animate when it wants that step to happen, and checks
 * the frames and counters in between. That makes it visible what is done at once and what is put
 * off.
 */
#include "zarp/traffic_lights/title_bar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>

namespace zarp::traffic_lights {
namespace {

using shell::WindowButton;

// A window with our buttons as the shell first shows them: a 28-point bar
// with 14-point buttons at (7, 7), (27, 7), (47, 7).
class FakeChrome final : public shell::WindowChrome {
 public:
  Rect content{0, 0, 1440, 900};
  Rect container{0, 0, 1440, 28};
  Rect buttons[3] = {{7, 7, 14, 14}, {27, 7, 14, 14}, {47, 7, 14, 14}};
  Rect frame{100, 80, 1440, 900};
  // The work area starts 32 points down, and differs from `frame`, so the window counts as
  // unzoomed at first. Resetting it stands for a window on no monitor.
  std::optional<Rect> screen = Rect{0, 32, 1920, 1048};
  bool maximized = false, live_resize = true, minimised = false;
  // Counters show whether a setter was called, which the frames cannot tell when the same value is
  // set again.
  int maximize_toggles = 0, container_sets = 0, button_moves = 0;
  std::string setting = "toggle-maximize";

  Rect content_frame() const override { return content; }
  Rect container_frame() const override { return container; }
  void set_container_frame(const Rect& f) override {
    container = f;
    ++container_sets;
  }
  // The button's enum value is the index into `buttons`, so the order there has to be close,
  // minimise, zoom.
  Rect button_frame(WindowButton b) const override { return buttons[static_cast<int>(b)]; }
  void set_button_origin(WindowButton b, double x, double y) override {
    buttons[static_cast<int>(b)].x = x;
    buttons[static_cast<int>(b)].y = y;
    ++button_moves;
  }
  Rect window_frame() const override { return frame; }
  // Only stores the frame and raises no resize event, so a test that needs one calls the listener
  // itself.
  void set_window_frame(const Rect& f) override { frame = f; }
  std::optional<Rect> screen_visible_frame() const override { return screen; }
  bool is_maximized() const override { return maximized; }
  bool in_live_resize() const override { return live_resize; }
  void toggle_maximized() override {
    maximized = !maximized;
    ++maximize_toggles;
  }
  void minimise() override { minimised = true; }
  std::string double_click_setting() const override { return setting; }
};

// The platform callbacks capture `this`, so a Harness has to stay where it was built. `title_bar`
// is declared last and is therefore destroyed first, while the containers its callbacks write to
// still exist.
struct Harness {
  std::shared_ptr<FakeChrome> chrome = std::make_shared<FakeChrome>();
  std::deque<std::function<void()>> queued;
  std::vector<std::function<bool()>> timers;
  std::vector<std::function<void()>> later;
  // Seconds; starting at 10 rather than 0 shows that the animation measures from its own
  // beginning.
  double now = 10;
  std::function<void(WindowEvent)> listener;
  TitleBar title_bar;

  Harness() {
    title_bar.set_platform(TitleBarPlatform{
        [this](const std::string& label) -> std::shared_ptr<shell::WindowChrome> {
          // Any label but "main" gets no window, which is how the tests reach the paths without
          // one.
          return label == "main" ? chrome : nullptr;
        },
        [this](std::function<void()> fn) { queued.push_back(std::move(fn)); },
        [this](unsigned ms, std::function<bool()> tick) {
          EXPECT_EQ(ms, 16u);
          timers.push_back(std::move(tick));
        },
        [this](unsigned ms, std::function<void()> fn) {
          EXPECT_EQ(ms, 200u);
          later.push_back(std::move(fn));
        },
        [this] { return now; },
        [this](const std::string&, std::function<void(WindowEvent)> l) {
          listener = std::move(l);
          return ok();
        },
    });
  }
  void run_queued() {
    while (!queued.empty()) {
      // The function is taken off the queue before it runs, so it may queue another without
      // disturbing the loop, which then runs that one too.
      auto fn = std::move(queued.front());
      queued.pop_front();
      fn();
    }
  }
  // Runs the animation's ticks, 1/60 s apart, until it stops.
  int animate() {
    int frames = 0;
    while (!timers.empty()) {
      now += 1.0 / 60;
      ++frames;
      // A tick that returns false is finished, as with the real repeating timer. The clock is
      // advanced before the call, so the first frame is already 1/60 s in.
      if (!timers.back()()) timers.pop_back();
    }
    return frames;
  }
};

TEST(TitleBar, LaysTheButtonsOutInTheBandOnce) {
  Harness h;
  h.title_bar.position_traffic_lights("main");
  // First reading: y 28 - 7 - 14 = 7, spacing 20; H = 14 + 19 + 7 = 40.
  EXPECT_EQ(h.chrome->container, (Rect{0, 0, 1440, 40}));
  EXPECT_EQ(h.chrome->buttons[0], (Rect{20, 19, 14, 14}));
  EXPECT_EQ(h.chrome->buttons[1], (Rect{40, 19, 14, 14}));
  EXPECT_EQ(h.chrome->buttons[2], (Rect{60, 19, 14, 14}));
  // Nothing moved: a second layout sets nothing; a wider window only the container.
  h.title_bar.position_traffic_lights("main");
  EXPECT_EQ(h.chrome->container_sets, 1);
  EXPECT_EQ(h.chrome->button_moves, 3);
  h.chrome->content.width = 1600;
  h.title_bar.position_traffic_lights("main");
  // The buttons stay at 20, 40 and 60 because their origins are relative to the container, whose
  // left edge and height have not changed.
  EXPECT_EQ(h.chrome->container, (Rect{0, 0, 1600, 40}));
  EXPECT_EQ(h.chrome->button_moves, 3);
}

TEST(TitleBar, ButtonsNotOnScreenYetWaitForALaterLayout) {
  Harness h;
  // Zero height is below the 1-point minimum, so the layout returns before it reads a y or sets a
  // frame.
  for (auto& b : h.chrome->buttons) b.height = 0;
  h.title_bar.position_traffic_lights("main");
  EXPECT_EQ(h.chrome->container_sets + h.chrome->button_moves, 0);
  // The y is read at the first real layout, not from the empty frames.
  for (auto& b : h.chrome->buttons) b.height = 14;
  h.title_bar.position_traffic_lights("main");
  EXPECT_EQ(h.chrome->container.height, 40);
  // A window without buttons is left alone.
  h.title_bar.position_traffic_lights("onboarding");
}

TEST(TitleBar, InstallationLaysOutNowAndAgain200msLater) {
  Harness h;
  for (auto& b : h.chrome->buttons) b.height = 0;  // the window is not on screen yet
  h.title_bar.install("main");
  // Still the original bar: the layout made during installation found no buttons to place.
  EXPECT_EQ(h.chrome->container.height, 28);
  ASSERT_EQ(h.later.size(), 1u);
  for (auto& b : h.chrome->buttons) b.height = 14;
  // Runs the delayed callback by hand; it now finds 14-point buttons and takes its first reading
  // from them.
  h.later.front()();
  EXPECT_EQ(h.chrome->container.height, 40);
  EXPECT_EQ(h.chrome->buttons[2].x, 60);
}

TEST(TitleBar, EventsLayOutAtOnceAndOnceMoreLater) {
  Harness h;
  h.title_bar.install("main");
  ASSERT_TRUE(h.listener);
  h.chrome->content.width = 1500;
  h.listener(WindowEvent::resized);
  EXPECT_EQ(h.chrome->container.width, 1500);  // at once
  h.chrome->content.width = 1510;
  h.listener(WindowEvent::resized);
  h.chrome->content.width = 1520;
  h.listener(WindowEvent::resized);
  EXPECT_EQ(h.chrome->container.width, 1520);
  EXPECT_EQ(h.queued.size(), 1u);  // three resizes, one deferred layout
  // Running the deferred layout also clears the pending flag; without that the next events could
  // not queue one of their own.
  h.run_queued();
  h.listener(WindowEvent::focus_gained);
  h.listener(WindowEvent::scale_changed);
  // Focus and scale changes share the one pending layout, as the resizes did.
  EXPECT_EQ(h.queued.size(), 1u);
  h.run_queued();
  h.listener(WindowEvent::focus_lost);
  h.listener(WindowEvent::moved);
  EXPECT_TRUE(h.queued.empty());
}

TEST(TitleBar, LiveResizesOfAnUnzoomedWindowAreTheRestoreFrame) {
  Harness h;
  h.title_bar.install("main");
  EXPECT_EQ(h.title_bar.restore_frame(), (Rect{100, 80, 1440, 900}));  // stored at installation
  h.chrome->frame = {100, 80, 1500, 950};
  h.listener(WindowEvent::resized);
  EXPECT_EQ(h.title_bar.restore_frame(), (Rect{100, 80, 1500, 950}));
  // A size the chrome set itself is no live resize.
  h.chrome->live_resize = false;
  // The frame is neither maximised nor equal to the work area, so only the live-resize check keeps
  // it from being stored.
  h.chrome->frame = {100, 80, 1200, 800};
  h.listener(WindowEvent::resized);
  EXPECT_EQ(h.title_bar.restore_frame(), (Rect{100, 80, 1500, 950}));
  // Maximised or filling the work area: not a frame to return to.
  h.chrome->live_resize = true;
  // Here the window manager does not report it as maximised; matching the work area is enough to
  // count as zoomed.
  h.chrome->frame = *h.chrome->screen;
  h.listener(WindowEvent::resized);
  h.chrome->maximized = true;
  // A frame unlike the work area, so that only the maximised flag can reject it.
  h.chrome->frame = {0, 0, 300, 300};
  h.listener(WindowEvent::resized);
  EXPECT_EQ(h.title_bar.restore_frame(), (Rect{100, 80, 1500, 950}));
}

TEST(TitleBar, DoubleClickZoomsToTheWorkAreaAndBack) {
  Harness h;
  const Rect start = h.chrome->frame;
  h.title_bar.perform_title_bar_double_click("main");
  EXPECT_TRUE(h.title_bar.zoom_animating());
  // A double click during the animation is ignored.
  h.title_bar.perform_title_bar_double_click("main");
  EXPECT_EQ(h.timers.size(), 1u);
  // The first frame, 1/60 s in: e = 1 - (1 - 1/18)^3 of the way.
  h.now += 1.0 / 60;
  // Returning true keeps the timer in the list, so animate() below carries on with the same
  // animation.
  ASSERT_TRUE(h.timers.back()());
  const double e = 1 - std::pow(1 - (1.0 / 60) / 0.3, 3);
  EXPECT_NEAR(h.chrome->frame.x, 100 - 100 * e, 1e-9);
  EXPECT_NEAR(h.chrome->frame.height, 900 + 148 * e, 1e-9);
  const int frames = h.animate() + 1;
  // One frame of slack, because rounding in the summed clock can leave the 18th tick just short of
  // 1 and call for a 19th.
  EXPECT_NEAR(frames, 18, 1);  // 0.3 s at 60 frames a second
  // Exact equality holds since the last tick is clamped to t = 1, where the easing gives exactly
  // 1.
  EXPECT_EQ(h.chrome->frame, *h.chrome->screen);
  EXPECT_FALSE(h.title_bar.zoom_animating());
  EXPECT_EQ(h.title_bar.restore_frame(), start);

  // The window now fills the work area without being maximised, and a frame is stored, so this
  // click animates back to it.
  h.title_bar.perform_title_bar_double_click("main");
  h.animate();
  EXPECT_EQ(h.chrome->frame, start);
  EXPECT_EQ(h.chrome->maximize_toggles, 0);
}

TEST(TitleBar, ZoomedWithoutAStoredFrameOrByTheWindowManagerUnzoomsAtOnce) {
  Harness h;
  // No install and no earlier zoom, so restore_frame() is empty and there is nothing to animate
  // towards.
  h.chrome->frame = *h.chrome->screen;  // zoomed, nothing stored
  h.title_bar.perform_title_bar_double_click("main");
  EXPECT_EQ(h.chrome->maximize_toggles, 1);
  EXPECT_TRUE(h.timers.empty());
  EXPECT_FALSE(h.title_bar.zoom_animating());

  Harness wm;
  // A frame is stored this time, which shows that the maximised state takes precedence over it.
  wm.title_bar.remember_restore_frame("main", false);
  wm.chrome->maximized = true;
  wm.title_bar.perform_title_bar_double_click("main");
  EXPECT_EQ(wm.chrome->maximize_toggles, 1);
  EXPECT_FALSE(wm.chrome->maximized);
  EXPECT_TRUE(wm.timers.empty());
}

TEST(TitleBar, DoubleClickFollowsTheSetting) {
  Harness none;
  none.chrome->setting = "none";
  none.title_bar.perform_title_bar_double_click("main");
  EXPECT_FALSE(none.chrome->minimised);
  EXPECT_TRUE(none.timers.empty());
  EXPECT_EQ(none.chrome->frame, (Rect{100, 80, 1440, 900}));
  EXPECT_FALSE(none.title_bar.zoom_animating());

  Harness minimise;
  minimise.chrome->setting = "minimize";
  minimise.title_bar.perform_title_bar_double_click("main");
  EXPECT_TRUE(minimise.chrome->minimised);
  // The in-progress flag is taken before the setting is read, so actions without an animation have
  // to give it back.
  EXPECT_FALSE(minimise.title_bar.zoom_animating());

  // No window, or a window on no monitor: nothing, and the next click works.
  Harness nowhere;
  nowhere.title_bar.perform_title_bar_double_click("tray");
  EXPECT_FALSE(nowhere.title_bar.zoom_animating());
  // The window exists now but has no work area to zoom to, so zoom_toggle gives up before starting
  // a timer.
  nowhere.chrome->screen.reset();
  nowhere.title_bar.perform_title_bar_double_click("main");
  EXPECT_FALSE(nowhere.title_bar.zoom_animating());
  EXPECT_TRUE(nowhere.timers.empty());
}

}  // namespace
}  // namespace zarp::traffic_lights
