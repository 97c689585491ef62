#include "zarp/agent/inspection/cursor_usage.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <variant>

#include "zarp/base/encoding.h"
#include "zarp/base/fs.h"

namespace zarp::agent::usage {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kTokenLimit = 32768;
constexpr std::size_t kFileLimit = 64 * 1024;
constexpr std::size_t kReplyLimit = 65536;
constexpr std::uint64_t kLargestTeam = 2147483647;

struct CursorCredential {
  std::string token;
  std::optional<std::uint64_t> team;
};

// A small JSON file (64 KiB at most); none when missing, too large or not JSON.
std::optional<Json> small_json_file_read(const fs::path& path) {
  // Agents write these folders: never through a link they planted.
  Result<std::string> text = read_file_in_shared_folder(path, kFileLimit);
  if (!text.ok()) return std::nullopt;
  Result<Json> value = parse_json(*text, DuplicateKeys::keep_last);
  if (!value.ok()) return std::nullopt;
  return std::move(*value);
}

std::optional<std::string> stored_token(const UsageContext& context) {
  std::optional<std::string> store = context.env("AGENT_CLI_CREDENTIAL_STORE");
  if (store == "memory") return std::nullopt;
  if (store == "file") {
    std::optional<std::string> home = context.env("HOME");
    if (!home) return std::nullopt;
    std::optional<Json> auth = small_json_file_read(fs::path(*home) / ".cursor" / "auth.json");
    if (!auth || !auth->is_object() || !auth->contains("accessToken") || !(*auth)["accessToken"].is_string())
      return std::nullopt;
    return (*auth)["accessToken"].get<std::string>();
  }
  if (!context.keychain.read_password) return std::nullopt;
  auto item = context.keychain.read_password(kCursorKeychainService, kCursorKeychainAccount);
  if (!item.ok() || !item->has_value()) return std::nullopt;
  return **item;
}

// A JSON Web Token whose "exp" lies after now.
bool token_usable(std::string_view token, std::int64_t now) {
  if (token.size() > kTokenLimit) return false;
  for (unsigned char c : token)
    if (c < 33 || c == 127) return false;
  if (std::count(token.begin(), token.end(), '.') != 2) return false;
  std::size_t first = token.find('.'), second = token.find('.', first + 1);
  Result<std::string> payload = base64url_decode(token.substr(first + 1, second - first - 1));
  if (!payload.ok()) return false;
  Result<Json> claims = parse_json(*payload, DuplicateKeys::keep_last);
  if (!claims.ok() || !claims->is_object()) return false;
  auto exp = claims->find("exp");
  if (exp == claims->end() || !exp->is_number_integer()) return false;
  if (exp->is_number_unsigned())
    return exp->get<std::uint64_t>() > static_cast<std::uint64_t>(std::max<std::int64_t>(now, 0));
  return exp->get<std::int64_t>() > now;
}

// The active team: nullopt inside for none; the outer none refuses.
std::optional<std::optional<std::uint64_t>> active_team(const UsageContext& context) {
  fs::path folder;
  if (auto dir = context.env("CURSOR_CONFIG_DIR"); dir && !dir->empty()) folder = *dir;
  else if (auto xdg = context.env("XDG_CONFIG_HOME"); xdg && !xdg->empty()) folder = fs::path(*xdg) / "cursor";
  else if (auto home = context.env("HOME")) folder = fs::path(*home) / ".cursor";
  else return std::nullopt;
  const fs::path file = folder / "cli-config.json";
  std::error_code error;
  fs::file_status status = fs::status(file, error);
  if (status.type() == fs::file_type::not_found) return std::optional<std::uint64_t>{};
  if (error) return std::nullopt;
  std::optional<Json> config = small_json_file_read(file);
  if (!config) return std::nullopt;
  const Json::json_pointer pointer("/authInfo/activeTeamId");
  if (!config->contains(pointer) || config->at(pointer).is_null()) return std::optional<std::uint64_t>{};
  const Json& team = config->at(pointer);
  if (!team.is_number_unsigned()) return std::nullopt;
  std::uint64_t id = team.get<std::uint64_t>();
  if (id < 1 || id > kLargestTeam) return std::nullopt;
  return std::optional<std::uint64_t>(id);
}

using CallResult = std::variant<Json, FetchKind>;

CallResult cursor_dashboard_call(const UsageContext& context, std::string_view method,
                                 const CursorCredential& credential) {
  net::Request request;
  request.method = "POST";
  request.url = context.hosts.cursor_api + "/aiserver.v1.DashboardService/" + std::string(method);
  request.headers = {{"Authorization", "Bearer " + credential.token},
                     {"Connect-Protocol-Version", "1"},
                     {"x-cursor-client-type", "cli"}};
  if (credential.team) request.headers.push_back({"x-cursor-team-id", std::to_string(*credential.team)});
  request.headers.push_back({"Content-Type", "application/json"});
  Json body = Json::object();
  if (method == "GetCurrentPeriodUsage" && credential.team) body["teamId"] = *credential.team;
  request.body = dump_json(body);
  request.total_timeout = std::chrono::seconds(12);
  request.connect_timeout = std::chrono::seconds(5);
  request.body_limit = kReplyLimit;
  net::Outcome outcome = net::send(request);
  const net::Reply* reply = std::get_if<net::Reply>(&outcome);
  if (!reply || reply->status != 200) return http_failure_kind(outcome);
  if (reply->body_exceeded) return FetchKind::failed;
  Result<Json> json = parse_json(reply->body, DuplicateKeys::keep_last);
  if (!json.ok()) return FetchKind::failed;
  return std::move(*json);
}

FetchOutcome ask_dashboard(const UsageContext& context, const CursorCredential& credential) {
  CallResult usage = cursor_dashboard_call(context, "GetCurrentPeriodUsage", credential);
  if (const FetchKind* kind = std::get_if<FetchKind>(&usage)) return {*kind, std::nullopt};
  const Json& usage_reply = std::get<Json>(usage);
  if (!cursor_usage_parse(usage_reply, std::nullopt, context.now())) return {FetchKind::failed, std::nullopt};
  CallResult plan = cursor_dashboard_call(context, "GetPlanInfo", credential);
  std::optional<Json> plan_reply;
  if (const FetchKind* kind = std::get_if<FetchKind>(&plan)) {
    if (*kind == FetchKind::rate_limited || *kind == FetchKind::unauthorized) return {*kind, std::nullopt};
  } else {
    plan_reply = std::get<Json>(plan);
  }
  std::optional<RateLimits> record = cursor_usage_parse(usage_reply, plan_reply, context.now());
  if (!record) return {FetchKind::failed, std::nullopt};
  return {FetchKind::ok, std::move(record)};
}

}  // namespace

std::optional<std::int64_t> cursor_reset_time(const Json& value) {
  std::optional<std::int64_t> seconds;
  if (value.is_string()) {
    std::string_view text = value.get_ref<const std::string&>();
    std::string_view digits = text;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
    bool integer =
        !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (integer) {
      std::int64_t number = 0;
      std::string_view parse = text.starts_with('+') ? text.substr(1) : text;
      auto [end, error] = std::from_chars(parse.data(), parse.data() + parse.size(), number);
      if (error != std::errc() || end != parse.data() + parse.size()) return std::nullopt;  // overflow
      seconds = reset_time_parse(Json(number));
    } else {
      seconds = reset_time_parse(value);
    }
  } else {
    seconds = reset_time_parse(value);
  }
  if (!seconds || *seconds <= 0) return std::nullopt;
  return seconds;
}

std::optional<RateLimits> cursor_usage_parse(const Json& usage, const std::optional<Json>& plan, std::int64_t now) {
  if (!usage.is_object()) return std::nullopt;
  const Json* enabled = json_member(usage, "enabled");
  if (!enabled || (enabled->is_boolean() && !enabled->get<bool>())) return std::nullopt;
  const Json* plan_usage = json_member(usage, "planUsage");
  if (!plan_usage || !plan_usage->is_object()) return std::nullopt;
  double percent = 0;
  if (const Json* total = json_member(*plan_usage, "totalPercentUsed")) {
    if (!total->is_number()) return std::nullopt;
    percent = total->get<double>();
  } else {
    const Json* limit = json_member(*plan_usage, "limit");
    const Json* remaining = json_member(*plan_usage, "remaining");
    if (!limit || !remaining || !limit->is_number() || !remaining->is_number()) return std::nullopt;
    double l = limit->get<double>(), r = remaining->get<double>();
    if (!std::isfinite(l) || l <= 0 || !std::isfinite(r) || r < 0) return std::nullopt;
    percent = (l - r) / l * 100.0;
  }
  if (!std::isfinite(percent) || percent < 0) return std::nullopt;
  LimitWindow window{0, std::min(percent, 100.0), std::nullopt};
  RateLimits record{{}, std::nullopt, now};
  const Json* info = plan ? json_member(*plan, "planInfo") : nullptr;
  if (info && !info->is_object()) info = nullptr;
  if (info) {
    if (const Json* period = json_member(*info, "includedUsagePeriod");
        period && ((period->is_string() && period->get<std::string>() == "WEEKLY") ||
                   (period->is_number_unsigned() && period->get<std::uint64_t>() == 2)))
      window.window_minutes = 10080;
    if (const Json* resets = json_member(*info, "includedUsageResetsAt")) window.resets_at = cursor_reset_time(*resets);
    if (const Json* name = json_member(*info, "planName");
        name && name->is_string() && !name->get<std::string>().empty())
      record.plan = name->get<std::string>();
  }
  if (!window.resets_at)
    if (const Json* end = json_member(usage, "billingCycleEnd")) window.resets_at = cursor_reset_time(*end);
  record.windows.push_back(window);
  return record;
}

std::optional<RateLimits> cursor_rate_limits(const UsageContext& context) {
  std::optional<std::string> token = stored_token(context);
  if (!token || !token_usable(*token, context.now())) return std::nullopt;
  std::optional<std::optional<std::uint64_t>> team = active_team(context);
  if (!team) return std::nullopt;
  if (context.hosts.cursor_api.empty()) return std::nullopt;  // this build names no service
  CursorCredential credential{*token, *team};
  std::string secret = *token + ":" + (*team ? std::to_string(**team) : "");
  return usage_gate(context, usage_cache_key(kCursorKeyPrefix, secret), kCursorInterval,
                    [&] { return ask_dashboard(context, credential); });
}

}  // namespace zarp::agent::usage
