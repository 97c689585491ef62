// What the activity tracker asks of the desktop: the application in front
// and how long the user has given no input. On X11 the front window is the
// window manager's _NET_ACTIVE_WINDOW, the application its WM_CLASS and
// desktop entry, the idle time the MIT-SCREEN-SAVER extension's. X11 asks no
// permission for window titles. Without an X display there is no probe.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "zarp/base/result.h"

namespace zarp::activity {

struct FrontApplication {
  std::string name;    // the desktop entry's Name, else the WM_CLASS class
  std::string bundle;  // the WM_CLASS class, empty when the window has none
  std::string title;   // _NET_WM_NAME, else WM_NAME; empty when neither
  std::int64_t pid = 0;
  bool operator==(const FrontApplication&) const = default;
};

struct ActivityProbe {
  // Milliseconds since the last keyboard or mouse input; none when unknown.
  std::function<std::optional<std::int64_t>()> idle_ms;
  // The application of the active window; none when no window is active.
  std::function<std::optional<FrontApplication>()> front;
};

namespace errors {
inline constexpr const char* kNoDisplay = "no X display";
}

// A probe on the X display `display` (DISPLAY when null). Use it from one
// thread at a time. Fails without a reachable X server.
Result<ActivityProbe> x11_activity_probe(const char* display = nullptr);

// The Name of the desktop entry of a WM_CLASS (`instance`, `wm_class`): the
// entry named after the class or the instance, else the one whose
// StartupWMClass is the class; the class itself when none. Remembered per class.
std::string desktop_app_name(const std::string& instance, const std::string& wm_class);

}  // namespace zarp::activity
