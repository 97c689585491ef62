#include "zarp/agent/inspection/claude_usage.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "zarp/agent/statusline/usage_bridge.h"
#include "zarp/base/fs.h"
#include "zarp/base/utf8.h"

namespace zarp::agent::usage {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUsagePath = "/api/oauth/usage";
constexpr auto kRequestLimit = std::chrono::seconds(15);
constexpr std::size_t kBridgeInputLimit = 1024 * 1024;

struct WindowKey {
  const char* key;
  std::int64_t minutes;
};
constexpr WindowKey kWindows[] = {{"five_hour", 300}, {"seven_day", 10080}};

std::optional<LimitWindow> window_from(const Json& window, const Json& percent, std::int64_t minutes) {
  if (!percent.is_number()) return std::nullopt;
  LimitWindow result{minutes, percent.get<double>(), std::nullopt};
  if (auto resets = window.find("resets_at"); resets != window.end()) result.resets_at = reset_time_parse(*resets);
  return result;
}

// Candidate B: the bridge's last status input, when the bridge is on.
std::optional<RateLimits> bridge_candidate(const UsageContext& context) {
  if (!statusline::usage_bridge_status(context).enabled) return std::nullopt;
  std::optional<fs::path> file = limits::app_support_path(
      context.data_folder, fs::path(statusline::kBridgeFolder) / std::string(statusline::kLastInputFile));
  if (!file) return std::nullopt;
  struct stat st {};
  if (::stat(file->c_str(), &st) != 0) return std::nullopt;
  Result<std::string> text = read_file(*file, kBridgeInputLimit);
  if (!text.ok()) return std::nullopt;
  Result<Json> input = parse_json(*text, DuplicateKeys::keep_last);
  if (!input.ok() || !input->is_object()) return std::nullopt;
  auto rate_limits = input->find("rate_limits");
  if (rate_limits == input->end() || rate_limits->is_null()) return std::nullopt;
  RateLimits record{{}, std::nullopt, static_cast<std::int64_t>(st.st_mtim.tv_sec)};
  for (const WindowKey& w : kWindows)
    if (auto window = statusline_window_parse(*rate_limits, w.key, w.minutes)) record.windows.push_back(*window);
  if (record.windows.empty()) return std::nullopt;
  return record;
}

// Paths compared component by component, links not resolved.
bool path_eq(const fs::path& a, const fs::path& b) {
  auto ia = a.begin(), ib = b.begin();
  for (; ia != a.end() && ib != b.end(); ++ia, ++ib) {
    if (ia->empty() && ib->empty()) continue;
    if (*ia != *ib) return false;
  }
  // A trailing separator leaves an empty last component.
  while (ia != a.end() && ia->empty()) ++ia;
  while (ib != b.end() && ib->empty()) ++ib;
  return ia == a.end() && ib == b.end();
}

std::string user_name(const UsageContext& context) {
  if (auto user = context.env("USER"); user && !user->empty()) return *user;
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_name) return entry->pw_name;
  return "";
}

std::optional<ClaudeCredential> claude_credential(const UsageContext& context) {
  const std::int64_t now = context.now();
  std::optional<std::string> home = context.env("HOME");
  std::optional<std::string> config = context.env("CLAUDE_CONFIG_DIR");
  if (config && config->empty()) config.reset();
  // The keychain item belongs to Claude Code's default folder only.
  if (home && (!config || path_eq(*config, fs::path(*home) / ".claude")) && context.keychain.read_password) {
    auto item = context.keychain.read_password(kClaudeKeychainService, user_name(context));
    if (item.ok() && item->has_value())
      if (auto credential = claude_credential_parse(trim_unicode_space(**item), now)) return credential;
  }
  fs::path folder;
  if (config) folder = *config;
  else if (home) folder = fs::path(*home) / ".claude";
  else return std::nullopt;
  Result<std::string> text = read_file_in_shared_folder(folder / ".credentials.json", kClaudeCredentialsLimit);
  if (!text.ok()) return std::nullopt;
  return claude_credential_parse(*text, now);
}

FetchOutcome ask_usage_service(const UsageContext& context, const ClaudeCredential& credential) {
  net::Request request;
  request.url = context.hosts.claude_api + std::string(kUsagePath);
  request.headers = {{"Authorization", "Bearer " + credential.access_token},
                     {"anthropic-beta", "oauth-2025-04-20"},
                     {"Accept", "application/json"}};
  request.total_timeout = kRequestLimit;
  net::Outcome outcome = net::send(request);
  const net::Reply* reply = std::get_if<net::Reply>(&outcome);
  if (!reply || reply->status < 200 || reply->status > 299) return {http_failure_kind(outcome), std::nullopt};
  Result<Json> body = http_json_read(*reply);
  if (!body.ok()) return {FetchKind::failed, std::nullopt};
  RateLimits record{{}, credential.subscription_type, context.now()};
  for (const WindowKey& w : kWindows)
    if (auto window = claude_oauth_window_parse(*body, w.key, w.minutes)) record.windows.push_back(*window);
  if (record.windows.empty()) return {FetchKind::failed, std::nullopt};
  return {FetchKind::ok, std::move(record)};
}

// Candidate C: the usage service, through the gate.
std::optional<RateLimits> service_candidate(const UsageContext& context) {
  if (context.hosts.claude_api.empty()) return std::nullopt;  // this build names no service
  std::optional<ClaudeCredential> credential = claude_credential(context);
  if (!credential) return std::nullopt;
  return usage_gate(context, usage_cache_key(kClaudeKeyPrefix, credential->access_token), kClaudeInterval,
                    [&] { return ask_usage_service(context, *credential); });
}

}  // namespace

std::optional<ClaudeCredential> claude_credential_parse(std::string_view text, std::int64_t now) {
  Result<Json> value = parse_json(text, DuplicateKeys::keep_last);
  if (!value.ok() || !value->is_object()) return std::nullopt;
  auto oauth = value->find("claudeAiOauth");
  if (oauth == value->end() || !oauth->is_object()) return std::nullopt;
  auto token = oauth->find("accessToken");
  if (token == oauth->end() || !token->is_string()) return std::nullopt;
  std::string access = token->get<std::string>();
  if (access.empty() || access.size() > kClaudeTokenLimit || !printable_ascii_token(access)) return std::nullopt;
  auto expires = oauth->find("expiresAt");
  if (expires == oauth->end()) return std::nullopt;
  std::optional<std::int64_t> expires_at = reset_time_parse(*expires);
  if (!expires_at || *expires_at <= now) return std::nullopt;
  ClaudeCredential credential{std::move(access), *expires_at, std::nullopt};
  if (auto type = oauth->find("subscriptionType"); type != oauth->end() && type->is_string())
    credential.subscription_type = type->get<std::string>();
  return credential;
}

std::optional<LimitWindow> statusline_window_parse(const Json& rate_limits, std::string_view key,
                                                   std::int64_t minutes) {
  if (!rate_limits.is_object()) return std::nullopt;
  auto window = rate_limits.find(std::string(key));
  if (window == rate_limits.end() || !window->is_object()) return std::nullopt;
  auto percent = window->find("used_percentage");
  if (percent == window->end()) percent = window->find("utilization");
  if (percent == window->end()) return std::nullopt;
  return window_from(*window, *percent, minutes);
}

std::optional<LimitWindow> claude_oauth_window_parse(const Json& reply, std::string_view key, std::int64_t minutes) {
  if (!reply.is_object()) return std::nullopt;
  auto window = reply.find(std::string(key));
  if (window == reply.end() || !window->is_object()) return std::nullopt;
  auto percent = window->find("utilization");
  if (percent == window->end()) return std::nullopt;
  return window_from(*window, *percent, minutes);
}

std::optional<RateLimits> claude_rate_limits(const UsageContext& context) {
  std::vector<std::optional<RateLimits>> candidates;
  if (std::optional<fs::path> runs = limits::rate_limits_path(context.data_folder, "claude"))
    candidates.push_back(rate_limits_cache_read(*runs));
  candidates.push_back(bridge_candidate(context));
  candidates.push_back(service_candidate(context));

  std::optional<RateLimits> answer;
  std::optional<std::string> plan;
  std::int64_t answer_time = 0, plan_time = 0;
  for (std::optional<RateLimits>& candidate : candidates) {
    if (!candidate) continue;
    std::optional<RateLimits> normalized = limits::rate_limits_normalize(std::move(*candidate));
    if (!normalized) continue;
    const std::int64_t time = normalized->updated_at.value_or(0);
    // Ties go to the later road: the service over the bridge over the runs.
    if (normalized->plan && (!plan || time >= plan_time)) {
      plan = normalized->plan;
      plan_time = time;
    }
    if (!answer || time >= answer_time) {
      answer = std::move(normalized);
      answer_time = time;
    }
  }
  if (answer && !answer->plan) answer->plan = plan;
  return answer;
}

}  // namespace zarp::agent::usage
