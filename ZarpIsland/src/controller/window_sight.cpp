/*
 * Finds out whether watched windows are wholly covered, by looking at the X server's stacking
 * order after something in it has changed. A WindowSight registers its native window with one
 * shared connection, which listens to the root window's children and starts a short timer on a
 * change. When it fires, lookNow() lists the root's children, subtracts the boxes above each
 * watched window from its own box, and reports through setCovered(). The connection keeps plain
 * pointers to its WindowSights, so each must be forgotten before it is destroyed.
 */
#include "controller/window_sight.h"

#include <QGuiApplication>
#include <QRegion>
#include <QSocketNotifier>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace zarp::native_island {

namespace {

// xcb hands out replies allocated with malloc, so they must go through free rather than delete.
template <typename Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
Owned<Reply> own(Reply* reply) {
  return Owned<Reply>(reply, &std::free);
}

// xcb rather than Xlib: a window gone before the server reads our request
// answers an error here, where Xlib's default handler would end the process
// (and a handler of our own would take GTK's place).
class SightConnection {
 public:
  // The first call settles the answer for the whole process. A null result, on another platform or
  // after a failed connection, is kept too and not tried again.
  static SightConnection* shared() {
    static SightConnection* connection = [] {
      if (QGuiApplication::platformName() != QLatin1String("xcb")) return static_cast<SightConnection*>(nullptr);
      auto* made = new SightConnection();  // kept for the process's life, as Qt keeps its own
      if (made->connection_ == nullptr) {
        delete made;
        return static_cast<SightConnection*>(nullptr);
      }
      return made;
    }();
    return connection;
  }

  void watch(unsigned window, WindowSight* sight) {
    // Adding a window asks for a look at once, so a window already covered is noticed without
    // waiting for the next change on the screen.
    sights_.emplace(window, sight);
    lookSoon();
  }

  void forget(unsigned window, WindowSight* sight) {
    const auto [from, to] = sights_.equal_range(window);
    // Several entries can share the window's key, so only the one belonging to this sight is
    // erased.
    for (auto it = from; it != to; ++it)
      if (it->second == sight) {
        sights_.erase(it);
        break;
      }
  }

 private:
  SightConnection() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    // xcb_connect() returns an object even on failure, which must still be released. connection_
    // then stays null, and shared() takes that as the sign to give up.
    if (xcb_connection_has_error(connection) != 0) {
      xcb_disconnect(connection);
      return;
    }
    connection_ = connection;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    root_ = xcb_setup_roots_iterator(setup).data->root;
    idMask_ = setup->resource_id_mask;
    // Asks for news of the root's direct children. Event masks are kept per client, so this does
    // not disturb what Qt or the window manager asked for on the same window.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root_, XCB_CW_EVENT_MASK, &mask);
    // xcb only buffers requests; without the flush the server might not learn of the mask until
    // much later.
    xcb_flush(connection);
    notifier_ = new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read);
    QObject::connect(notifier_, &QSocketNotifier::activated, [this] { read(); });
    look_.setSingleShot(true);
    look_.setInterval(150);
    QObject::connect(&look_, &QTimer::timeout, [this] { lookNow(); });
  }

  void read() {
    bool changed = false;
    // The queue is emptied in one go: polling moves events from the socket into xcb's own queue,
    // and the notifier does not wake for those left there.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
      changed = changed || event->response_type != 0;  // 0: an error, for a window gone meanwhile
      std::free(event);
    }
    if (changed) lookSoon();
  }

  void lookSoon() {
    // A running timer is not restarted. Changes at 0, 50 and 100 ms give one look at 150 ms,
    // whereas restarting would put the look off for as long as a drag lasts.
    if (!sights_.empty() && !look_.isActive()) look_.start();
  }

  // The child of the root that holds `window` (itself, or a manager's frame).
  xcb_window_t topLevel(xcb_window_t window) {
    // Climbs one parent at a time: a client inside a frame that sits on the root gives the frame.
    // A vanished window, or one nested deeper than eight steps, gives 0, which matches no child
    // and so reads as not covered.
    for (int depth = 0; depth < 8; ++depth) {
      auto tree = own(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr));
      if (tree == nullptr) return 0;
      if (tree->parent == root_ || tree->parent == 0) return window;
      window = tree->parent;
    }
    return 0;
  }

  void lookNow() {
    auto tree = own(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
    if (tree == nullptr) return;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());  // bottom to top
    // Every child's state and box, asked at once and read after.
    std::vector<xcb_get_window_attributes_cookie_t> states;
    std::vector<xcb_get_geometry_cookie_t> boxes;
    for (int i = 0; i < count; ++i) {
      states.push_back(xcb_get_window_attributes(connection_, children[i]));
      boxes.push_back(xcb_get_geometry(connection_, children[i]));
    }
    // Entries left empty stand for windows that hide nothing: unmapped, input-only or gone since
    // the list was made. Subtracting them changes nothing.
    std::vector<QRect> shown(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      auto state = own(xcb_get_window_attributes_reply(connection_, states[static_cast<std::size_t>(i)], nullptr));
      auto box = own(xcb_get_geometry_reply(connection_, boxes[static_cast<std::size_t>(i)], nullptr));
      if (state == nullptr || box == nullptr || state->map_state != XCB_MAP_STATE_VIEWABLE ||
          state->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
        continue;
      // X gives the position of the border's outer corner but a size without the border, so a
      // width of 100 with a border of 2 spans 104.
      shown[static_cast<std::size_t>(i)] =
          QRect(box->x, box->y, box->width + 2 * box->border_width, box->height + 2 * box->border_width);
    }
    for (auto [window, sight] : sights_) {
      const xcb_window_t top = topLevel(window);
      int at = -1;
      for (int i = 0; i < count; ++i)
        if (children[i] == top) at = i;
      bool covered = false;
      if (at >= 0 && !shown[static_cast<std::size_t>(at)].isEmpty()) {
        // Windows above can cover it together: for a box 200 wide, one spanning 0 to 120 and
        // another 100 to 200 leave nothing, though neither is enough alone.
        QRegion left(shown[static_cast<std::size_t>(at)]);
        // The bits outside the mask name the client that made a window. With a mask of 0x1fffff,
        // 0x3a00007 and 0x3a00012 both reduce to 0x3a00000, so the upper one is skipped as the
        // same program's.
        for (int i = at + 1; i < count && !left.isEmpty(); ++i)
          if ((children[i] & ~idMask_) != (window & ~idMask_)) left -= shown[static_cast<std::size_t>(i)];
        covered = left.isEmpty();
      }
      sight->setCovered(covered);
    }
  }

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;
  std::uint32_t idMask_ = 0;
  QSocketNotifier* notifier_ = nullptr;
  QTimer look_;
  std::multimap<unsigned, WindowSight*> sights_;  // several pictures can share a window
};

}  // namespace

WindowSight::WindowSight(QObject* parent) : QObject(parent) {}

WindowSight::~WindowSight() {
  // The connection holds a plain pointer to this object, and the next look would use it after its
  // end.
  if (watched_ != 0)
    if (auto* connection = SightConnection::shared()) connection->forget(watched_, this);
}

void WindowSight::setWindow(QWindow* window) {
  if (window == window_) return;
  auto* connection = SightConnection::shared();
  if (watched_ != 0 && connection != nullptr) connection->forget(watched_, this);
  watched_ = 0;
  disconnect(shown_);
  window_ = window;
  // A finding about the previous window says nothing about the new one, so it starts as uncovered
  // until the first look.
  setCovered(false);
  if (window != nullptr && connection != nullptr) {
    // Never winId() before the window is made: its owner sets flags and X
    // properties that must come before the native window exists.
    if (window->handle() != nullptr) {
      watched_ = static_cast<unsigned>(window->winId());
      connection->watch(watched_, this);
    } else {
      shown_ = connect(window, &QWindow::visibleChanged, this, [this, window] {
        auto* again = SightConnection::shared();
        // The window may still have no native handle at this signal; the connection then stays and
        // waits for the next one.
        if (window->handle() == nullptr || again == nullptr || watched_ != 0) return;
        disconnect(shown_);
        watched_ = static_cast<unsigned>(window->winId());
        again->watch(watched_, this);
      });
    }
  }
  emit windowChanged();
}

void WindowSight::setCovered(bool covered) {
  // Looks repeat while windows move, and an unchanged finding must not wake the bindings each
  // time.
  if (covered == covered_) return;
  covered_ = covered;
  emit coveredChanged();
}

}  // namespace zarp::native_island
