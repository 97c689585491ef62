// The front window beside the float box's sidebar on X11: its frame as the
// window manager places it (EWMH: _NET_ACTIVE_WINDOW, _NET_FRAME_EXTENTS,
// _NET_WM_STATE), and moving it through _NET_MOVERESIZE_WINDOW so that the
// window manager does the move. Main thread; nothing without an X display.
#pragma once

#include <QRect>

#include <cstdint>
#include <optional>

namespace zarp::native_island::floatbox {

struct X11WindowFrame {
  std::uint32_t window = 0;
  QRect frame;  // the client area on the root window
  bool fullScreen = false;
};

std::optional<X11WindowFrame> activeWindowFrame();
std::optional<QRect> windowFrame(std::uint32_t window);
void moveWindow(std::uint32_t window, const QRect& frame);

}  // namespace zarp::native_island::floatbox
