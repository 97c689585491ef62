// The menu-bar status item, on Linux a system tray icon. A tray cannot show
// text, so the title is kept and shown in the tooltip beside the product name.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "zarp/base/result.h"

namespace zarp::shell {

struct StatusItemConfig {
  std::string tooltip;
  std::string title;
  // A template image: black pixels whose alpha carries the shape; drawn in
  // the desktop's text colour.
  std::vector<std::uint8_t> icon_rgba;
  int icon_size = 0;
  // A single left or right click (on release); not a double or middle click.
  std::function<void()> on_click;
};

// Main thread, after the event loop has started. The icon stays for the life
// of the process.
Status build_status_item(const StatusItemConfig& config);

// The text the tray's tooltip shows for a tooltip and a title.
std::string status_item_tooltip(const std::string& tooltip, const std::string& title);

}  // namespace zarp::shell
