// Another program's window on X11, found by its window class: the clients
// the window manager lists (_NET_CLIENT_LIST), or the root's children without
// one. The largest viewable window wider than 300 wins; its place is its
// client area on the root window.
#pragma once

#include <QRect>

#include <optional>

namespace zarp::native_island {

// Main thread (it opens its own display connection per call: cheap, local).
std::optional<QRect> find_window_by_class(const char* windowClass);

// Asks the window manager to activate this process's largest viewable
// window (the program's main window), as a request from an application
// (_NET_ACTIVE_WINDOW). Does nothing without one. Main thread.
void activate_own_main_window();

}  // namespace zarp::native_island
