// Window facts through XCB (plain EWMH/ICCCM properties on the root and the
// active window); the idle time through the XScreenSaver client (x11_idle).
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "x11_idle.h"
#include "zarp/activity/activity_probe.h"

namespace zarp::activity {

namespace {

struct Atoms {
  xcb_atom_t active_window = XCB_ATOM_NONE, net_wm_name = XCB_ATOM_NONE, utf8_string = XCB_ATOM_NONE,
             net_wm_pid = XCB_ATOM_NONE;
};

struct ReplyFree {
  void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, ReplyFree>;

// Both connections, shared by the probe's two functions.
class X11Session {
 public:
  X11Session(xcb_connection_t* xcb, xcb_window_t root, std::unique_ptr<X11IdleClock> idle)
      : xcb_(xcb), root_(root), idle_(std::move(idle)) {
    atoms_.active_window = intern("_NET_ACTIVE_WINDOW");
    atoms_.net_wm_name = intern("_NET_WM_NAME");
    atoms_.utf8_string = intern("UTF8_STRING");
    atoms_.net_wm_pid = intern("_NET_WM_PID");
  }
  ~X11Session() { xcb_disconnect(xcb_); }
  X11Session(const X11Session&) = delete;
  X11Session& operator=(const X11Session&) = delete;

  std::optional<std::int64_t> idle_ms() { return idle_ ? idle_->idle_ms() : std::nullopt; }

  std::optional<FrontApplication> front() {
    if (xcb_connection_has_error(xcb_)) return std::nullopt;
    // Window managers give it the type WINDOW; a CARDINAL (as xprop writes it) names a window just the same.
    std::string active = property(root_, atoms_.active_window, XCB_ATOM_WINDOW, 1);
    if (active.empty()) active = property(root_, atoms_.active_window, XCB_ATOM_CARDINAL, 1);
    if (active.size() < 4) return std::nullopt;
    xcb_window_t window = 0;
    std::memcpy(&window, active.data(), sizeof window);
    if (window == 0) return std::nullopt;

    // WM_CLASS holds "instance\0class\0".
    const std::string wm_class = property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256);
    const std::string instance = wm_class.substr(0, wm_class.find('\0'));
    std::string klass;
    if (const auto split = wm_class.find('\0'); split != std::string::npos) {
      klass = wm_class.substr(split + 1);
      klass = klass.substr(0, klass.find('\0'));
    }
    FrontApplication app;
    app.bundle = klass;
    app.name = desktop_app_name(instance, klass);
    app.title = property(window, atoms_.net_wm_name, atoms_.utf8_string, 1024);
    if (app.title.empty()) app.title = latin1_to_utf8(property(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 1024));
    const std::string pid = property(window, atoms_.net_wm_pid, XCB_ATOM_CARDINAL, 1);
    if (pid.size() >= 4) {
      std::uint32_t value = 0;
      std::memcpy(&value, pid.data(), sizeof value);
      app.pid = value;
    }
    return app;
  }

 private:
  xcb_atom_t intern(const char* name) {
    auto cookie = xcb_intern_atom(xcb_, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(xcb_, cookie, nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  }

  // The property's bytes when it has the expected type; `units` 32-bit units at most.
  std::string property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type, std::uint32_t units) {
    if (name == XCB_ATOM_NONE || type == XCB_ATOM_NONE) return "";
    auto cookie = xcb_get_property(xcb_, 0, window, name, type, 0, units);
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(xcb_, cookie, nullptr));
    if (!reply || reply->type != type) return "";
    const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
    const int length = xcb_get_property_value_length(reply.get());
    return length > 0 ? std::string(bytes, static_cast<std::size_t>(length)) : "";
  }

  // WM_NAME of type STRING is ISO 8859-1.
  static std::string latin1_to_utf8(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
      if (c < 0x80) {
        out += static_cast<char>(c);
      } else {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    return out;
  }

  xcb_connection_t* xcb_;
  xcb_window_t root_;
  std::unique_ptr<X11IdleClock> idle_;
  Atoms atoms_;
};

}  // namespace

Result<ActivityProbe> x11_activity_probe(const char* display) {
  const char* name = display ? display : std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') return fail(errors::kNoDisplay);
  int screen_number = 0;
  xcb_connection_t* xcb = xcb_connect(name, &screen_number);
  if (xcb_connection_has_error(xcb)) {
    xcb_disconnect(xcb);
    return fail(errors::kNoDisplay);
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(xcb));
  for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) {
    xcb_disconnect(xcb);
    return fail(errors::kNoDisplay);
  }
  auto session = std::make_shared<X11Session>(xcb, screens.data->root, X11IdleClock::open(name));
  ActivityProbe probe;
  probe.idle_ms = [session] { return session->idle_ms(); };
  probe.front = [session] { return session->front(); };
  return probe;
}

}  // namespace zarp::activity
