// Rearranging the tab icons by Control-drag: where each icon and the notch
// gap were drawn ("c-"/"e-" + tab index, "c-notch"/"e-notch", in the shell's
// coordinates, y down), and the compact layout a drop leads to.
#pragma once

#include <QRectF>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shared/operations.h"

namespace zarp::native_island {

using IconFrames = std::map<std::string, QRectF>;

// The tabs that take part in drags and drops.
inline constexpr int kDraggableTabs[] = {0, 1, 2, 3, 5};

struct TabDrop {
  bool refused = false;  // a fourth shown tab on one side: ring the bell, change nothing
  std::vector<int> left, right;
};

// The new compact lists for dropping `tab` at (x, y); nothing without a
// reported notch frame. A compact icon dropped more than 24 points below the
// notch leaves both lists.
std::optional<TabDrop> drop_tab(const IconFrames& frames, const IslandLayout& layout, const std::vector<int>& visible,
                                int tab, bool compact, double x, double y);

// The tab whose icon (grown by 4 points) holds the point, for a drag start.
std::optional<int> drag_tab_at(const IconFrames& frames, bool compact, double x, double y);

// A layout list as the preference writes it: tab names joined by ",".
std::string layout_list_text(const std::vector<int>& tabs);

}  // namespace zarp::native_island
