/*
 * Finds the active X11 window, reads its place on the root window and asks the window manager to
 * move it. Each public function opens its own display connection and closes it on return, so no
 * state is kept between calls. The reading functions return nothing when a step fails, and
 * moveWindow returns without sending if no display opens.
 */
#include "floatbox/x11_tether.h"

#include "controller/x11_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace zarp::native_island::floatbox {

namespace {

// Closes the display on every return path; the null check is needed because XCloseDisplay must not
// get a null pointer.
struct Connection {
  Display* display = zarp::native_island::open_private_display();
  ~Connection() {
    if (display != nullptr) XCloseDisplay(display);
  }
};

std::optional<Window> activeWindow(Display* display) {
  // True means the atom is looked up but not created, so None tells that no client has ever used
  // this name.
  const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", True);
  if (active == None) return std::nullopt;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, DefaultRootWindow(display), active, 0, 1, False, XA_WINDOW, &type, &format, &count,
                         &after, &data) != Success ||
      data == nullptr)
    return std::nullopt;
  // Xlib hands back 32-bit property items as longs, which is why the data can be read as a Window.
  // It has to be copied out before XFree.
  const Window window = count == 1 ? *reinterpret_cast<Window*>(data) : 0;
  XFree(data);
  if (window == 0) return std::nullopt;
  return window;
}

bool isFullScreen(Display* display, Window window) {
  const Atom state = XInternAtom(display, "_NET_WM_STATE", True);
  const Atom full = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", True);
  if (state == None || full == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // Reads at most 32 atoms of the state list, and the loop below looks for the full-screen one
  // among those returned.
  if (XGetWindowProperty(display, window, state, 0, 32, False, XA_ATOM, &type, &format, &count, &after, &data) !=
          Success ||
      data == nullptr)
    return false;
  bool found = false;
  const auto* atoms = reinterpret_cast<Atom*>(data);
  for (unsigned long i = 0; i < count; ++i) found = found || atoms[i] == full;
  XFree(data);
  return found;
}

std::optional<QRect> frameOf(Display* display, Window window) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0) return std::nullopt;
  int x = 0, y = 0;
  Window child = 0;
  // A reparenting window manager makes the attributes' x and y relative to its own frame window,
  // so the client's corner (0, 0) is translated to root coordinates instead.
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  return QRect(x, y, attributes.width, attributes.height);
}

}  // namespace

std::optional<X11WindowFrame> activeWindowFrame() {
  Connection x;
  if (x.display == nullptr) return std::nullopt;
  const auto window = activeWindow(x.display);
  if (!window) return std::nullopt;
  const auto frame = frameOf(x.display, *window);
  if (!frame) return std::nullopt;
  return X11WindowFrame{static_cast<std::uint32_t>(*window), *frame, isFullScreen(x.display, *window)};
}

std::optional<QRect> windowFrame(std::uint32_t window) {
  Connection x;
  if (x.display == nullptr) return std::nullopt;
  return frameOf(x.display, window);
}

void moveWindow(std::uint32_t window, const QRect& frame) {
  Connection x;
  if (x.display == nullptr) return;
  // False creates the atom if it is missing, so the message has a type in any case.
  const Atom move = XInternAtom(x.display, "_NET_MOVERESIZE_WINDOW", False);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = move;
  event.xclient.format = 32;
  // Static gravity (the client area's own corner), x, y, width and height
  // given, sent as a pager (source 2) so that the window manager obeys.
  event.xclient.data.l[0] = StaticGravity | (1 << 8) | (1 << 9) | (1 << 10) | (1 << 11) | (2 << 12);
  // Position and size describe the client area in root coordinates, the same form frameOf returns.
  event.xclient.data.l[1] = frame.x();
  event.xclient.data.l[2] = frame.y();
  event.xclient.data.l[3] = frame.width();
  event.xclient.data.l[4] = frame.height();
  // The event goes to the root window with both substructure masks because that is where a window
  // manager listens for such requests.
  XSendEvent(x.display, DefaultRootWindow(x.display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  // Nothing waits for an answer, so a frame read straight afterwards may still be the old one.
  XFlush(x.display);
}

}  // namespace zarp::native_island::floatbox
