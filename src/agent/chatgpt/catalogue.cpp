#include "zarp/agent/chatgpt/catalogue.h"

#include <map>
#include <mutex>

#include "zarp/agent/defs/model_options.h"

namespace zarp::agent::chatgpt {
namespace {

using namespace std::chrono_literals;

struct CapsCache {
  std::mutex mutex;
  std::map<std::string, ChatgptModelCaps> entries;
};

CapsCache& caps_cache() {
  static CapsCache cache;
  return cache;
}

bool listed(const Json& element) {
  if (!element.is_object()) return false;
  auto visibility = element.find("visibility");
  auto slug = element.find("slug");
  return visibility != element.end() && visibility->is_string() && visibility->get<std::string>() == "list" &&
         slug != element.end() && slug->is_string();
}

ChatgptModelCaps caps_of(const Json& element) {
  ChatgptModelCaps caps;
  if (auto levels = element.find("supported_reasoning_levels"); levels != element.end() && levels->is_array())
    for (const Json& level : *levels)
      if (level.is_object())
        if (auto effort = level.find("effort"); effort != level.end() && effort->is_string())
          caps.efforts.push_back(effort->get<std::string>());
  if (auto def = element.find("default_reasoning_level"); def != element.end() && def->is_string())
    for (const auto& effort : caps.efforts)
      if (effort == def->get<std::string>()) caps.default_effort = effort;
  if (auto tiers = element.find("service_tiers"); tiers != element.end() && tiers->is_array())
    for (const Json& tier : *tiers)
      if (tier.is_object())
        if (auto id = tier.find("id"); id != tier.end() && id->is_string() && id->get<std::string>() == "priority")
          caps.priority = true;
  return caps;
}

}  // namespace

Result<std::vector<ChatgptModel>> chatgpt_models_fetch(const ChatgptPlaces& places, const ChatgptSettings& settings) {
  const ChatgptLogin login = ZARP_TRY(chatgpt_fresh_login(places, settings));
  net::Request request;
  request.url = chatgpt_models_url(settings);
  request.headers = {{"Authorization", "Bearer " + login.access}};
  request.connect_timeout = 15s;
  request.total_timeout = 30s;
  auto outcome = net::send(request);
  auto* reply = std::get_if<net::Reply>(&outcome);
  if (!reply || reply->body_exceeded) return fail(kinds::kNetwork, errors::kNetwork);
  if (reply->status == 401) return fail(kinds::kLoginRequired, errors::kLoginRequired);
  if (reply->status < 200 || reply->status >= 300)
    return fail(std::string(errors::kStatusPrefix) + std::to_string(reply->status));
  auto parsed = parse_json(reply->body);
  if (!parsed) return fail(errors::kNoModelList);
  const Json empty = Json::array();
  const Json* models = &empty;
  if (parsed->is_object())
    if (auto it = parsed->find("models"); it != parsed->end() && it->is_array()) models = &*it;

  std::map<std::string, ChatgptModelCaps> entries;
  std::vector<ChatgptModel> list;
  for (const Json& element : *models) {
    if (!listed(element)) continue;
    const std::string slug = element["slug"].get<std::string>();
    entries[slug] = caps_of(element);
    bool taken = false;
    for (const auto& m : list) taken = taken || m.id == slug;
    if (taken) continue;
    std::string name = slug;
    if (auto display = element.find("display_name");
        display != element.end() && display->is_string() && !display->get<std::string>().empty())
      name = display->get<std::string>();
    list.push_back({slug, name});
  }
  {
    std::lock_guard lock(caps_cache().mutex);
    caps_cache().entries = std::move(entries);
  }
  return list;
}

std::string chatgpt_models_to_json(const std::vector<ChatgptModel>& models) {
  Json out = Json::array();
  for (const auto& m : models) {
    Json entry = Json::object();
    entry["id"] = m.id;
    entry["name"] = m.name;
    out.push_back(std::move(entry));
  }
  return dump_json(out);
}

std::optional<ChatgptModelCaps> chatgpt_model_caps(const std::string& slug) {
  std::lock_guard lock(caps_cache().mutex);
  auto it = caps_cache().entries.find(slug);
  if (it == caps_cache().entries.end()) return std::nullopt;
  return it->second;
}

bool chatgpt_caps_cache_empty() {
  std::lock_guard lock(caps_cache().mutex);
  return caps_cache().entries.empty();
}

std::vector<ConfigOption> chatgpt_model_options(const ChatgptPlaces& places, const ChatgptSettings& settings,
                                                const std::string& model) {
  if (chatgpt_caps_cache_empty()) (void)chatgpt_models_fetch(places, settings);
  std::vector<ConfigOption> options;
  options.push_back(config_option_select_new("model", "Model", "model", model, {{model, model}}));
  auto caps = chatgpt_model_caps(model);
  if (!caps) return options;
  if (!caps->efforts.empty()) {
    std::vector<ConfigOptionValue> values;
    for (const auto& e : caps->efforts) values.push_back({e, effort_label(e)});
    options.push_back(
        config_option_select_new("effort", "Effort", "thought_level", caps->default_effort.value_or(""), values));
  }
  if (caps->priority) {
    options.push_back(config_option_fast_new(false));
  }
  return options;
}

}  // namespace zarp::agent::chatgpt
