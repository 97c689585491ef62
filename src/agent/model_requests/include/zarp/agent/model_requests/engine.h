// The model request engine: where a model request goes (the hosted account
// or the saved own key), with which credential and HTTP client settings,
// how a body is completed for the hosted account and by the user's model
// options, and the one-shot call that sends a whole request and reads one
// answer. The credential is added here and never leaves: every provider text
// passed back has it replaced by "[redacted]". Blocking.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/agent/byok/settings.h"
#include "zarp/agent/chatgpt/login.h"
#include "zarp/agent/defs/config_option.h"
#include "zarp/agent/prompt/run_prompt.h"
#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/net/http.h"

namespace zarp::agent::models {

namespace errors {
inline constexpr const char* kHostedUrlMismatch = "模型请求地址与 ChatGPT 接口不一致";
inline constexpr const char* kPlanUnavailable = "CHATGPT_PLAN_UNAVAILABLE";
inline constexpr const char* kByokUrlMismatch = "模型请求地址与已保存的 BYOK 接口不一致";
inline constexpr const char* kHostedOptionPrefix = "这个 ChatGPT 模型不支持 ";  // + id [+ value suffix]
inline constexpr const char* kByokOptionPrefix = "这个 API 模型不支持 ";        // + id [+ value suffix]
inline constexpr const char* kOptionValueSuffix = " 的这个值";
inline constexpr const char* kCannotConnect = "无法连接这个接口";
inline constexpr const char* kRedirected = "这个接口试图跳转到别的地址";
inline constexpr const char* kNotJson = "接口没有返回 JSON";
inline constexpr const char* kHostedStatusPrefix = "ChatGPT 返回 ";  // + status
inline constexpr const char* kHostedNoContent = "ChatGPT 没有返回可用的内容";
}  // namespace errors

// Where the credentials live: the hosted sign-in and the own-key settings.
struct ModelPlaces {
  chatgpt::ChatgptPlaces hosted;
  byok::ByokPlaces byok;
};
ModelPlaces process_model_places();

// The resolved destination of one request; lives only for that request.
struct ModelTarget {
  std::string url;
  std::string secret;  // never logged, returned or put in an event
  std::string model;
  std::string provider;  // "openai", "anthropic" or "chatgpt"
  std::string base_url;
  // Own key: the host is resolved once when the request is sent, every
  // answer must be public, and the connection is pinned to them.
  std::optional<net::AddressGuard> guard;
};

// The target of a request: the hosted account when `expected` names
// "chatgpt://plan", else the saved own key. `requested_url` (the streamed
// call's) must lead where the target says. `check_expected` compares the own
// key's configuration with `expected` right after loading it.
Result<ModelTarget> model_target_resolve(const ModelPlaces& places, const std::optional<byok::ByokEndpoint>& expected,
                                         const std::optional<std::string>& requested_url, bool check_expected);

// The authentication headers of a provider.
void model_auth_headers(std::vector<net::Header>& headers, std::string_view provider, std::string_view secret);

// Hosted-account body rules: sampling and caching keys removed, "store"
// false, "stream" true, "include" holding "reasoning.encrypted_content".
void hosted_body_prepare(Json& body);

// The user's model options written onto a hosted (Responses) body.
Status hosted_apply_model_options(Json& body, const std::vector<ConfigOption>& options, const Json& model_options);

// The user's model options written onto an own-key (Chat Completions) body;
// "temperature" goes when the model has efforts and none is "none".
Status byok_apply_model_options(Json& body, std::string_view base_url, std::string_view model,
                                const Json* model_options);

// A transport failure of an own-key request as the user reads it: the
// address check's own texts, else "无法连接这个接口".
std::string byok_transport_failure_text(const net::TransportFailure& failure);

struct OneShotModelRequest {
  std::string system;
  std::vector<prompt::ConversationTurn> history;
  std::string prompt;
  std::optional<Json> model_options;
  std::optional<byok::ByokEndpoint> expected;
  std::size_t max_chars = 4000;
};

// One whole request and its trimmed answer. `abort`, when set, ends the
// request at once (the caller reports its own stop text).
Result<std::string> model_complete_once(const ModelPlaces& places, const OneShotModelRequest& request,
                                        std::shared_ptr<const std::atomic<bool>> abort = nullptr);

}  // namespace zarp::agent::models
