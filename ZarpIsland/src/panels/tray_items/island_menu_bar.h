// The tray item manager: one per process, running while a menu-bar panel is
// on screen. Every 2 seconds it reads the desktop's StatusNotifierItem tray
// off the main thread and publishes the items (hidden ones are those whose
// status is "Passive"), the glyph tone of their pictures and whether a
// watcher answers at all. It opens an item's menu, and asks the window
// server for moves, which this desktop does not offer: the tray's order
// belongs to its host. Main thread only.
#pragma once

#include <QDBusConnection>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "panels/tray_items/menu_bar_rules.h"
#include "panels/tray_items/sni_tray.h"
#include "panels/tray_items/window_server.h"

namespace zarp::native_island {

class IslandMenuBar : public QObject {
  Q_OBJECT

 public:
  static IslandMenuBar& shared();
  // A manager on its own bus and window server (tests); the shared one
  // reads the session bus and answers moves as unavailable.
  IslandMenuBar(QDBusConnection bus, std::unique_ptr<MenuBarWindowServer> server, QObject* parent = nullptr);
  ~IslandMenuBar() override;

  // A panel comes on screen / leaves it.
  void start();
  void release();
  // One read of the tray (skipped while one runs or a move runs).
  void scan();

  const std::vector<IslandMenuBarItem>& items() const { return items_; }
  // A StatusNotifierWatcher answered the last read.
  bool watcher() const { return watcher_; }
  bool lightGlyphs() const { return lightGlyphs_; }
  bool loaded() const { return loaded_; }
  int users() const { return users_; }
  bool timerRunning() const { return timer_.isActive(); }
  const std::optional<QString>& notice() const { return notice_; }
  const std::optional<std::uint32_t>& moving() const { return moving_; }
  const std::optional<IslandMenuBarDrag>& drag() const { return drag_; }
  void setDrag(std::optional<IslandMenuBarDrag> drag);
  bool canMove() const { return server_->available(); }
  bool isBusy() const { return drag_.has_value() || moving_.has_value(); }
  std::map<std::uint32_t, QRectF>& iconFrames() { return iconFrames_; }
  // The read item behind a tile, or null.
  const SniItem* sniItem(std::uint32_t id) const;

  // Opens the item's menu at the pointer: false when the manager does not
  // know the item. The menu lives in `menuShown` until it closes.
  bool openMenu(std::uint32_t id);
  QMenu* menuShown() const { return menu_; }
  // Moves an item beside the drop; the result arrives as a notice.
  void move(std::uint32_t id, const IslandMenuBarDrop& drop);
  void showNotice(const QString& text);

  std::function<bool()> english;

 signals:
  void changed();

 private:
  void finishScan(SniScan scan);
  void showMenu(const SniItem& item, std::vector<SniMenuEntry> entries);

  QDBusConnection bus_;
  std::unique_ptr<MenuBarWindowServer> server_;
  std::vector<IslandMenuBarItem> items_;
  std::vector<SniItem> read_;
  std::map<QString, std::uint32_t> ids_;  // a watcher entry keeps its number
  std::uint32_t nextId_ = 1;
  std::map<std::uint32_t, QRectF> iconFrames_;
  double hiddenShift_ = 0;  // learned from moves beside hidden items
  bool watcher_ = true, lightGlyphs_ = true, loaded_ = false, scanning_ = false;
  int users_ = 0;
  QTimer timer_, noticeClear_;
  std::optional<QString> notice_;
  std::optional<std::uint32_t> moving_;
  std::optional<IslandMenuBarDrag> drag_;
  QPointer<QMenu> menu_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zarp::native_island
