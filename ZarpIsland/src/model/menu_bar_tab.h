// The menu-bar tab as its view reads it: the card shown while no tray
// watcher answers, the Hidden and In-the-menu-bar sections with their
// tiles packed into rows, the well's colour and the status line. A click
// opens the item's menu and closes the island. Main thread only.
#pragma once

#include <QObject>
#include <QVariantMap>

#include <cstdint>
#include <optional>

namespace zarp::native_island {

class IslandModel;
class IslandMenuBar;

class MenuBarTab : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantMap view READ view NOTIFY changed)

 public:
  MenuBarTab(IslandModel& model, IslandMenuBar& bar, QObject* parent = nullptr);
  ~MenuBarTab() override { hidden(); }
  QVariantMap view() const;
  // The tab's content height for the island's width.
  double panelHeight() const;

  Q_INVOKABLE void shown();
  Q_INVOKABLE void hidden();
  Q_INVOKABLE void hoverEnter(int id);
  Q_INVOKABLE void hoverLeave(int id);
  Q_INVOKABLE void click(int id);

 signals:
  void changed();

 private:
  IslandModel& model_;
  IslandMenuBar& bar_;
  std::optional<std::uint32_t> hovered_;
  bool onScreen_ = false;
};

}  // namespace zarp::native_island
