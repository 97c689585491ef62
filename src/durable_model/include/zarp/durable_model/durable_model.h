// The model fetch of the in-app agent: its model adapters hand the request
// (URL, JSON body, a few headers) to the core, which adds the credential of
// the hosted account or of the own key, checks that the request goes where
// the saved configuration says, applies the user's model options, sends it
// and streams the raw reply back as "head", "chunk" and "end" events. An
// abort by the request's id ends it at once, also before it arrived.
// Blocking: run each request on its own worker.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zarp/agent/model_requests/engine.h"
#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/services/cancelled_requests.h"

namespace zarp::durable_model {

namespace errors {
inline constexpr const char* kBadId = "无效的模型请求 id";
inline constexpr const char* kTableUnavailable = "请求表不可用";
inline constexpr const char* kCancelled = "模型请求已取消";
inline constexpr const char* kDuplicateId = "重复的模型请求 id";
inline constexpr const char* kTimedOut = "AI_TIMEOUT";
inline constexpr const char* kTooLarge = "模型请求太大";
inline constexpr const char* kNotJson = "模型请求不是 JSON";
inline constexpr const char* kNotObject = "模型请求必须是 JSON 对象";
inline constexpr const char* kInvalidReply = "AI_INVALID_REPLY";
inline constexpr const char* kInterrupted = "模型响应中断";
inline constexpr const char* kErrorTooLarge = "模型错误响应太大";
}  // namespace errors

inline constexpr std::size_t kMaxIdBytes = 128;
inline constexpr std::size_t kMaxRequestBytes = 41'943'040;
inline constexpr std::size_t kMaxReplyBytes = 16'777'216;
inline constexpr std::size_t kMaxErrorReplyBytes = 65'536;
inline constexpr std::size_t kCancelledCapacity = 256;

struct DurableModelRequest {
  std::string id;
  std::string url;
  std::string body;
  std::optional<Json> model_options;
  std::optional<agent::byok::ByokEndpoint> expected;
  std::vector<std::pair<std::string, std::string>> headers;
};

// The command's arguments but its event channel, read in this order with
// the command interface's texts: id, url, body required; modelOptions (an
// object; null: none), expectedByok, headers (texts) optional.
Result<DurableModelRequest> durable_model_request_from_json(std::string_view command, const Json& arguments);

// Delivers one event (its JSON text) on the request's channel; a failure ends
// the request with its text.
using EventSink = std::function<Status(const std::string& event)>;

struct StreamLimits {
  std::chrono::milliseconds whole{std::chrono::seconds(600)};
  std::chrono::milliseconds connect{std::chrono::seconds(15)};
  std::chrono::milliseconds stall{std::chrono::seconds(120)};
};

// The process-wide table of running requests and of early aborts.
struct DurableModelRequests {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<std::atomic<bool>>> active;  // id -> abort flag (null once fired)
  services::CancelledRequests cancelled{kCancelledCapacity, {}};
};
DurableModelRequests& process_durable_model_requests();

// The command durable_model_request: null (ok) once the reply was streamed,
// an error reply included; else one failure text.
Status durable_model_request(const agent::models::ModelPlaces& places, DurableModelRequests& table,
                             const DurableModelRequest& request, const EventSink& sink,
                             const StreamLimits& limits = {});

// The command durable_model_abort; never fails.
void durable_model_abort(DurableModelRequests& table, const std::string& id);

// The streamed pass-through call, ended at once when `abort` is set.
Status model_stream_request(const agent::models::ModelPlaces& places, const DurableModelRequest& request,
                            const EventSink& sink, const std::shared_ptr<const std::atomic<bool>>& abort,
                            const StreamLimits& limits);

// How many bytes at the end of `bytes` are the start of a UTF-8 sequence
// that the next frame completes (0 when none); the rest must be valid.
std::size_t utf8_incomplete_tail(std::string_view bytes);

}  // namespace zarp::durable_model
