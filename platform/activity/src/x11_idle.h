// The user's idle time from the MIT-SCREEN-SAVER extension, through Xlib's
// XScreenSaver client. Kept apart because Xlib's macros (Status, Bool, None)
// clash with the rest of the code base's names.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace zarp::activity {

class X11IdleClock {
 public:
  // A display connection of its own; none when it cannot be opened or the
  // server lacks the extension.
  static std::unique_ptr<X11IdleClock> open(const char* display);
  ~X11IdleClock();
  X11IdleClock(const X11IdleClock&) = delete;
  X11IdleClock& operator=(const X11IdleClock&) = delete;

  std::optional<std::int64_t> idle_ms();

 private:
  explicit X11IdleClock(void* display) : display_(display) {}
  void* display_;
};

}  // namespace zarp::activity
