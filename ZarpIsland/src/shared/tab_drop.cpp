/*
 * Works out which tab a drag picks up and how dropping it changes the left and right icon lists.
 * Hit tests use the recorded frames of the compact or the expanded view, chosen by a key prefix.
 * The result is built on copies, so the caller's layout stays as it was.
 */
#include "shared/tab_drop.h"

#include <algorithm>

namespace zarp::native_island {

namespace {
std::string frame_key(bool compact, const std::string& what) { return (compact ? "c-" : "e-") + what; }
}  // namespace

std::optional<TabDrop> drop_tab(const IconFrames& frames, const IslandLayout& layout, const std::vector<int>& visible,
                                int tab, bool compact, double x, double y) {
  const auto notch = frames.find(frame_key(compact, "notch"));
  if (notch == frames.end()) return std::nullopt;
  std::map<int, double> centres;
  for (int t : kDraggableTabs)
    if (auto f = frames.find(frame_key(compact, std::to_string(t))); f != frames.end())
      centres[t] = f->second.center().x();
  const bool remove = compact && y > notch->second.bottom() + 24;
  TabDrop drop{false, layout.left, layout.right};
  // Taking the tab out of both lists first makes a drop on its own side a plain move, and keeps it
  // out of the count below.
  std::erase(drop.left, tab);
  std::erase(drop.right, tab);
  if (remove) return drop;
  std::vector<int>& side = x < notch->second.center().x() ? drop.left : drop.right;
  const auto shown = [&](int t) { return std::find(visible.begin(), visible.end(), t) != visible.end(); };
  if (std::count_if(side.begin(), side.end(), shown) > 2) return TabDrop{true, layout.left, layout.right};
  // Hidden tabs give way when the side is full: {0, 1, 5} with 5 hidden becomes {0, 1}, and the
  // dropped tab makes three again.
  if (side.size() >= 3) std::erase_if(side, [&](int t) { return !shown(t); });
  // An entry without a known centre counts as left of the drop.
  const auto index = std::count_if(side.begin(), side.end(), [&](int t) {
    const auto c = centres.find(t);
    return c == centres.end() || c->second < x;
  });
  side.insert(side.begin() + index, tab);
  return drop;
}

std::optional<int> drag_tab_at(const IconFrames& frames, bool compact, double x, double y) {
  for (int t : kDraggableTabs)
    if (auto f = frames.find(frame_key(compact, std::to_string(t)));
        f != frames.end() && f->second.adjusted(-4, -4, 4, 4).contains(QPointF(x, y)))
      return t;
  return std::nullopt;
}

std::string layout_list_text(const std::vector<int>& tabs) {
  std::string text;
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    if (i > 0) text += ",";
    text += tab_name_for_index(tabs[i]).value_or("");
  }
  return text;
}

}  // namespace zarp::native_island
