#include "zarp/agent/byok/settings.h"

#include "byok_build_settings.h"
#include "zarp/agent/defs/model_options.h"
#include "zarp/base/fs.h"
#include "zarp/base/utf8.h"

namespace zarp::agent::byok {
namespace {

std::string without_trailing_slashes(std::string text) {
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

std::optional<ByokStatus> status_file(const ByokPlaces& places) {
  auto path = byok_status_path(places);
  if (!path) return std::nullopt;
  auto text = read_file_if_exists(*path, 64 * 1024);
  if (!text || !text->has_value()) return std::nullopt;
  auto status = byok_status_from_json(**text);
  if (!status) return std::nullopt;
  return *status;
}

std::vector<std::string> efforts_of(std::string_view model) {
  if (model == "o3" || model == "o3-mini" || model == "o4-mini") return {"low", "medium", "high"};
  if (model == "gpt-5" || model == "gpt-5-mini" || model == "gpt-5-nano") return {"minimal", "low", "medium", "high"};
  if (model == "gpt-5.1") return {"none", "low", "medium", "high"};
  if (model == "gpt-5.2" || model == "gpt-5.4" || model == "gpt-5.5" || model == "gpt-5.4-mini" ||
      model == "gpt-5.4-nano")
    return {"none", "low", "medium", "high", "xhigh"};
  return {};
}

}  // namespace

Result<ByokEndpoint> byok_endpoint_from_json(const Json& value) {
  if (!value.is_object()) return fail("invalid type: " + describe_unexpected(value) + ", expected struct ByokEndpoint");
  ByokEndpoint endpoint;
  for (const char* key : {"baseUrl", "model"}) {
    auto it = value.find(key);
    if (it == value.end()) return fail(std::string("missing field `") + key + "`");
    if (!it->is_string()) return fail("invalid type: " + describe_unexpected(*it) + ", expected a string");
    (std::string_view(key) == "baseUrl" ? endpoint.base_url : endpoint.model) = it->get<std::string>();
  }
  return endpoint;
}

bool is_chatgpt_base_url(std::string_view base_url) { return trim_unicode_space(base_url) == kChatgptBaseUrl; }

Status byok_expected_check(std::string_view base_url, std::string_view model,
                           const std::optional<ByokEndpoint>& expected) {
  if (!expected) return ok();
  const bool same_url = without_trailing_slashes(trim_unicode_space(base_url)) ==
                        without_trailing_slashes(trim_unicode_space(expected->base_url));
  const bool same_model = trim_unicode_space(model) == trim_unicode_space(expected->model);
  if (same_url && same_model) return ok();
  return fail(errors::kConfigChanged);
}

Result<ByokSaveRequest> byok_save_request_from_json(const Json& config) {
  const ByokConfig read = ZARP_TRY(byok_config_from_json(dump_json(config)));
  return ByokSaveRequest{read.provider, read.base_url, read.model, read.api_key, read.context_window_tokens};
}

ByokStatus byok_status_read(const ByokPlaces& places) {
  auto lock = byok_lock();
  if (!lock) return ByokStatus{};
  if (auto cached = credentials::credential_cache_peek(places.store, places.service, kCredentialAccount)) {
    if (cached->ok()) {
      if (!cached->value().has_value()) return ByokStatus{};
      auto config = byok_config_from_json(*cached->value());
      return config ? byok_status_of(*config) : ByokStatus{};
    }
    return status_file(places).value_or(ByokStatus{});
  }
  if (auto from_file = status_file(places)) return *from_file;
  auto loaded = byok_config_load(places);
  return loaded ? byok_status_of(*loaded) : ByokStatus{};
}

Result<ByokConfig> byok_config_load_locked(const ByokPlaces& places) {
  auto lock = ZARP_TRY(byok_lock());
  return byok_config_load(places);
}

std::vector<ConfigOption> byok_model_options(std::string_view base_url, std::string_view model) {
  const std::string name(model);
  std::vector<ConfigOption> options;
  options.push_back(config_option_select_new("model", "Model", "model", name, {{name, name}}));
  const std::string url = without_trailing_slashes(std::string(base_url));
  const std::string openai = without_trailing_slashes(build::kOpenAiEndpoint);
  if (url != openai && url != openai + "/v1") return options;
  const auto efforts = efforts_of(model);
  if (efforts.empty()) return options;
  std::vector<ConfigOptionValue> values;
  for (const auto& e : efforts) values.push_back({e, effort_label(e)});
  options.push_back(config_option_select_new("effort", "Effort", "thought_level", "", values));
  if (model == "gpt-5.4") options.push_back(config_option_fast_new(false));
  return options;
}

}  // namespace zarp::agent::byok
