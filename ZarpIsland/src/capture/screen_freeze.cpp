/*
 * Reads pixels and window data from the X server. A freeze hides this process's windows, waits on
 * a timer, grabs the screens and shows the windows again before it hands the pictures on. A window
 * shot finds the frame around the client, names its off-screen pixmap and cuts the client's part
 * out. The shot and the window list work under an ErrorTrap, which uses one shared counter and
 * Xlib's process-wide error handler, so two traps must not overlap.
 */
#include "capture/screen_freeze.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

#include "controller/x11_windows.h"

namespace zarp::capture {

namespace {

Display* x_display() {
  auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->display() : nullptr;
}

// X errors of a window that vanished between two requests are expected here;
// they are counted instead of reaching the default handler.
int freeze_x_errors = 0;
int count_freeze_error(Display*, XErrorEvent*) {
  ++freeze_x_errors;
  return 0;
}

class ErrorTrap {
 public:
  // Xlib reports errors late: syncing first gives those of earlier requests to the previous
  // handler, and the destructor syncs before it puts that handler back so that this scope's errors
  // are still counted.
  explicit ErrorTrap(Display* d) : display_(d) {
    XSync(display_, False);
    freeze_x_errors = 0;
    previous_ = XSetErrorHandler(count_freeze_error);
  }
  ~ErrorTrap() {
    XSync(display_, False);
    XSetErrorHandler(previous_);
  }
  bool failed() {
    XSync(display_, False);
    return freeze_x_errors != 0;
  }

 private:
  Display* display_;
  int (*previous_)(Display*, XErrorEvent*) = nullptr;
};

QImage image_of(XImage* x) {
  const bool alpha = x->depth == 32;
  QImage out(x->width, x->height, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  // These masks and this byte order are the layout of QRgb, so whole pixels can be copied; other
  // layouts go through XGetPixel.
  const bool direct = x->bits_per_pixel == 32 && x->red_mask == 0xff0000 && x->green_mask == 0xff00 &&
                      x->blue_mask == 0xff && x->byte_order == LSBFirst;
  for (int y = 0; y < x->height; ++y) {
    auto* row = reinterpret_cast<quint32*>(out.scanLine(y));
    if (direct) {
      const auto* source = reinterpret_cast<const quint32*>(x->data + static_cast<qsizetype>(y) * x->bytes_per_line);
      for (int i = 0; i < x->width; ++i) row[i] = alpha ? source[i] : (source[i] | 0xff000000u);
      continue;
    }
    for (int i = 0; i < x->width; ++i) {
      const unsigned long p = XGetPixel(x, i, y);
      // Scales one channel to 0–255: for the green mask 0x7e0, shift is 5 and max 63, so a raw 32
      // gives 32 * 255 / 63 = 129. The test for 0 keeps the shift loop from running forever.
      auto channel = [p](unsigned long mask) {
        if (mask == 0) return 0u;
        int shift = 0;
        while (((mask >> shift) & 1) == 0) ++shift;
        const unsigned long max = mask >> shift;
        return static_cast<unsigned>(((p & mask) >> shift) * 255 / max);
      };
      row[i] = qRgb(channel(x->red_mask), channel(x->green_mask), channel(x->blue_mask));
    }
  }
  return out;
}

// Gives an empty list for a missing property, a format other than 32 or a failed request, and
// reads at most 65536 values. Xlib returns format-32 items as C longs, also where a long has 64
// bits, hence the element type.
std::vector<unsigned long> window_list_property(Display* d, Window w, const char* name) {
  std::vector<unsigned long> out;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1 << 16, False, AnyPropertyType, &type, &format, &count,
                         &after, &data) == Success &&
      data != nullptr && format == 32) {
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    out.assign(values, values + count);
  }
  if (data != nullptr) XFree(data);
  return out;
}

bool normal_window(Display* d, Window w) {
  const auto types = window_list_property(d, w, "_NET_WM_WINDOW_TYPE");
  // A window that names no type counts as normal; otherwise only its first, preferred type
  // decides.
  if (types.empty()) return true;
  const Atom normal = XInternAtom(d, "_NET_WM_WINDOW_TYPE_NORMAL", False);
  const Atom dialog = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DIALOG", False);
  return types.front() == normal || types.front() == dialog;
}

std::function<int(bool)>& host_windows_hider() {
  static std::function<int(bool)> hider;
  return hider;
}

double logical_ratio() {
  QScreen* primary = QGuiApplication::primaryScreen();
  return primary ? primary->devicePixelRatio() : 1.0;
}

}  // namespace

std::vector<CaptureFrozen> grab_screens() {
  std::vector<CaptureFrozen> out;
  for (QScreen* screen : QGuiApplication::screens()) {
    const QPixmap picture = screen->grabWindow(0);
    // A screen that cannot be read is left out, so an entry is matched by its screen, not by its
    // index.
    if (picture.isNull()) continue;
    out.push_back({screen, screen->geometry(), picture.toImage()});
  }
  return out;
}

void set_host_windows_hider(std::function<int(bool hide)> hide) { host_windows_hider() = std::move(hide); }

void freezeScreens(const std::vector<std::uint32_t>&, std::function<void(std::vector<CaptureFrozen>)> done) {
  // A window may be deleted during the wait; its QPointer is then null and it is not shown again.
  std::vector<QPointer<QWindow>> hidden;
  for (QWindow* window : QGuiApplication::topLevelWindows())
    if (window->isVisible() && window->type() != Qt::Desktop) hidden.emplace_back(window);
  for (const auto& window : hidden) window->hide();
  // The host's windows go through their own toolkit, which then knows they
  // are hidden and shows them again with its state whole.
  const auto& host = host_windows_hider();
  const int host_hidden = host ? host(true) : 0;
  // Unmapping is at once; the windows under ours draw themselves again when
  // their owners handle the exposure, which takes a moment.
  const int wait = hidden.empty() && host_hidden == 0 ? 0 : 120;
  // Gets the hide requests to the server before the wait begins.
  if (Display* d = x_display(); d != nullptr && wait > 0) XSync(d, False);
  // A timer even for a wait of 0, so done never runs inside this call.
  QTimer::singleShot(wait, qApp, [hidden = std::move(hidden), host_hidden, done = std::move(done)] {
    auto frozen = grab_screens();
    for (const auto& window : hidden)
      if (window) window->show();
    if (host_hidden > 0 && host_windows_hider()) host_windows_hider()(false);
    done(std::move(frozen));
  });
}

std::optional<QImage> window_shot(std::uint32_t window) {
  Display* d = x_display();
  if (d == nullptr || window == 0 || !native_island::compositing_manager_running()) return std::nullopt;
  int event = 0, error = 0;
  if (!XCompositeQueryExtension(d, &event, &error)) return std::nullopt;
  ErrorTrap trap(d);
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(d, window, &attributes) || trap.failed() || attributes.map_state != IsViewable)
    return std::nullopt;
  // The compositing manager keeps an off-screen copy of every top-level
  // window (the window manager's frame around a client): the client's part
  // of that copy is the shot, whatever covers it on the screen.
  const Window root = DefaultRootWindow(d);
  Window top = window;
  // Climbs until the parent is the root: for a client directly in a frame, the first pass moves
  // top to the frame and the second ends there. An unframed client is its own top.
  for (;;) {
    Window rootReturn = None, parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, top, &rootReturn, &parent, &children, &count) || trap.failed()) return std::nullopt;
    if (children != nullptr) XFree(children);
    if (parent == root || parent == None) break;
    top = parent;
  }
  int x = 0, y = 0;
  Window child = None;
  if (!XTranslateCoordinates(d, window, top, 0, 0, &x, &y, &child) || trap.failed()) return std::nullopt;
  // The request returns an id without waiting for the server, so failed() syncs before the id is
  // used.
  const Pixmap pixmap = XCompositeNameWindowPixmap(d, top);
  XImage* image = trap.failed() ? nullptr
                                : XGetImage(d, pixmap, x, y, static_cast<unsigned>(attributes.width),
                                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  std::optional<QImage> out;
  if (image != nullptr && !trap.failed()) {
    // A pixmap has no visual: its image's channel masks are the window's.
    if (image->red_mask == 0 && attributes.visual != nullptr) {
      image->red_mask = attributes.visual->red_mask;
      image->green_mask = attributes.visual->green_mask;
      image->blue_mask = attributes.visual->blue_mask;
    }
    out = image_of(image);
  }
  if (image != nullptr) XDestroyImage(image);
  // The name is this client's to free, also if the shot failed; the trap still stands and takes
  // the error for a pixmap that was never made.
  if (pixmap != None) XFreePixmap(d, pixmap);
  return out;
}

void captureWindow(std::uint32_t window, std::function<void(std::optional<QImage>)> done) {
  // The shot is taken before this call returns; only its delivery waits for the event loop.
  auto shot = window_shot(window);
  QTimer::singleShot(0, qApp, [shot = std::move(shot), done = std::move(done)]() mutable { done(std::move(shot)); });
}

std::vector<ListedWindow> listed_windows() {
  std::vector<ListedWindow> out;
  Display* d = x_display();
  if (d == nullptr) return out;
  const Window root = DefaultRootWindow(d);
  ErrorTrap trap(d);
  const double ratio = logical_ratio();
  for (unsigned long id : window_list_property(d, root, "_NET_CLIENT_LIST_STACKING")) {
    const auto w = static_cast<Window>(id);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(d, w, &attributes)) continue;
    int x = 0, y = 0;
    Window child = None;
    // The position in attributes is relative to the parent, often a frame, so the client's corner
    // is translated to the root.
    if (!XTranslateCoordinates(d, w, root, 0, 0, &x, &y, &child)) continue;
    if (trap.failed()) {
      freeze_x_errors = 0;
      continue;
    }
    ListedWindow listed;
    listed.id = static_cast<std::uint32_t>(w);
    const auto pids = window_list_property(d, w, "_NET_WM_PID");
    listed.pid = pids.empty() ? 0 : static_cast<qint64>(pids.front());
    listed.normal = normal_window(d, w);
    listed.viewable = attributes.map_state == IsViewable;
    // Root pixels become logical ones by the primary screen's ratio: at 2.0, x 300 gives 150 and a
    // width of 801 gives 400.5, rounded to 401.
    listed.frame = QRect(qRound(x / ratio), qRound(y / ratio), qRound(attributes.width / ratio),
                         qRound(attributes.height / ratio));
    out.push_back(listed);
  }
  return out;
}

}  // namespace zarp::capture
