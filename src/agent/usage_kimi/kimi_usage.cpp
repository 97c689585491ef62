#include "zarp/agent/usage/kimi_usage.h"

#include <sys/stat.h>

#include <toml++/toml.h>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "zarp/base/crypto.h"
#include "zarp/base/fs.h"

namespace zarp::agent::usage {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDefaultKey = "oauth/kimi-code";
constexpr std::string_view kEnvKeyPrefix = "oauth/kimi-code-env-";
constexpr std::int64_t kExpiryMargin = 30;

std::string_view without_trailing_slashes(std::string_view text) {
  while (text.ends_with('/')) text.remove_suffix(1);
  return text;
}

bool same_host(std::string_view a, std::string_view b) {
  return without_trailing_slashes(a) == without_trailing_slashes(b);
}

std::optional<std::string> config_text_read(const fs::path& path) {
  Result<std::string> text = read_file(path, kKimiFileLimit);
  if (!text.ok()) return std::nullopt;
  return std::move(*text);
}

bool hex16(std::string_view text) {
  return text.size() == 16 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

fs::path kimi_folder(const UsageContext& context, const std::string& home) {
  if (auto dir = context.env("KIMI_CODE_HOME"); dir && !dir->empty()) return *dir;
  std::error_code error;
  if (fs::exists(fs::path(home) / ".kimi-code" / "config.toml", error)) return fs::path(home) / ".kimi-code";
  if (auto dir = context.env("KIMI_SHARE_DIR"); dir && !dir->empty()) return *dir;
  return fs::path(home) / ".kimi";
}

std::optional<std::string> kimi_oauth_host_env(const UsageContext& context) {
  if (auto host = context.env("KIMI_CODE_OAUTH_HOST")) return host;
  return context.env("KIMI_OAUTH_HOST");
}

bool kimi_host_differs(const std::optional<std::string>& given, std::string_view expected) {
  return given && !same_host(*given, expected);
}

struct KimiCredential {
  std::string token;
  std::string base_url;
};

std::optional<KimiCredential> kimi_credential(const UsageContext& context) {
  std::optional<std::string> home = context.env("HOME");
  if (!home || context.hosts.kimi_pairs.empty()) return std::nullopt;
  const fs::path folder = kimi_folder(context, *home);
  std::optional<std::string> config_text = config_text_read(folder / "config.toml");
  if (!config_text) return std::nullopt;
  toml::table config;
  try {
    config = toml::parse(*config_text);
  } catch (const toml::parse_error&) {
    return std::nullopt;
  }
  const toml::table* provider = config["providers"]["managed:kimi-code"].as_table();
  const toml::table* oauth = provider ? (*provider)["oauth"].as_table() : nullptr;
  if (!oauth) return std::nullopt;
  std::optional<std::string> key = (*oauth)["key"].value<std::string>();
  if (!key || !(*key == kDefaultKey || (key->starts_with(kEnvKeyPrefix) && hex16(key->substr(kEnvKeyPrefix.size())))))
    return std::nullopt;

  const UsageHosts& hosts = context.hosts;
  std::string base_text = (*provider)["base_url"].value<std::string>().value_or(hosts.kimi_pairs[0].base_url);
  std::optional<std::size_t> pair = kimi_base_url_official(hosts, base_text);
  if (!pair) return std::nullopt;
  if (auto env_base = context.env("KIMI_CODE_BASE_URL"); env_base && kimi_base_url_official(hosts, *env_base) != pair)
    return std::nullopt;
  const KimiPair& official = hosts.kimi_pairs[*pair];
  std::string host = (*oauth)["oauth_host"].value<std::string>().value_or(hosts.kimi_pairs[0].oauth_host);
  if (!same_host(host, official.oauth_host) || kimi_host_differs(kimi_oauth_host_env(context), official.oauth_host))
    return std::nullopt;
  if (*key != kimi_credential_key(hosts, *pair)) return std::nullopt;

  const fs::path file = folder / "credentials" / (key->substr(std::string_view("oauth/").size()) + ".json");
  std::optional<std::string> text;
  struct stat st {};
  if (::stat(file.c_str(), &st) == 0) {  // the file can be inspected
    text = config_text_read(file);
    if (!text) return std::nullopt;
  } else if ((*oauth)["storage"].value<std::string>().value_or("file") == "keyring" && context.keychain.read_password) {
    auto item = context.keychain.read_password(kKimiKeychainService, *key);
    if (!item.ok() || !item->has_value()) return std::nullopt;
    text = **item;
  } else {
    return std::nullopt;
  }
  Result<Json> value = parse_json(*text, DuplicateKeys::keep_last);
  if (!value.ok() || !value->is_object()) return std::nullopt;
  auto token = value->find("access_token");
  if (token == value->end() || !token->is_string()) return std::nullopt;
  std::string access = token->get<std::string>();
  if (access.empty() || !printable_ascii_token(access)) return std::nullopt;
  auto expires = value->find("expires_at");
  std::optional<std::int64_t> expires_at = expires == value->end() ? std::nullopt : reset_time_parse(*expires);
  if (!expires_at || *expires_at <= context.now() + kExpiryMargin) return std::nullopt;
  return KimiCredential{std::move(access), official.base_url};
}

FetchOutcome ask_usages(const UsageContext& context, const KimiCredential& credential) {
  net::Request request;
  request.url = std::string(without_trailing_slashes(credential.base_url)) + "/usages";
  request.headers = {{"Authorization", "Bearer " + credential.token}, {"Accept", "application/json"}};
  request.total_timeout = std::chrono::seconds(8);
  request.body_limit = kKimiFileLimit;
  net::Outcome outcome = net::send(request);
  const net::Reply* reply = std::get_if<net::Reply>(&outcome);
  if (!reply || reply->status != 200) return {http_failure_kind(outcome), std::nullopt};
  if (reply->body_exceeded) return {FetchKind::failed, std::nullopt};
  Result<Json> body = parse_json(reply->body, DuplicateKeys::keep_last);
  if (!body.ok()) return {FetchKind::failed, std::nullopt};
  std::optional<RateLimits> record = kimi_usages_parse(*body, context.now());
  if (!record) return {FetchKind::failed, std::nullopt};
  return {FetchKind::ok, std::move(record)};
}

std::optional<LimitWindow> ratio_window(const Json* entry, std::int64_t minutes) {
  if (!entry || !entry->is_object()) return std::nullopt;
  const Json* ratio_value = json_member(*entry, "used_ratio");
  std::optional<double> ratio = ratio_value ? json_number_value(*ratio_value) : std::nullopt;
  if (!ratio || *ratio < 0) return std::nullopt;
  LimitWindow window{minutes, std::min(*ratio * 100.0, 100.0), std::nullopt};
  if (const Json* reset = json_member(*entry, "reset_time")) window.resets_at = reset_time_parse(*reset);
  return window;
}

bool has_numeric_ratio(const Json* entry) {
  const Json* ratio = entry ? json_member(*entry, "used_ratio") : nullptr;
  return entry && entry->is_object() && ratio && json_number_value(*ratio);
}

}  // namespace

std::optional<std::size_t> kimi_base_url_official(const UsageHosts& hosts, std::string_view text) {
  for (std::size_t i = 0; i < hosts.kimi_pairs.size(); ++i)
    if (without_trailing_slashes(hosts.kimi_pairs[i].base_url) == without_trailing_slashes(text)) return i;
  return std::nullopt;
}

std::string kimi_credential_key(const UsageHosts& hosts, std::size_t pair) {
  if (pair == 0) return std::string(kDefaultKey);
  const KimiPair& official = hosts.kimi_pairs.at(pair);
  Json identity = Json::object();
  identity["oauthHost"] = official.oauth_host;
  identity["baseUrl"] = official.base_url;
  return std::string(kEnvKeyPrefix) + sha256_hex(dump_json(identity)).substr(0, 16);
}

std::optional<LimitWindow> kimi_window_parse(const Json& value, std::int64_t minutes) {
  if (!value.is_object()) return std::nullopt;
  const Json* limit_value = json_member(value, "limit");
  std::optional<double> limit = limit_value ? json_number_value(*limit_value) : std::nullopt;
  if (!limit || *limit <= 0) return std::nullopt;
  std::optional<double> used;
  if (const Json* u = json_member(value, "used"); u && json_number_value(*u)) {
    used = json_number_value(*u);
  } else {
    const Json* remaining = json_member(value, "remaining");
    std::optional<double> left = remaining ? json_number_value(*remaining) : std::nullopt;
    if (!left) return std::nullopt;
    used = *limit - *left;
  }
  if (*used < 0) return std::nullopt;
  LimitWindow window{minutes, std::clamp(*used / *limit * 100.0, 0.0, 100.0), std::nullopt};
  for (const char* name : {"resetTime", "reset_time", "resetAt", "reset_at"})
    if (const Json* reset = json_member(value, name))
      if ((window.resets_at = reset_time_parse(*reset))) break;
  return window;
}

std::optional<RateLimits> kimi_usages_parse(const Json& reply, std::int64_t now) {
  if (!reply.is_object()) return std::nullopt;
  RateLimits record{{}, std::nullopt, now};
  if (const Json* usages = json_member(reply, "usages")) {
    const Json* month = json_member(*usages, "limit_month_total");
    if (!has_numeric_ratio(month)) month = json_member(*usages, "limit_month_code");
    const std::pair<const Json*, std::int64_t> entries[] = {
        {json_member(*usages, "limit_5h"), 300}, {json_member(*usages, "limit_7d"), 10080}, {month, 0}};
    for (const auto& [entry, minutes] : entries)
      if (auto window = ratio_window(entry, minutes)) record.windows.push_back(*window);
  } else {
    if (const Json* usage = json_member(reply, "usage"))
      if (auto window = kimi_window_parse(*usage, 10080)) record.windows.push_back(*window);
    if (const Json* limits = json_member(reply, "limits"); limits && limits->is_array()) {
      for (const Json& element : *limits) {
        const Json* window = json_member(element, "window");
        if (!window || !window->is_object()) continue;
        const Json* duration_value = json_member(*window, "duration");
        std::optional<double> duration = duration_value ? json_number_value(*duration_value) : std::nullopt;
        const Json* unit = json_member(*window, "timeUnit");
        if (!duration || !unit || !unit->is_string()) continue;
        const std::string& u = unit->get_ref<const std::string&>();
        double factor = u == "TIME_UNIT_DAY"      ? 1440
                        : u == "TIME_UNIT_HOUR"   ? 60
                        : u == "TIME_UNIT_MINUTE" ? 1
                        : u == "TIME_UNIT_SECOND" ? 1.0 / 60
                                                  : 0;
        double length = *duration * factor;
        if (length != 300 && length != 10080) continue;
        auto minutes = static_cast<std::int64_t>(length);
        if (std::any_of(record.windows.begin(), record.windows.end(),
                        [&](const LimitWindow& w) { return w.window_minutes == minutes; }))
          continue;
        const Json* detail = json_member(element, "detail");
        const Json& source = detail && detail->is_object() ? *detail : element;
        if (auto parsed = kimi_window_parse(source, minutes)) record.windows.push_back(*parsed);
      }
    }
  }
  if (record.windows.empty()) return std::nullopt;
  std::stable_sort(record.windows.begin(), record.windows.end(),
                   [](const LimitWindow& a, const LimitWindow& b) { return a.window_minutes < b.window_minutes; });
  return record;
}

std::optional<RateLimits> kimi_rate_limits(const UsageContext& context) {
  std::optional<KimiCredential> credential = kimi_credential(context);
  if (!credential) return std::nullopt;
  return usage_gate(context, usage_cache_key(kKimiKeyPrefix, credential->token), kKimiInterval,
                    [&] { return ask_usages(context, *credential); });
}

}  // namespace zarp::agent::usage
