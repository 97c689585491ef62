// The own-key settings as the commands and the model requests use them: the
// save request read from its JSON argument, the status read that avoids the
// encrypted store, the locked load before every own-key request, the check
// that a request was composed for the saved configuration, and the options
// an own-key model offers. The configuration itself, its checks and its
// storage are in zarp/agent/byok/config.h. Blocking (credential store).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/agent/byok/config.h"
#include "zarp/agent/defs/config_option.h"
#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::agent::byok {

namespace errors {
inline constexpr const char* kConfigChanged = "API 配置已变化，请重新发送消息";
}  // namespace errors

// The base URL that selects the hosted account instead of an own key.
inline constexpr std::string_view kChatgptBaseUrl = "chatgpt://plan";

// The configuration a front-end request was composed for.
struct ByokEndpoint {
  std::string base_url;
  std::string model;
  bool operator==(const ByokEndpoint&) const = default;
};

// {"baseUrl","model"} required, other keys ignored; the reader's text otherwise.
Result<ByokEndpoint> byok_endpoint_from_json(const Json& value);

// The trimmed base URL is "chatgpt://plan".
bool is_chatgpt_base_url(std::string_view base_url);

// Passes without an endpoint, or when base URLs (trimmed, without trailing
// "/") and models (trimmed) are equal; kConfigChanged otherwise.
Status byok_expected_check(std::string_view base_url, std::string_view model,
                           const std::optional<ByokEndpoint>& expected);

// The argument `config` of agent_byok_save.
Result<ByokSaveRequest> byok_save_request_from_json(const Json& config);

// The status for agent_byok_status, under the lock: from the credential
// cache, else the status file, else the store itself. Never fails (any
// failure is the not-configured status).
ByokStatus byok_status_read(const ByokPlaces& places);

// The saved configuration for a request, under the lock.
Result<ByokConfig> byok_config_load_locked(const ByokPlaces& places);

// The options of an own-key model: the model, and for OpenAI's public
// endpoint the model's reasoning efforts (and the fast switch for gpt-5.4).
std::vector<ConfigOption> byok_model_options(std::string_view base_url, std::string_view model);

}  // namespace zarp::agent::byok
