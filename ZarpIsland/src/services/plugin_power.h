// Sleep and wake for the core's plugin runtime: logind's PrepareForSleep on
// the system bus (true before the machine sleeps, false after it wakes),
// passed on as it comes. Only the first install listens; later installs
// change nothing.
#pragma once

#include <QObject>

namespace zarp::native_island {

class PluginPower : public QObject {
  Q_OBJECT

 public:
  using Callback = void (*)(bool goingToSleep);
  // Main thread. False when this install changed nothing (one came first,
  // or there is no system bus).
  static bool install(Callback callback);

 private slots:
  void prepareForSleep(bool goingToSleep);

 private:
  explicit PluginPower(Callback callback) : callback_(callback) {}
  Callback callback_;
};

}  // namespace zarp::native_island
