/*
 * Puts the recorder's own windows on the X11 screen and watches clicks and keys across the whole
 * display. The outline and the bubble are widgets that place, cut and paint themselves from the
 * area they are given. The input watch opens a second X connection that its thread alone reads
 * once started; each press becomes a queued call on relay_, so the hooks run on the thread that
 * built the watch. Its destructor joins that thread before the pipe and relay_ go.
 */
#include "capture/recording_overlays.h"

#include <QCamera>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVideoSink>

#include <poll.h>
#include <unistd.h>

#include <map>

#include "capture/recording_layer.h"
#include "controller/x11_windows.h"

// X's headers last: their macros (None, Bool, Status…) would clash with Qt's.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

namespace zarp::capture {

namespace {

// Bypassing the window manager keeps it from moving or decorating these windows, and refusing
// focus leaves the keyboard with the application being recorded.
constexpr Qt::WindowFlags kPanelFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                        Qt::BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus;

}  // namespace

CaptureOutline::CaptureOutline(const QRect& area, bool dashed)
    : QWidget(nullptr, kPanelFlags | Qt::WindowTransparentForInput), dashed_(dashed) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setGeometry(outline_frame(area));
  // Only the margin is drawn, and the window takes the shape of what shows.
  setMask(outline_ring(area.size(), dashed, native_island::compositing_manager_running()));
}

void CaptureOutline::showEvent(QShowEvent*) {
  // The pointer passes through everywhere.
  native_island::set_window_input_shape(winId(), QRegion());
}

void CaptureOutline::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Source replaces the pixels, alpha included; blending a transparent colour over them would
  // leave the old ones.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.fillRect(rect(), Qt::transparent);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  paint_outline(p, size(), dashed_);
}

bool camera_available() { return !QMediaDevices::videoInputs().isEmpty(); }

CameraBubble::CameraBubble(const QRect& area) : QWidget(nullptr, kPanelFlags), sink_(new QVideoSink(this)) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_ShowWithoutActivating);
  // QRect::right() is left + width - 1, hence the + 1: an area from x 0, 1000 wide, puts the
  // bubble at 1000 - 16 - 132 = 852.
  setGeometry(area.right() + 1 - 16 - kSize, area.bottom() + 1 - 16 - kSize, kSize, kSize);
  setMask(QRegion(rect(), QRegion::Ellipse));
  setCursor(Qt::OpenHandCursor);
  // With this as context the slot runs on the widget's thread even when a frame is delivered on
  // another, so picture_ needs no lock.
  connect(sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
    picture_ = frame.toImage();
    update();
  });
  const QCameraDevice device = QMediaDevices::defaultVideoInput();
  if (!device.isNull()) {
    session_ = new QMediaCaptureSession(this);
    camera_ = new QCamera(device, this);
    session_->setCamera(camera_);
    session_->setVideoSink(sink_);
    camera_->start();
  }
}

CameraBubble::~CameraBubble() {
  if (camera_) camera_->stop();
}

void CameraBubble::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The rim reaches the window's circular shape: painted solid to the edge,
  // so no half-transparent pixel shows dark where nothing blends it.
  p.fillRect(rect(), Qt::white);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath inside;
  inside.addEllipse(QRectF(rect()).adjusted(3, 3, -3, -3));
  p.fillPath(inside, Qt::black);
  if (!picture_.isNull()) {
    // Filled, the picture's aspect kept: the overflow is cut off.
    const QSizeF shown = QSizeF(picture_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
    // A 640 × 480 picture grows to 176 × 132, so x is (132 - 176) / 2 = -22 and 22 points are cut
    // off on each side.
    const QRectF target((width() - shown.width()) / 2, (height() - shown.height()) / 2, shown.width(), shown.height());
    p.setClipPath(inside);
    p.drawImage(target, picture_);
  }
}

// grab_ is the pointer's offset from the bubble's top-left corner; subtracting it on every move
// keeps the same spot under the pointer.
void CameraBubble::mousePressEvent(QMouseEvent* event) { grab_ = event->globalPosition().toPoint() - pos(); }

void CameraBubble::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton) move(event->globalPosition().toPoint() - grab_);
}

GlobalInputWatch::GlobalInputWatch(Hooks hooks) : hooks_(std::move(hooks)), relay_(std::make_unique<QObject>()) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return;
  int opcode = 0, event = 0, error = 0, major = 2, minor = 2;
  // The pipe is tried last, so a display without XInput 2 leaves both descriptors at -1 and no
  // thread to join.
  if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error) ||
      XIQueryVersion(display, &major, &minor) != Success || pipe(wake_) != 0) {
    XCloseDisplay(display);
    return;
  }
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  // Only events with a hook are selected, so an empty hook is never called.
  if (hooks_.click) XISetMask(bits, XI_RawButtonPress);
  if (hooks_.key) {
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);  // to know which modifiers are held
  }
  XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
  XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
  XSync(display, False);
  // Set before the thread starts, because run() leaves its loop as soon as it reads false.
  running_ = true;
  thread_ = std::thread([this, display, opcode] { run(display, opcode); });
}

GlobalInputWatch::~GlobalInputWatch() {
  if (thread_.joinable()) {
    // The flag alone would not end a poll without a timeout; the byte in the pipe wakes it.
    running_ = false;
    const char stop = 1;
    (void)!write(wake_[1], &stop, 1);
    thread_.join();
  }
  for (int fd : wake_)
    if (fd >= 0) close(fd);
}

void GlobalInputWatch::run(void* opaque, int opcode) {
  auto* display = static_cast<Display*>(opaque);
  // Raw events carry no modifier state: the modifiers held follow their own
  // presses and releases, in the order the server sends them.
  std::map<int, unsigned> held;
  auto modifier_of = [](KeySym keysym) -> unsigned {
    switch (keysym) {
      case XK_Shift_L:
      case XK_Shift_R: return kModShift;
      case XK_Control_L:
      case XK_Control_R: return kModControl;
      case XK_Alt_L:
      case XK_Alt_R:
      case XK_Meta_L:
      case XK_Meta_R: return kModAlt;
      case XK_Super_L:
      case XK_Super_R: return kModSuper;
      default: return 0;
    }
  };
  while (running_) {
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake_[0], POLLIN, 0}};
    // Xlib may already hold events it has read from the socket, which poll would not report, so
    // XPending is asked first. When it finds some, poll is skipped and revents stays 0; an
    // interrupted poll is tried again.
    if (XPending(display) == 0 && poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) break;
    while (running_ && XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      XGenericEventCookie* cookie = &event.xcookie;
      if (cookie->type != GenericEvent || cookie->extension != opcode || !XGetEventData(display, cookie)) continue;
      const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
      if (cookie->evtype == XI_RawButtonPress && (raw->detail == 1 || raw->detail == 3)) {
        Window root = 0, child = 0;
        int x = 0, y = 0, wx = 0, wy = 0;
        unsigned state = 0;
        // A raw event has no root position, so the pointer is asked for its place now, in the
        // root's pixels.
        XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &wx, &wy, &state);
        QMetaObject::invokeMethod(
            relay_.get(), [this, at = QPoint(x, y)] { hooks_.click(at); }, Qt::QueuedConnection);
      } else if (cookie->evtype == XI_RawKeyPress || cookie->evtype == XI_RawKeyRelease) {
        // The key's symbol without modifiers in the layout in use (its group).
        XkbStateRec layout{};
        XkbGetState(display, XkbUseCoreKbd, &layout);
        const auto code = static_cast<KeyCode>(raw->detail);
        KeySym keysym = XkbKeycodeToKeysym(display, code, layout.group, 0);
        if (keysym == NoSymbol) keysym = XkbKeycodeToKeysym(display, code, 0, 0);
        if (const unsigned bit = modifier_of(keysym)) {
          // Kept by keycode, so with both Shift keys down releasing one leaves the other's bit
          // set.
          if (cookie->evtype == XI_RawKeyPress) held[raw->detail] = bit;
          else held.erase(raw->detail);
        } else if (cookie->evtype == XI_RawKeyPress) {
          unsigned modifiers = 0;
          // With Control held, C gives kModControl and the keysym XK_c; a modifier pressed alone
          // reports nothing.
          for (const auto& [code, b] : held) modifiers |= b;
          QMetaObject::invokeMethod(
              relay_.get(), [this, modifiers, keysym] { hooks_.key(modifiers, keysym); }, Qt::QueuedConnection);
        }
      }
      // Pairs with each successful XGetEventData; the continue above is taken only when there is
      // no data to free.
      XFreeEventData(display, cookie);
    }
  }
  XCloseDisplay(display);
}

}  // namespace zarp::capture
