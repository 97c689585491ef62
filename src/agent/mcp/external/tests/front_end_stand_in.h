// The front end's side of the gateway for tests: the main window's listener
// of "zarp-external-mcp", which answers each request on a thread of its own
// through the body of `external_mcp_respond`, as the page does through the
// command. A script decides each answer (or leaves the request waiting).
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "zarp/external_mcp/gateway.h"

namespace zarp::external_mcp::testing {

class FrontEndStandIn {
 public:
  // Nothing: the request is left unanswered.
  using Script = std::function<std::optional<Json>(const Json& payload)>;

  FrontEndStandIn(std::shared_ptr<PendingExternalRequests> pending, Script script)
      : pending_(std::move(pending)), script_(std::move(script)), thread_([this] { answer_loop(); }) {}
  ~FrontEndStandIn() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

  // What the gateway is given: emitting fails while the window is closed.
  DeliverEvent deliver() {
    return [this](const Json& payload) -> Status {
      if (!window_open.load()) return fail("no main window");
      {
        std::lock_guard lock(mutex_);
        queue_.push_back(payload);
        seen_.push_back(payload);
      }
      cv_.notify_all();
      return ok();
    };
  }

  std::vector<Json> payloads() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

  bool wait_for_payloads(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, limit, [&] { return seen_.size() >= count; });
  }

  std::atomic<bool> window_open{true};

 private:
  void answer_loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      cv_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      if (stop_) return;
      Json payload = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      if (auto answer = script_(payload))
        (void)external_mcp_respond(*pending_, payload.at("requestId").get<std::string>(), std::move(*answer));
      lock.lock();
    }
  }

  std::shared_ptr<PendingExternalRequests> pending_;
  Script script_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Json> queue_;
  std::vector<Json> seen_;
  bool stop_ = false;
  std::thread thread_;
};

// A minimal MCP server as the front end answers: initialize, one tool,
// notifications with null, anything else a JSON-RPC error.
inline std::optional<Json> minimal_mcp_server(const Json& payload) {
  const Json& rpc = payload.at("rpc");
  if (!rpc.is_object() || !rpc.contains("id")) return Json(nullptr);
  const std::string method = rpc.value("method", "");
  Json reply = {{"jsonrpc", "2.0"}, {"id", rpc.at("id")}};
  if (method == "initialize") {
    const Json& params = rpc.contains("params") ? rpc.at("params") : Json::object();
    reply["result"] = {{"protocolVersion", params.value("protocolVersion", "2025-06-18")},
                       {"capabilities", {{"tools", Json::object()}}},
                       {"serverInfo", {{"name", "zarp-calendar-external"}, {"version", "1"}}}};
  } else if (method == "tools/list") {
    reply["result"] = {{"tools", Json::array({{{"name", "zarp_get_context"},
                                               {"description", "The calendar context"},
                                               {"inputSchema", {{"type", "object"}}}}})}};
  } else if (method == "tools/call") {
    reply["result"] = {{"content", Json::array({{{"type", "text"}, {"text", "{}"}}})}, {"isError", false}};
  } else if (method == "ping") {
    reply["result"] = Json::object();
  } else {
    reply["error"] = {{"code", -32601}, {"message", "Method not found"}};
  }
  return reply;
}

}  // namespace zarp::external_mcp::testing
