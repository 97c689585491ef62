// Tells when another window comes in front: a connection of its own to the
// X server watches the root window's _NET_ACTIVE_WINDOW (PropertyNotify),
// read on the main loop as the server sends it. Without an X display it
// watches nothing.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace zarp::native_island::floatbox {

class ActiveWindowWatch : public QObject {
  Q_OBJECT
 public:
  explicit ActiveWindowWatch(QObject* parent = nullptr);
  ~ActiveWindowWatch() override;
  bool watching() const { return display_ != nullptr; }

 signals:
  // The active window changed (also to none).
  void changed();

 private:
  void readEvents();
  void* display_ = nullptr;  // Display*, kept out of this header with Xlib's macros
  unsigned long activeAtom_ = 0;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace zarp::native_island::floatbox
