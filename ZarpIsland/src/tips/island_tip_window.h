// The one hover label of every native panel (the island, the tray panel):
// a small dark label with an optional shortcut, shown in a tool window of
// its own under (or above) the control the pointer rests on, so no panel
// clips it and it never takes clicks. Any click, key or scroll in the
// application takes it down. Main thread only.
//
// QML: `import ZarpIsland` after register_island_tips(), then inside a
// control `IslandTip { title: "…"; key: "⌃," }`.
#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>

class QQuickView;

namespace zarp::native_island {

class IslandTipWindow : public QObject {
  Q_OBJECT

 public:
  // The shared instance, made on first use and kept for the process.
  static IslandTipWindow& shared();

  // Schedules the label for `anchor`, which becomes the owner; an empty
  // title takes down the anchor's own label instead.
  Q_INVOKABLE void show(const QString& title, const QString& key, QQuickItem* anchor);
  // Takes the label down when `anchor` owns it; another control's label stays.
  Q_INVOKABLE void release(QQuickItem* anchor);
  void hide();

  // --- observed by tests ---------------------------------------------------
  bool isShown() const;
  bool isScheduled() const { return pending_.isActive(); }
  QQuickItem* owner() const { return owner_; }
  QRectF frame() const;
  QString title() const { return title_; }
  QQuickView* window() const { return panel_; }
  // The monotonic clock in milliseconds (replaced by tests).
  std::function<std::int64_t()> uptimeMs;

 signals:
  // The label came up or went down (the state probes write then).
  void shownChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  IslandTipWindow();
  void present();
  void watchEvents(bool on);

  QQuickView* panel_ = nullptr;
  QTimer pending_;
  QPointer<QQuickItem> owner_;
  QString title_, key_;
  std::int64_t hiddenAt_;
  bool watching_ = false;
};

// Registers IslandTip (the item a control holds) and IslandTips (the shared
// window) under the QML module "ZarpIsland" 1.0.
void register_island_tips();

}  // namespace zarp::native_island
