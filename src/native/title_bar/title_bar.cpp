/*
 * Keeps the window buttons in their band and runs the title bar's double click. Installation and
 * window events lead to position_traffic_lights, which reads the frames, asks the geometry
 * functions for a placement and sets only what is off. Resizes also record the frame that a later
 * un-zoom returns to, under its own mutex. A double click may start a timed animation, and
 * `zoom_animating_` stays set until its last tick, which holds off further clicks and the
 * recording of in-between frames. The platform's functions have to be set before install, which
 * skips those that are empty.
 */
#include "zarp/traffic_lights/title_bar.h"

#include <algorithm>

namespace zarp::traffic_lights {

using shell::WindowButton;

namespace {

// Clears a flag when the scope ends, however it ends.
struct ClearOnExit {
  std::atomic<bool>& flag;
  ~ClearOnExit() { flag.store(false); }
};

// Zoomed: maximised by the window manager, or filling the work area (which is
// where the zoom animation leaves it).
bool is_zoomed(const WindowChrome& window) {
  if (window.is_maximized()) return true;
  auto screen = window.screen_visible_frame();
  // Without a monitor there is no work area to compare with, so the window counts as unzoomed. The
  // half-point tolerance absorbs small rounding in the frames.
  return screen && !differs(window.window_frame(), *screen);
}

std::shared_ptr<WindowChrome> lookup(const TitleBarPlatform& platform, const std::string& label) {
  return platform.window ? platform.window(label) : nullptr;
}

}  // namespace

TitleBar& main_title_bar() {
  static TitleBar title_bar;
  return title_bar;
}

void TitleBar::position_traffic_lights(const std::string& label) {
  // A call that arrives while a layout is running is dropped, not queued. This also stops
  // recursion should setting a frame lead back here through a resize event.
  if (layout_running_.exchange(true)) return;
  ClearOnExit clear{layout_running_};
  auto window = lookup(platform_, label);
  if (!window) return;
  const Rect close = window->button_frame(WindowButton::close);
  if (close.height < kMinButtonHeight) return;
  // Read once, from the first frames with real buttons, and kept: later frames are the ones set
  // below. The check on the height has to come first, or empty frames would fix a wrong y for
  // good.
  if (!light_y_) {
    light_y_ = traffic_light_y(window->container_frame(), close);
    spacing_ = traffic_light_spacing(close, window->button_frame(WindowButton::minimise));
  }
  auto placement = title_bar_placement(window->content_frame(), close.height, *light_y_, *spacing_);
  if (!placement) return;
  if (differs(window->container_frame(), placement->container)) window->set_container_frame(placement->container);
  for (int i = 0; i < 3; ++i) {
    // Relies on WindowButton counting close, minimise, zoom from 0, the order of
    // `placement->buttons`.
    const auto button = static_cast<WindowButton>(i);
    const Rect frame = window->button_frame(button);
    const Point target = placement->buttons[i];
    if (differs(Point{frame.x, frame.y}, target)) window->set_button_origin(button, target.x, target.y);
  }
}

void TitleBar::remember_restore_frame(const std::string& label, bool live_resize_only) {
  auto window = lookup(platform_, label);
  // A zoomed frame must not be stored, as un-zooming would then lead back to the zoomed size.
  if (!window || is_zoomed(*window)) return;
  if (live_resize_only && !window->in_live_resize()) return;
  std::lock_guard lock(restore_mutex_);
  restore_frame_ = window->window_frame();
}

std::optional<Rect> TitleBar::restore_frame() {
  std::lock_guard lock(restore_mutex_);
  return restore_frame_;
}

void TitleBar::layout_now_and_deferred(const std::string& label) {
  position_traffic_lights(label);
  if (deferred_pending_.exchange(true) || !platform_.queue) return;
  platform_.queue([this, label] {
    // Cleared before the layout, so an event that comes during it can queue another one.
    deferred_pending_.store(false);
    position_traffic_lights(label);
  });
}

void TitleBar::on_window_event(const std::string& label, WindowEvent event) {
  switch (event) {
    case WindowEvent::resized:
      // The animation resizes the window too, and its in-between frames are not ones to return to.
      if (!zoom_animating_.load()) remember_restore_frame(label, true);
      layout_now_and_deferred(label);
      break;
    case WindowEvent::focus_gained:
    case WindowEvent::scale_changed: layout_now_and_deferred(label); break;
    case WindowEvent::focus_lost:
    case WindowEvent::moved: break;
  }
}

void TitleBar::install(const std::string& label) {
  remember_restore_frame(label, false);
  position_traffic_lights(label);
  if (platform_.post_after) platform_.post_after(kStartupRelayoutMs, [this, label] { position_traffic_lights(label); });
  // The callbacks hold `this` and a copy of the label, so the TitleBar has to outlive the
  // platform's use of them.
  if (platform_.add_listener)
    (void)platform_.add_listener(label, [this, label](WindowEvent event) { on_window_event(label, event); });
}

void TitleBar::perform_title_bar_double_click(const std::string& label) {
  if (zoom_animating_.exchange(true)) return;  // a double click during an animation
  bool animating = false;
  if (auto window = lookup(platform_, label)) {
    switch (double_click_action(window->double_click_setting())) {
      case DoubleClickAction::none: break;
      case DoubleClickAction::minimise: window->minimise(); break;
      case DoubleClickAction::zoom: animating = zoom_toggle(window, label); break;
    }
  }
  // When an animation did start, its last tick clears the flag instead.
  if (!animating) zoom_animating_.store(false);
}

bool TitleBar::zoom_toggle(const std::shared_ptr<WindowChrome>& window, const std::string& label) {
  const auto screen = window->screen_visible_frame();
  if (!screen || !platform_.repeat || !platform_.now_seconds) return false;
  const Rect start = window->window_frame();
  Rect target;
  if (is_zoomed(*window)) {
    std::optional<Rect> stored = restore_frame();
    // Without a stored frame, or while the window manager holds the window
    // maximised, the window manager's own un-zoom runs.
    if (!stored || window->is_maximized()) {
      window->toggle_maximized();
      return false;
    }
    target = *stored;
  } else {
    // Has to happen before the first tick moves the window, since it reads the current frame.
    remember_restore_frame(label, false);  // the unzoomed frame, `start`
    target = *screen;
  }
  const double began = platform_.now_seconds();
  platform_.repeat(kFrameIntervalMs, [this, label, start, target, began] {
    // Progress follows the clock, not the number of ticks, so late ticks skip ahead and the zoom
    // still takes 0.3 s. The cap at 1 makes the last frame land on the target.
    const double t = std::min((platform_.now_seconds() - began) / kZoomSeconds, 1.0);
    // The window is looked up afresh at each tick. If it has gone, the ticks run on without it
    // until t reaches 1, so the flag is still cleared.
    if (auto w = lookup(platform_, label)) w->set_window_frame(interpolate(start, target, ease_out_cubic(t)));
    if (t < 1) return true;
    zoom_animating_.store(false);
    return false;
  });
  return true;
}

}  // namespace zarp::traffic_lights
