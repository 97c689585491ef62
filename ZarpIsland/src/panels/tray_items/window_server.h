// What moving a menu-bar item asks of the window server: its list of
// windows, the pointer, and synthesised presses and releases with a
// modifier held. A desktop whose tray keeps its own order (a
// StatusNotifierItem host) offers none of it and says so through
// `available`; tests drive the move against a fake bar.
#pragma once

#include <QPointF>

#include <cstdint>
#include <optional>
#include <vector>

#include "panels/tray_items/menu_bar_rules.h"

namespace zarp::native_island {

class MenuBarWindowServer {
 public:
  virtual ~MenuBarWindowServer() = default;
  virtual bool available() const = 0;
  // All windows, on and off screen, in the server's order.
  virtual std::vector<IslandMenuBarWindow> readWindows() = 0;
  virtual std::optional<QPointF> pointer() = 0;
  virtual void warpPointer(QPointF to) = 0;
  // A modifier-held press on `window` of `owner`, and its release at `at`
  // addressed to `window`.
  virtual bool press(std::uint32_t window, std::int32_t owner) = 0;
  virtual void release(QPointF at, std::uint32_t window, std::int32_t owner) = 0;
  virtual void pause(int milliseconds) = 0;
};

// The window server of a desktop without movable tray icons.
class UnavailableWindowServer final : public MenuBarWindowServer {
 public:
  bool available() const override { return false; }
  std::vector<IslandMenuBarWindow> readWindows() override { return {}; }
  std::optional<QPointF> pointer() override { return std::nullopt; }
  void warpPointer(QPointF) override {}
  bool press(std::uint32_t, std::int32_t) override { return false; }
  void release(QPointF, std::uint32_t, std::int32_t) override {}
  void pause(int) override {}
};

struct MenuBarScreen {
  double top = 0, minX = 0, maxX = 0;
};
// One move by synthesised drags: at most 4 attempts, each measured after
// the bar settles, the correction learned from where the item landed.
// Blocks its thread.
struct MenuBarMoveRun {
  MenuBarMoveResult result;  // labels filled from `labels`
  bool targetHidden = false;
  double shift = 0;  // the last correction
  int attempts = 0;  // presses posted
};
MenuBarMoveRun performMenuBarMove(MenuBarWindowServer& server, std::uint32_t item, const IslandMenuBarDrop& drop,
                                  const std::map<std::uint32_t, QString>& labels, const MenuBarScreen& screen,
                                  double hiddenShift);

}  // namespace zarp::native_island
