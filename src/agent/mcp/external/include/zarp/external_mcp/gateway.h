// The gateway: the running program's end of the bridge to outside MCP
// clients. It listens on "gateway.sock" in the external MCP folder; each relay
// connection brings one Request line, which is handed to the front end as the
// window event "zarp-external-mcp" (with the SHA-256 of the token, never the
// token) and answered with what the front end gives `external_mcp_respond`
// within 12 s, or with the gateway's own transport error. The gateway does
// not interpret MCP and does not check grants: the front end does.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/external_mcp/launcher.h"

namespace zarp::external_mcp {

namespace errors {
inline constexpr const char* kGatewayAlreadyRunning = "MCP gateway already running";
inline constexpr const char* kCannotRemoveStaleSocket = "Cannot remove stale MCP socket";
inline constexpr const char* kCannotBindSocket = "Cannot bind MCP socket";
inline constexpr const char* kCannotProtectSocket = "Cannot protect MCP socket";
inline constexpr const char* kGatewayAlreadyStarted = "MCP gateway already started";
inline constexpr const char* kResponseLock = "MCP response lock";
inline constexpr const char* kGatewayUnavailable =
    "Desktop gateway unavailable; reconnect and query operation receipt before retrying writes";
}  // namespace errors

inline constexpr const char* kRequestEvent = "zarp-external-mcp";
// One Request line, its line feed included.
inline constexpr size_t kMaxRequestLine = 2097152;
// A new connection is closed unanswered while this many requests wait.
inline constexpr size_t kMaxPendingRequests = 16;
// Connections whose Request line is still coming in, read together by the
// gateway's one serving thread; each has the receive time for its whole line.
inline constexpr size_t kMaxReadingConnections = 64;

// {"error":{"code":-32000,"message":kGatewayUnavailable},"id":id,"jsonrpc":"2.0"}
Json gateway_error_reply(const Json& id);

// The requests handed to the front end and not yet answered, by request id;
// each holds the one-shot slot its hand-over waits on.
class PendingExternalRequests {
 public:
  // Nothing when the table's lock is unusable.
  std::optional<size_t> size();
  // Registers `id` (replacing, and so closing, an entry under the same id);
  // nothing when the lock is unusable.
  std::optional<std::future<Json>> add(const std::string& id);
  void remove(const std::string& id);
  // Puts `response` into the slot of `id` when one waits; kResponseLock when
  // the lock is unusable.
  Status respond(const std::string& id, Json response);
  // Closes every slot: their waiters answer the gateway's own error.
  void abandon_all();

 private:
  std::mutex mutex_;
  bool poisoned_ = false;  // an exception left the lock held
  std::map<std::string, std::promise<Json>> slots_;
};

// The process's table.
PendingExternalRequests& pending_external_requests();

// Hands one payload to the front end's main window; fails when there is no
// such window or the event cannot be emitted.
using DeliverEvent = std::function<Status(const Json& payload)>;

struct GatewayTimings {
  std::chrono::milliseconds receive{5000};  // for a connection's whole Request line
  std::chrono::milliseconds send{15000};
  std::chrono::milliseconds answer{12000};
};

// One gateway: started at most once, then serving until it is stopped or
// destroyed (the process's gateway is stopped when the program exits, before
// the shell goes). One thread reads every connection; each Request that
// arrived whole is handed over on a thread of its own, at most
// kMaxPendingRequests at once.
class Gateway {
 public:
  explicit Gateway(std::shared_ptr<PendingExternalRequests> pending, GatewayTimings timings = {});
  ~Gateway();
  Gateway(const Gateway&) = delete;
  Gateway& operator=(const Gateway&) = delete;

  // Makes the folder (0700), refreshes the launcher, replaces a stale socket
  // file (one another live process answers on is left alone), binds it
  // (0600) and starts accepting. A gateway already started answers at once.
  Status start(const McpServices& services, DeliverEvent deliver);
  bool started() const { return started_.load(); }
  // Stops serving for good: closes the connections, answers what waits for
  // the front end with the gateway's error and joins every thread of the
  // gateway, so that none of them reaches the front end (or the shell that
  // delivers to it) afterwards. Blocks for at most one delivery.
  void stop();

  struct State;

 private:
  std::shared_ptr<State> state_;
  std::atomic<bool> started_{false};
};

// The process's gateway, over the process's table.
Gateway& process_gateway();

// The body of `external_mcp_respond`.
Status external_mcp_respond(PendingExternalRequests& pending, const std::string& request_id, Json response);

}  // namespace zarp::external_mcp
