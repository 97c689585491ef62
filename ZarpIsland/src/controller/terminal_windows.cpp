/*
 * Fills in the desktop services that a jump calls, with window raising handed over to the main
 * thread's event loop.
 */
#include "controller/terminal_windows.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>

#include "controller/x11_windows.h"

namespace zarp::native_island {

std::function<bool(const QList<qint64>& pids)> raiseWindowFromMainThread() {
  return [](const QList<qint64>& pids) {
    // The list is copied into the queued call, which may run after the caller has returned.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [pids] { activate_window_of_processes(pids); }, Qt::QueuedConnection);
    // Means only that the request was queued, not that a window was raised.
    return true;
  };
}

JumpDesktop systemJumpDesktop() {
  JumpDesktop desktop;
  desktop.home = QDir::homePath();
  if (const std::optional<QString> tmux = tmuxPath()) desktop.tmux = *tmux;
  desktop.openURL = openURLWithXdgOpen;
  desktop.raiseWindowOf = raiseWindowFromMainThread();
  return desktop;
}

}  // namespace zarp::native_island
