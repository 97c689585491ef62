// The window buttons of `main` kept in their band: laid out at installation,
// 200 ms later, and at each resize, focus gain and scale change (at once and
// once more on a later turn of the loop); the restore frame for un-zoom; and
// the title-bar double-click action (zoom with a short animation, minimise or
// nothing, as the desktop's setting says). Main thread unless said otherwise.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "zarp/base/result.h"
#include "zarp/shell/window_chrome.h"
#include "zarp/traffic_lights/title_bar_geometry.h"

namespace zarp::traffic_lights {

using shell::WindowChrome;
using shell::WindowEvent;

inline constexpr unsigned kStartupRelayoutMs = 200;

// What the title bar uses of the shell; the program passes the real ones.
struct TitleBarPlatform {
  std::function<std::shared_ptr<WindowChrome>(const std::string& label)> window;
  std::function<void(std::function<void()>)> queue;                // a later turn of the main loop
  std::function<void(unsigned ms, std::function<bool()>)> repeat;  // until the tick returns false
  // From a thread of its own: sleeps, then posts fn to the main thread.
  std::function<void(unsigned ms, std::function<void()>)> post_after;
  std::function<double()> now_seconds;  // monotonic
  std::function<Status(const std::string& label, std::function<void(WindowEvent)>)> add_listener;
};

class TitleBar {
 public:
  void set_platform(TitleBarPlatform platform) { platform_ = std::move(platform); }

  // Remembers the frame, lays out, posts the re-layout 200 ms later and
  // listens to the window's events.
  void install(const std::string& label);
  void position_traffic_lights(const std::string& label);
  void remember_restore_frame(const std::string& label, bool live_resize_only);
  void on_window_event(const std::string& label, WindowEvent event);
  void perform_title_bar_double_click(const std::string& label);

  std::optional<Rect> restore_frame();
  bool zoom_animating() const { return zoom_animating_.load(); }

 private:
  void layout_now_and_deferred(const std::string& label);
  // Whether an animation was started (it clears `zoom_animating_` when it ends).
  bool zoom_toggle(const std::shared_ptr<WindowChrome>& window, const std::string& label);

  TitleBarPlatform platform_;
  std::atomic<bool> layout_running_{false};
  std::atomic<bool> deferred_pending_{false};
  std::atomic<bool> zoom_animating_{false};
  // Read from the first window laid out, then fixed.
  std::optional<double> light_y_;
  std::optional<double> spacing_;
  std::mutex restore_mutex_;
  std::optional<Rect> restore_frame_;
};

// The process's title bar, shared by the set-up hook and `toggle_header_zoom`.
TitleBar& main_title_bar();

}  // namespace zarp::traffic_lights
