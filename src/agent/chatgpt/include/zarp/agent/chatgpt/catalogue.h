// The hosted models the signed-in account may use: one fetch of the model
// API's list rebuilds the process-wide capability cache (efforts, default
// effort, priority tier per slug) and answers the listed models. Blocking.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "zarp/agent/chatgpt/login.h"
#include "zarp/agent/defs/config_option.h"
#include "zarp/base/json.h"

namespace zarp::agent::chatgpt {

namespace errors {
inline constexpr const char* kStatusPrefix = "ChatGPT 返回 ";  // + status
inline constexpr const char* kNoModelList = "ChatGPT 没有返回模型列表";
}  // namespace errors

struct ChatgptModelCaps {
  std::vector<std::string> efforts;
  std::optional<std::string> default_effort;
  bool priority = false;
  bool operator==(const ChatgptModelCaps&) const = default;
};

struct ChatgptModel {
  std::string id;
  std::string name;
  bool operator==(const ChatgptModel&) const = default;
};

// The fetch: a fresh login, GET <API base>/models with the bearer token, the
// cache rebuilt and the list answered.
Result<std::vector<ChatgptModel>> chatgpt_models_fetch(const ChatgptPlaces& places, const ChatgptSettings& settings);
// [{"id","name"}] for the command chatgpt_models.
std::string chatgpt_models_to_json(const std::vector<ChatgptModel>& models);

// The cache entry of a slug, when the last fetch listed it.
std::optional<ChatgptModelCaps> chatgpt_model_caps(const std::string& slug);
bool chatgpt_caps_cache_empty();

// The options of a hosted model: the model itself, then its efforts and the
// fast switch as the cache knows them (the catalogue is fetched first only
// when the cache is empty; a failed fetch is ignored).
std::vector<ConfigOption> chatgpt_model_options(const ChatgptPlaces& places, const ChatgptSettings& settings,
                                                const std::string& model);

}  // namespace zarp::agent::chatgpt
