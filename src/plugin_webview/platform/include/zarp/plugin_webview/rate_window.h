// A page's requests counted per window of one second on the monotonic clock:
// the window starts at the first request after a whole second has passed
// since its start, and every request counts, the refused ones too.
#pragma once

#include <chrono>
#include <cstdint>

#include "zarp/plugin_webview/process_limits.h"

namespace zarp::plugin_webview {

struct RateWindow {
  MonoTime start{};
  std::uint32_t count = 0;

  // Counts one request at `now`; false when it is the (limit + 1)th or a
  // later one of the current window.
  bool admit(MonoTime now, std::uint32_t limit) {
    if (now - start >= std::chrono::seconds(1)) {
      start = now;
      count = 1;
      return true;
    }
    return ++count <= limit;
  }
};

}  // namespace zarp::plugin_webview
