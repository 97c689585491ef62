// Another program's window on X11, found by its window class: the clients
// the window manager lists (_NET_CLIENT_LIST), or the root's children without
// one. The largest viewable window wider than 300 wins; its place is its
// client area on the root window.
#pragma once

#include <QList>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QWindow>

#include <optional>

namespace zarp::native_island {

// Main thread (it opens its own display connection per call: cheap, local).
std::optional<QRect> find_window_by_class(const char* windowClass);

// Asks the window manager to activate this process's largest viewable
// window (the program's main window), as a request from an application
// (_NET_ACTIVE_WINDOW). Does nothing without one. Main thread.
void activate_own_main_window();

// The window the window manager calls active (_NET_ACTIVE_WINDOW): the
// process that owns it (_NET_WM_PID, 0 when it names none) and its class.
// None without an X display or a window manager that says. Main thread.
// A GTK application's window also names its application id
// (_GTK_APPLICATION_ID, empty when it names none).
struct ActiveWindow {
  qint64 pid = 0;
  QString wmClass;
  QString applicationId;
};
std::optional<ActiveWindow> active_window();

// Asks the window manager to activate the largest viewable top-level window
// of the first of these processes that has one. Main thread.
bool activate_window_of_processes(const QList<qint64>& pids);

// Whether a compositing manager runs on the default screen (it owns the
// selection _NET_WM_CM_S<screen>). False without an X display. Main thread.
bool compositing_manager_running();

// Sets where an X window takes the pointer apart from where it is drawn (the
// Shape extension's input shape), in window coordinates. Does nothing
// outside the xcb platform. Main thread.
void set_window_input_shape(WId window, const QRegion& region);

}  // namespace zarp::native_island
