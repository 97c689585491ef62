// The window buttons that the shell draws itself. A window created with
// `WindowConfig::window_buttons` has no decorations of the window manager;
// instead a container with our own close, minimise and zoom buttons floats
// over the top of its page. The core places container and buttons; the shell
// only carries out the moves and reports the window's events.
//
// Coordinates are logical points with the origin at the top left: the
// container and the content frame relative to the page area, the buttons
// relative to the container, the window frame and the screen's work area in
// root-window coordinates.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "zarp/base/result.h"

namespace zarp::shell {

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

enum class WindowButton { close = 0, minimise = 1, zoom = 2 };

// Main thread only.
class WindowChrome {
 public:
  virtual ~WindowChrome() = default;
  // The page area the container lies over.
  virtual Rect content_frame() const = 0;
  virtual Rect container_frame() const = 0;
  virtual void set_container_frame(const Rect& frame) = 0;
  // A button that is not on screen yet reports a height of 0.
  virtual Rect button_frame(WindowButton button) const = 0;
  virtual void set_button_origin(WindowButton button, double x, double y) = 0;

  virtual Rect window_frame() const = 0;
  virtual void set_window_frame(const Rect& frame) = 0;
  // The work area of the window's monitor (the screen minus panels); none
  // when the window is on no monitor.
  virtual std::optional<Rect> screen_visible_frame() const = 0;
  // Maximised by the window manager.
  virtual bool is_maximized() const = 0;
  // Whether the size change being reported comes from the user or the window
  // manager rather than from a frame this chrome set itself.
  virtual bool in_live_resize() const = 0;
  virtual void toggle_maximized() = 0;
  virtual void minimise() = 0;
  // The desktop's title-bar double-click setting (GTK's
  // "gtk-titlebar-double-click": "toggle-maximize", "minimize", "none", ...).
  virtual std::string double_click_setting() const = 0;
};

// The chrome of the window `label`; null when it has no window buttons.
std::shared_ptr<WindowChrome> window_chrome(const std::string& label);

enum class WindowEvent { resized, moved, focus_gained, focus_lost, scale_changed };

// Main thread. Calls `listener` for each event of the window `label` until it
// is destroyed.
Status add_window_event_listener(const std::string& label, std::function<void(WindowEvent)> listener);

// Main thread. Runs fn on a later turn of the event loop (never at once).
void queue_on_main(std::function<void()> fn);
// Main thread. Calls tick every `interval_ms` until it returns false.
void repeat_on_main(unsigned interval_ms, std::function<bool()> tick);

}  // namespace zarp::shell
