/*
 * Answers questions about windows on the X display and sends requests about them. Each public
 * function opens its own connection, does its work and closes it again, so no display state is
 * kept between calls. The lookups share client_windows() for the candidates and then filter by
 * class or by process id, keeping the largest viewable one. Activation is a message to the window
 * manager, not a direct change of focus. Because windows can vanish at any moment,
 * open_private_display() first installs an error handler that lets the program go on, and the
 * lookups test what their requests return.
 */
#include "controller/x11_windows.h"
#include "controller/x11_display.h"

#include <QGuiApplication>
#include <QString>

#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

// Last: Xlib defines names (Status, Bool) that other headers use.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

namespace zarp::native_island {

namespace {

// Xlib ignores the returned value. What matters is returning at all: the failed request then
// reports a zero status to its caller instead of ending the process.
int let_window_errors_pass(Display*, XErrorEvent*) { return 0; }

std::vector<Window> client_windows(Display* display, Window root) {
  std::vector<Window> windows;
  // With True the atom is only looked up, not made. None means that nobody on this server has ever
  // used the name, so there is no list to read.
  const Atom list = XInternAtom(display, "_NET_CLIENT_LIST", True);
  if (list != None) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, root, list, 0, 4096, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr) {
      if (type == XA_WINDOW && format == 32) {
        // Xlib delivers 32-bit property items as C longs, which take 8 bytes each on 64-bit Linux.
        // Reading them as 32-bit integers would put a zero after every id.
        auto* ids = reinterpret_cast<unsigned long*>(data);
        windows.assign(ids, ids + count);
      }
      XFree(data);
    }
    // An empty or unreadable list falls through to the root's children, which under a window
    // manager may be its frames rather than the clients.
    if (!windows.empty()) return windows;
  }
  Window root_back = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, root, &root_back, &parent, &children, &count) != 0 && children != nullptr) {
    windows.assign(children, children + count);
    XFree(children);
  }
  return windows;
}

bool has_class(Display* display, Window window, const QString& wanted) {
  XClassHint hint{nullptr, nullptr};
  if (XGetClassHint(display, window, &hint) == 0) return false;
  // Either half of the class hint may match, ignoring case. The two strings are allocated
  // separately, so each is freed on its own.
  const bool match = (hint.res_name != nullptr && wanted.compare(hint.res_name, Qt::CaseInsensitive) == 0) ||
                     (hint.res_class != nullptr && wanted.compare(hint.res_class, Qt::CaseInsensitive) == 0);
  if (hint.res_name != nullptr) XFree(hint.res_name);
  if (hint.res_class != nullptr) XFree(hint.res_class);
  return match;
}

// The _NET_WM_PID a client set on its window, or 0.
unsigned long window_pid(Display* display, Window window) {
  const Atom pid = XInternAtom(display, "_NET_WM_PID", True);
  if (pid == None) return 0;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  unsigned long value = 0;
  if (XGetWindowProperty(display, window, pid, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
          Success &&
      data != nullptr) {
    // A window without the property gives type None and a count of 0, so the value stays 0. As
    // above, the 32-bit item arrives as a long.
    if (type == XA_CARDINAL && format == 32 && count == 1) value = *reinterpret_cast<unsigned long*>(data);
    XFree(data);
  }
  return value;
}

// The largest viewable client window of process `pid`, or 0.
Window largest_window_of(Display* display, Window root, unsigned long pid) {
  Window best = 0;
  long best_area = 0;
  for (const Window window : client_windows(display, root)) {
    if (window_pid(display, window) != pid) continue;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.map_state != IsViewable) continue;
    // Widened before multiplying, so the product is computed as a long. The comparison below is
    // strict: of two equal areas, the first one listed stays.
    const long area = static_cast<long>(attributes.width) * attributes.height;
    if (area > best_area) {
      best = window;
      best_area = area;
    }
  }
  return best;
}

void request_activation(Display* display, Window root, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = 1;  // from an application
  event.xclient.data.l[1] = CurrentTime;
  // The message goes to the root window, with the masks under which a window manager listens
  // there. The manager decides what to do with it; nothing here waits for an answer.
  XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  // Xlib buffers the event, so it is pushed out here.
  XFlush(display);
}

}  // namespace

void activate_own_main_window() { activate_window_of_processes({static_cast<qint64>(::getpid())}); }

bool activate_window_of_processes(const QList<qint64>& pids) {
  Display* display = open_private_display();
  if (display == nullptr) return false;
  const Window root = DefaultRootWindow(display);
  bool asked = false;
  // The order of the list is the order of preference: the search stops at the first process with a
  // viewable window. True means that the request was sent, not that the window became active.
  for (const qint64 pid : pids) {
    if (const Window window = largest_window_of(display, root, static_cast<unsigned long>(pid))) {
      request_activation(display, root, window);
      asked = true;
      break;
    }
  }
  XCloseDisplay(display);
  return asked;
}

std::optional<ActiveWindow> active_window() {
  Display* display = open_private_display();
  if (display == nullptr) return std::nullopt;
  const Window root = DefaultRootWindow(display);
  std::optional<ActiveWindow> found;
  const Atom property = XInternAtom(display, "_NET_ACTIVE_WINDOW", True);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (property != None &&
      XGetWindowProperty(display, root, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
          Success &&
      data != nullptr) {
    // The result of the read is checked before use, and 0 also covers a manager that reports no
    // active window at the moment.
    const Window window = type == XA_WINDOW && format == 32 && count == 1 ? *reinterpret_cast<Window*>(data) : 0;
    XFree(data);
    if (window != 0) {
      ActiveWindow active;
      active.pid = static_cast<qint64>(window_pid(display, window));
      XClassHint hint{nullptr, nullptr};
      if (XGetClassHint(display, window, &hint) != 0) {
        if (hint.res_class != nullptr) active.wmClass = QString::fromLocal8Bit(hint.res_class);
        if (hint.res_name != nullptr) XFree(hint.res_name);
        if (hint.res_class != nullptr) XFree(hint.res_class);
      }
      const Atom application = XInternAtom(display, "_GTK_APPLICATION_ID", True);
      const Atom utf8 = XInternAtom(display, "UTF8_STRING", True);
      unsigned char* id = nullptr;
      // The length is counted in 4-byte units, so at most 1024 bytes of the id are read. If either
      // atom is unknown to the server, no window can carry this property in that form, and the id
      // stays empty.
      if (application != None && utf8 != None &&
          XGetWindowProperty(display, window, application, 0, 256, False, utf8, &type, &format, &count, &after, &id) ==
              Success &&
          id != nullptr) {
        if (type == utf8 && format == 8) active.applicationId = QString::fromUtf8(reinterpret_cast<char*>(id), count);
        XFree(id);
      }
      // Filled in even when the window names no process or class, so callers must expect a pid of
      // 0 and empty strings.
      found = active;
    }
  }
  XCloseDisplay(display);
  return found;
}

std::optional<QRect> find_window_by_class(const char* windowClass) {
  Display* display = open_private_display();
  if (display == nullptr) return std::nullopt;
  const Window root = DefaultRootWindow(display);
  const QString wanted = QString::fromUtf8(windowClass);
  std::optional<QRect> best;
  for (const Window window : client_windows(display, root)) {
    if (!has_class(display, window, wanted)) continue;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.map_state != IsViewable) continue;
    // The limit is exclusive: a window 300 wide is passed over and one 301 wide is taken.
    if (attributes.width <= 300) continue;
    int x = 0, y = 0;
    Window child = 0;
    // A window's own x and y are relative to its parent, often the manager's frame. Translating
    // its corner gives the place on the root: a client at (1, 30) inside a borderless frame at
    // (400, 200) is found at (401, 230).
    XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
    const QRect place(x, y, attributes.width, attributes.height);
    // The first match is taken whatever its size, and a later one replaces it only when strictly
    // larger: 1200 by 400 does not displace 800 by 600, as both make 480000.
    if (!best || place.width() * place.height() > best->width() * best->height()) best = place;
  }
  XCloseDisplay(display);
  return best;
}

bool compositing_manager_running() {
  Display* display = open_private_display();
  if (display == nullptr) return false;
  const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
  const Atom selection = XInternAtom(display, name.c_str(), False);
  // A selection has an owner only while some client holds it, so asking anew on each call also
  // notices a compositor that started or quit meanwhile.
  const bool owned = XGetSelectionOwner(display, selection) != None;
  XCloseDisplay(display);
  return owned;
}

void set_window_input_shape(WId window, const QRegion& region) {
  // Only an xcb window's id names an X window; under another platform (the
  // offscreen one in tests) it is Qt's own number, and X would refuse it.
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
  Display* display = open_private_display();
  if (display == nullptr) return;
  int event = 0, error = 0;
  if (XShapeQueryExtension(display, &event, &error)) {
    // An empty region gives no rectangles, and setting those makes an empty input shape: the
    // window stays visible but the pointer goes through to what lies beneath.
    std::vector<XRectangle> rects;
    for (const QRect& r : region)
      rects.push_back({static_cast<short>(r.x()), static_cast<short>(r.y()), static_cast<unsigned short>(r.width()),
                       static_cast<unsigned short>(r.height())});
    // This replaces the earlier input shape as a whole and leaves the drawn shape alone. Unsorted
    // promises the server nothing about the order of the rectangles.
    XShapeCombineRectangles(display, static_cast<Window>(window), ShapeInput, 0, 0, rects.data(),
                            static_cast<int>(rects.size()), ShapeSet, Unsorted);
    XSync(display, False);
  }
  XCloseDisplay(display);
}

Display* open_private_display() {
  static std::once_flag installed;
  // The handler is set for the whole process, not per connection, so once is enough, and call_once
  // puts it in place before the first display is opened. The caller owns the returned connection
  // and must close it with XCloseDisplay().
  std::call_once(installed, [] { XSetErrorHandler(let_window_errors_pass); });
  return XOpenDisplay(nullptr);
}

}  // namespace zarp::native_island
