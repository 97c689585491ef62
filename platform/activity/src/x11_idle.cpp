#include "x11_idle.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace zarp::activity {

std::unique_ptr<X11IdleClock> X11IdleClock::open(const char* name) {
  Display* display = XOpenDisplay(name);
  if (display == nullptr) return nullptr;
  int event_base = 0, error_base = 0;
  if (!XScreenSaverQueryExtension(display, &event_base, &error_base)) {
    XCloseDisplay(display);
    return nullptr;
  }
  return std::unique_ptr<X11IdleClock>(new X11IdleClock(display));
}

X11IdleClock::~X11IdleClock() { XCloseDisplay(static_cast<Display*>(display_)); }

std::optional<std::int64_t> X11IdleClock::idle_ms() {
  auto* display = static_cast<Display*>(display_);
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  if (info == nullptr) return std::nullopt;
  std::optional<std::int64_t> idle;
  if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), info)) idle = static_cast<std::int64_t>(info->idle);
  XFree(info);
  return idle;
}

}  // namespace zarp::activity
