// What a plugin page's message to "plugin_bridge" must pass on the main
// thread before it is written out as JSON, parsed or handed to a job: its
// size, the page's rate window, and the number of its requests still being
// answered. A page looping over postMessage with large values thus costs the
// main thread a bounded look at each message, and the blocking pool at most
// kMaxBridgeJobs threads for that page, whatever it sends.
//
// The bridge applies the size and rate rules again, exactly, to the request
// text it writes (plugin_bridge.h); this gate refuses early only what those
// rules would refuse too, with the same codes, so a page within the limits
// never meets it. Main thread only.
#pragma once

#include <cstddef>

#include "zarp/base/result.h"
#include "zarp/plugin_webview/process_limits.h"
#include "zarp/plugin_webview/rate_window.h"

typedef struct _JSCValue JSCValue;

namespace zarp::plugin_webview {

// The page's own client has one request out at a time and its bootstrap one
// more; a page with more than this many unanswered is flooding.
inline constexpr std::size_t kMaxBridgeJobs = 4;

// What the gate reads of a message, without writing it out.
struct BridgeMessageLook {
  // A lower bound of its JSON text is over the request limit plus the
  // envelope {"request": ...} around it.
  bool too_large = false;
  // It is {"request": {"method": "runtime.ready" or "runtime.started", ...}}:
  // the bridge's rate window leaves those two out, and so does this gate.
  bool lifecycle = false;
};

// Counts at most as far as the limit, however large or deep the value (the
// page's object graph may be cyclic or shared: every visit adds to the
// count). The value is WebKit's copy in this process, plain data.
BridgeMessageLook look_at_bridge_message(JSCValue* message);

class BridgeGate {
 public:
  // "plugin_dev_message_too_large", then "plugin_dev_rate_limit" for the
  // rate window (lifecycle messages do not count) or too many unanswered.
  // Admitted: one more unanswered until finished().
  Status admit(const BridgeMessageLook& look, MonoTime now);
  void finished();
  std::size_t unanswered() const { return unanswered_; }

 private:
  RateWindow rate_;
  std::size_t unanswered_ = 0;
};

}  // namespace zarp::plugin_webview
