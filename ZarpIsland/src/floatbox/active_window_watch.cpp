/*
 * Turns the X server's property events on the root window into one Qt signal. The constructor
 * opens the connection and hands its socket to a notifier, which calls the reader whenever data
 * arrives.
 */
#include "floatbox/active_window_watch.h"

#include <QSocketNotifier>

#include <X11/Xlib.h>

namespace zarp::native_island::floatbox {

ActiveWindowWatch::ActiveWindowWatch(QObject* parent) : QObject(parent) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return;
  display_ = display;
  activeAtom_ = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  XSelectInput(display, DefaultRootWindow(display), PropertyChangeMask);
  // Xlib buffers requests; unsent, the event selection would never bring the data that wakes the
  // notifier.
  XFlush(display);
  notifier_ = new QSocketNotifier(ConnectionNumber(display), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { readEvents(); });
}

ActiveWindowWatch::~ActiveWindowWatch() {
  // Goes before the connection closes, so it never watches a closed descriptor.
  delete notifier_;
  if (display_ != nullptr) XCloseDisplay(static_cast<Display*>(display_));
}

void ActiveWindowWatch::readEvents() {
  auto* display = static_cast<Display*>(display_);
  bool active = false;
  // Everything the server sent: a burst of changes is told once.
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == PropertyNotify && event.xproperty.atom == activeAtom_) active = true;
  }
  if (active) emit changed();
}

}  // namespace zarp::native_island::floatbox
