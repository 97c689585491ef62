// Whether another X client could grab a key on the root window now: the
// probe's own connection tries, and a grab that someone else holds fails
// with BadAccess. Xlib stays in this file (its macros clash with Qt's).
#include "key_grab_probe.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace capture_tests {

namespace {
bool refused = false;
int note_refusal(Display*, XErrorEvent* e) {
  if (e->error_code == BadAccess) refused = true;
  return 0;
}
}  // namespace

bool escape_grab_free() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  refused = false;
  auto previous = XSetErrorHandler(note_refusal);
  const Window root = DefaultRootWindow(display);
  const KeyCode key = XKeysymToKeycode(display, XK_Escape);
  XGrabKey(display, key, 0, root, True, GrabModeAsync, GrabModeAsync);
  XSync(display, False);
  const bool free = !refused;
  if (free) XUngrabKey(display, key, 0, root);
  XSync(display, False);
  XSetErrorHandler(previous);
  XCloseDisplay(display);
  return free;
}

}  // namespace capture_tests
