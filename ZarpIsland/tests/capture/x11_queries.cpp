#include "x11_queries.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>

namespace capture_tests {

std::optional<QRegion> window_shape(WId window, ShapeKind kind) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return std::nullopt;
  int event = 0, error = 0;
  std::optional<QRegion> region;
  if (XShapeQueryExtension(display, &event, &error)) {
    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(display, static_cast<Window>(window),
                                            kind == ShapeKind::input ? ShapeInput : ShapeBounding, &count, &ordering);
    region = QRegion();
    for (int i = 0; i < count; ++i) *region += QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
    if (rects != nullptr) XFree(rects);
  }
  XCloseDisplay(display);
  return region;
}

bool lock_keyboard_group(int group) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  const bool locked = XkbLockGroup(display, XkbUseCoreKbd, static_cast<unsigned>(group));
  XSync(display, False);
  XkbStateRec state{};
  XkbGetState(display, XkbUseCoreKbd, &state);
  XCloseDisplay(display);
  return locked && state.group == group;
}

namespace {
bool grab_refused = false;
int note_refusal(Display*, XErrorEvent* e) {
  if (e->error_code == BadAccess) grab_refused = true;
  return 0;
}
}  // namespace

bool escape_grab_free() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  grab_refused = false;
  auto previous = XSetErrorHandler(note_refusal);
  const Window root = DefaultRootWindow(display);
  const KeyCode key = XKeysymToKeycode(display, XK_Escape);
  XGrabKey(display, key, 0, root, True, GrabModeAsync, GrabModeAsync);
  XSync(display, False);
  const bool free = !grab_refused;
  if (free) XUngrabKey(display, key, 0, root);
  XSync(display, False);
  XSetErrorHandler(previous);
  XCloseDisplay(display);
  return free;
}

}  // namespace capture_tests
