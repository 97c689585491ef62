/*
 * Drags one menu-bar item beside a target by trial and correction. Each attempt presses the item,
 * waits for the bar to come to rest, releases at the target's edge plus a shift, then measures the
 * result to choose the next shift. The helpers keep no state: each takes a fresh window list, so a
 * frame counts only for the moment it was read. What carries over between attempts is the shift
 * and the two bounds around it, and the outcome is judged by comparing the bar before and after.
 */
#include "panels/tray_items/window_server.h"

#include <cmath>
#include <limits>
#include <map>

namespace zarp::native_island {

namespace {

std::optional<QRectF> window_frame(MenuBarWindowServer& server, std::uint32_t id) {
  for (const IslandMenuBarWindow& w : server.readWindows())
    if (w.id == id) return w.frame;
  return std::nullopt;
}

std::vector<QRectF> status_frames(MenuBarWindowServer& server) {
  std::vector<QRectF> out;
  for (const IslandMenuBarWindow& w : server.readWindows())
    if (w.layer == kStatusWindowLevel) out.push_back(w.frame);
  return out;
}

// Until the status windows hold still for four looks in a row, at most 2 s.
void settle(MenuBarWindowServer& server) {
  // Frames are compared in the server's order, so a reordering counts as movement too. The
  // quickest return comes after four pauses, 100 ms.
  std::vector<QRectF> previous = status_frames(server);
  int stable = 0;
  for (int i = 0; i < 80; ++i) {
    server.pause(25);
    std::vector<QRectF> current = status_frames(server);
    stable = current == previous ? stable + 1 : 0;
    if (stable > 3) return;
    previous = std::move(current);
  }
}

// Until the item's rectangle differs from `from` (or appears or goes), at
// most 30 pauses of 5 ms.
void wait_for_change(MenuBarWindowServer& server, std::uint32_t id, const std::optional<QRectF>& from) {
  for (int i = 0;; ++i) {
    // Looks before pausing, so a change that has already happened costs no wait.
    const std::optional<QRectF> now = window_frame(server, id);
    if (now != from) return;
    if (i == 30) return;
    server.pause(5);
  }
}

// The result points into `list` and is valid only while that vector lives unchanged, so callers
// keep the list in a named variable.
const IslandMenuBarWindow* find_window(const std::vector<IslandMenuBarWindow>& list, std::uint32_t id) {
  for (const IslandMenuBarWindow& w : list)
    if (w.id == id) return &w;
  return nullptr;
}

std::vector<std::uint32_t> ids_of(const std::vector<IslandMenuBarWindow>& list) {
  std::vector<std::uint32_t> out;
  for (const IslandMenuBarWindow& w : list) out.push_back(w.id);
  return out;
}

}  // namespace

MenuBarMoveRun performMenuBarMove(MenuBarWindowServer& server, std::uint32_t item, const IslandMenuBarDrop& drop,
                                  const std::map<std::uint32_t, QString>& labels, const MenuBarScreen& screen,
                                  double hiddenShift) {
  auto bar = [&] { return menuBarWindows(server.readWindows(), screen.top, screen.minX, screen.maxX); };
  MenuBarMoveRun run;
  const std::vector<IslandMenuBarWindow> before = bar();
  // Remembered before the first press and restored after the loop. Failures inside the loop break
  // instead of returning, so that restore is still reached.
  const std::optional<QPointF> pointer = server.pointer();
  bool placed = menuBarIsPlaced(ids_of(before), item, drop);
  const IslandMenuBarWindow* target = find_window(before, drop.target);
  run.targetHidden = target && !target->onScreen;
  double shift = run.targetHidden ? hiddenShift : 0;
  constexpr double inf = std::numeric_limits<double>::infinity();
  // No limits are known at first; each measured drop may narrow them.
  double lower = -inf, upper = inf;
  for (int attempt = 0; attempt < 4 && !placed; ++attempt) {
    const std::vector<IslandMenuBarWindow> now = bar();
    const IslandMenuBarWindow* moved = find_window(now, item);
    if (!moved) break;
    const std::int32_t owner = moved->owner;
    const std::optional<QRectF> pickedFrom = window_frame(server, item);
    if (!server.press(item, owner)) break;
    ++run.attempts;
    wait_for_change(server, item, pickedFrom);
    settle(server);
    const std::optional<QRectF> pickedFrame = window_frame(server, item);
    // Read again while the item is held, because picking it up may have moved its neighbours; the
    // drop point must come from these frames, not from `now`.
    const std::vector<IslandMenuBarWindow> atDrop = bar();
    const IslandMenuBarWindow* dropTarget = find_window(atDrop, drop.target);
    if (!dropTarget) {
      // The target went away while the item was held: put it back.
      if (pickedFrom) server.release(pickedFrom->center(), item, owner);
      settle(server);
      break;
    }
    // With a target spanning 900 to 924, side right and shift -6, the release is at x = 918.
    const double x =
        shift + (drop.side == IslandMenuBarSide::right ? dropTarget->frame.right() : dropTarget->frame.left());
    // Addressed to the target's window, whereas the put-back above is addressed to the item
    // itself.
    server.release(QPointF(x, dropTarget->frame.center().y()), drop.target, owner);
    wait_for_change(server, item, pickedFrame);
    settle(server);
    std::map<std::uint32_t, QRectF> framesAtDrop;
    for (const IslandMenuBarWindow& w : atDrop) framesAtDrop[w.id] = w.frame;
    const std::vector<IslandMenuBarWindow> after = bar();
    placed = menuBarIsPlaced(ids_of(after), item, drop);
    std::vector<std::pair<std::uint32_t, double>> widths;
    for (const IslandMenuBarWindow& w : after) widths.emplace_back(w.id, w.frame.width());
    const std::optional<double> gap = menuBarWidthGap(widths, item, drop);
    // Without a measurable gap there is nothing to correct by; `placed` already holds this
    // attempt's outcome.
    if (!gap) break;
    std::tie(lower, upper) = menuBarNarrowOffset(ids_of(after), framesAtDrop, item, lower, upper, x);
    // Also runs after a successful drop, since `placed` is tested only at the loop head, so
    // `run.shift` need not be the shift that drop used.
    shift = menuBarNextShift(shift, *gap, lower, upper);
  }
  if (pointer) server.warpPointer(*pointer);
  const std::vector<IslandMenuBarWindow> final = bar();
  const MenuBarCrossed crossed = menuBarCrossedItems(before, final, item);
  // An id without a label gives an empty string, so the result lists keep one entry per crossed
  // item.
  auto label_of = [&](std::uint32_t id) {
    auto it = labels.find(id);
    return it == labels.end() ? QString() : it->second;
  };
  for (std::uint32_t id : crossed.newlyHidden) run.result.newlyHidden.push_back(label_of(id));
  for (std::uint32_t id : crossed.newlyShown) run.result.newlyShown.push_back(label_of(id));
  const IslandMenuBarWindow* movedFinal = find_window(final, item);
  const IslandMenuBarWindow* targetFinal = find_window(final, drop.target);
  run.result.placed = placed;
  // A window gone from the final list counts as neither hidden nor shown.
  run.result.itemHidden = movedFinal && !movedFinal->onScreen;
  run.result.targetShown = targetFinal && targetFinal->onScreen;
  run.shift = shift;
  return run;
}

}  // namespace zarp::native_island
