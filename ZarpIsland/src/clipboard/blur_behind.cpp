/*
 * Checks the root window's list of supported atoms for the blur atom and, when it is there, makes
 * a window translucent and sets the blur property on it. Both functions work on Qt's own X
 * connection.
 */
#include "clipboard/blur_behind.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSurfaceFormat>
#include <QWindow>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace zarp::clip {

namespace {

// Null without an application object or when Qt does not run on X11, which ends both functions
// early.
Display* x_display() {
  auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->display() : nullptr;
}

constexpr const char* kBlurAtom = "_KDE_NET_WM_BLUR_BEHIND_REGION";

}  // namespace

bool blur_behind_offered() {
  Display* d = x_display();
  if (d == nullptr) return false;
  // With True, no atom is created: None means that nobody on this server has named it yet.
  const Atom supported = XInternAtom(d, "_NET_SUPPORTED", True);
  const Atom blur = XInternAtom(d, kBlurAtom, True);
  if (supported == None || blur == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(d, DefaultRootWindow(d), supported, 0, 4096, False, XA_ATOM, &type, &format, &count, &after,
                         &data) == Success &&
      data != nullptr) {
    if (type == XA_ATOM && format == 32) {
      // Xlib hands out format 32 data as an array of longs, even where a long has 64 bits, so it
      // is read as Atom and not as 32-bit integers.
      const auto* atoms = reinterpret_cast<const Atom*>(data);
      for (unsigned long i = 0; i < count && !found; ++i) found = atoms[i] == blur;
    }
    XFree(data);
  }
  return found;
}

bool request_blur_behind(QWindow& window) {
  if (!blur_behind_offered()) return false;
  Display* d = x_display();
  // A surface with alpha, so what is behind shows through, blurred.
  QSurfaceFormat format = window.format();
  format.setAlphaBufferSize(8);
  // Has to come before winId() below, which creates the native window with the format set by then.
  window.setFormat(format);
  if (auto* quick = qobject_cast<QQuickWindow*>(&window)) quick->setColor(QColor(30, 31, 34, 200));
  const Atom blur = XInternAtom(d, kBlurAtom, False);
  XChangeProperty(d, static_cast<Window>(window.winId()), blur, XA_CARDINAL, 32, PropModeReplace, nullptr, 0);
  // Sends the buffered request now instead of with some later X call.
  XFlush(d);
  return true;
}

}  // namespace zarp::clip
