// Whether a window of ours is hidden behind other windows, worked out from
// the X server's stacking order: the windows mapped above it (other
// programs' and the window manager's frames) covering all of it. The
// server's own visibility notices do not serve: a translucent window (the
// cats' windows have an alpha channel) is redirected inside the server and
// always reads as unobscured. One connection of its own serves every
// watched window; it follows the root window's children (mapped, unmapped,
// moved, restacked) and looks again a moment after a change, so a window
// dragged across the screen costs a look every 150 ms, not one per step.
// Windows of this program above are not counted (the float box and the
// island are cut to their shapes); without an X display nothing is
// watched, and `covered` stays false, so a picture keeps moving rather
// than freezing while seen.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>

namespace zarp::native_island {

class WindowSight : public QObject {
  Q_OBJECT
  Q_PROPERTY(QWindow* window READ window WRITE setWindow NOTIFY windowChanged)
  // Wholly covered by other windows.
  Q_PROPERTY(bool covered READ covered NOTIFY coveredChanged)

 public:
  explicit WindowSight(QObject* parent = nullptr);
  ~WindowSight() override;
  QWindow* window() const { return window_; }
  void setWindow(QWindow* window);
  bool covered() const { return covered_; }
  // For the connection: its finding for this window.
  void setCovered(bool covered);

 signals:
  void windowChanged();
  void coveredChanged();

 private:
  QPointer<QWindow> window_;
  unsigned watched_ = 0;           // the X window looked at
  QMetaObject::Connection shown_;  // waiting for the native window
  bool covered_ = false;
};

}  // namespace zarp::native_island
