// The menu-bar status item, on Linux a system tray icon. A tray cannot show
// text: the title is kept (and read back by tests) and the tooltip is what
// the user sees.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zarp/base/result.h"

namespace zarp::shell {

// A rectangle on screen, in the desktop's pixels.
struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
};

struct StatusItemConfig {
  std::string tooltip;
  std::string title;
  // A template image: black pixels whose alpha carries the shape; drawn in
  // the desktop's text colour.
  std::vector<std::uint8_t> icon_rgba;
  int icon_size = 0;
  // A single left or right click (on release); not a double or middle click.
  // `anchor` is the icon's place when the tray host tells it, else a 1x1
  // rectangle at the pointer.
  std::function<void(const ScreenRect& anchor)> on_click;
};

// Main thread only.
class StatusItem {
 public:
  virtual ~StatusItem() = default;
  virtual Status set_tooltip(const std::string& tooltip) = 0;
  virtual Status set_title(const std::string& title) = 0;
  // Showing again recreates an item the tray had dropped.
  virtual Status set_visible(bool visible) = 0;
  virtual std::string tooltip() const = 0;
  virtual std::string title() const = 0;
  virtual bool visible() const = 0;
  // Runs the click handler as a click on the icon would.
  virtual void click() = 0;
  // Where a click's panel hangs: the icon's place, else the pointer.
  virtual ScreenRect anchor() const = 0;
};

// Main thread, after the event loop has started. The icon stays for the life
// of the process.
Result<std::shared_ptr<StatusItem>> build_status_item(const StatusItemConfig& config);

// The status item built last; null before.
std::shared_ptr<StatusItem> current_status_item();

// Main thread. Whether the window `label` exists and is shown; none when
// there is no such window.
std::optional<bool> window_visible(const std::string& label);

}  // namespace zarp::shell
