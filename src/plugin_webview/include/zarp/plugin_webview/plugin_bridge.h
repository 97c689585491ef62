// `plugin_bridge`: the one command of a plugin page. The caller is known by
// its web view's label and must show exactly its own page address; the
// lifecycle requests move its runtime to "running" and mark it started; every
// other request passes the size, rate, repeat and sequence rules and the
// method's permission before it runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/plugin_webview/plugin_host.h"

namespace zarp::plugin_webview {

namespace errors {
inline constexpr std::string_view kOriginDenied = "plugin_dev_origin_denied";
inline constexpr std::string_view kStartedDenied = "plugin_started_denied";
inline constexpr std::string_view kReadyDenied = "plugin_ready_denied";
inline constexpr std::string_view kProcessSharedDenied = "plugin_process_shared";
inline constexpr std::string_view kMessageTooLarge = "plugin_dev_message_too_large";
inline constexpr std::string_view kRateLimit = "plugin_dev_rate_limit";
inline constexpr std::string_view kStaleRequest = "plugin_dev_stale_request";
inline constexpr std::string_view kMethodDenied = "plugin_dev_method_denied";
inline constexpr std::string_view kPermissionDenied = "plugin_permission_denied";
inline constexpr std::string_view kLogTooLarge = "plugin_dev_log_too_large";
inline constexpr std::string_view kInvalidKey = "plugin_dev_invalid_key";
inline constexpr std::string_view kStateConflict = "plugin_dev_state_conflict";
inline constexpr std::string_view kStorageLimit = "plugin_dev_storage_limit";
inline constexpr std::string_view kInvalidValue = "plugin_dev_invalid_value";
}  // namespace errors

// A request text (below) may be this long; a page may make this many requests
// in one window of one second (RateWindow).
inline constexpr std::size_t kMaxRequestBytes = 32'768;
inline constexpr std::uint32_t kRateLimit = 256;

struct BridgeRequest {
  std::uint64_t sequence = 0;
  std::string method;
  Json params;
};
// {sequence, method, params} (or an array of the three), nothing else.
Result<BridgeRequest> read_bridge_request(const Json& value);
// Compact, members of objects inside `params` in byte order of their names.
std::string bridge_request_text(const BridgeRequest& request);

// The caller's URL is asked for at most this long; a main thread that does
// not answer in time refuses the request as of unknown origin.
inline constexpr std::chrono::milliseconds kUrlQueryLimit{2000};

Result<Json> plugin_bridge(PluginWebviews& host, const std::string& caller, const BridgeRequest& request);

}  // namespace zarp::plugin_webview
