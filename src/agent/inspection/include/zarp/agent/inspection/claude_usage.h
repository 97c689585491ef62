// Claude Code's usage limits, from three roads merged into one record: the
// limits Claude runs report (the runtime's "claude.json"), the status-line
// bridge's last input, and Claude's OAuth usage service asked with the
// access token Claude Code keeps. The newest record wins.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zarp/agent/usage/usage_limits.h"

namespace zarp::agent::usage {

inline constexpr std::string_view kClaudeKeyPrefix = "claude-oauth";
inline constexpr std::int64_t kClaudeInterval = 300;
inline constexpr std::string_view kClaudeKeychainService = "Claude Code-credentials";
inline constexpr std::size_t kClaudeCredentialsLimit = 65536;
inline constexpr std::size_t kClaudeTokenLimit = 32768;

struct ClaudeCredential {
  std::string access_token;
  std::int64_t expires_at = 0;
  std::optional<std::string> subscription_type;
};

// The reader for the agent id "claude".
std::optional<RateLimits> claude_rate_limits(const UsageContext& context);

// Claude Code's credentials text ("claudeAiOauth"): a printable token that
// has not expired at `now`.
std::optional<ClaudeCredential> claude_credential_parse(std::string_view text, std::int64_t now);

// A window of the bridge's "rate_limits" ("used_percentage", else
// "utilization", both percentages) and of the usage service's reply
// ("utilization").
std::optional<LimitWindow> statusline_window_parse(const Json& rate_limits, std::string_view key, std::int64_t minutes);
std::optional<LimitWindow> claude_oauth_window_parse(const Json& reply, std::string_view key, std::int64_t minutes);

}  // namespace zarp::agent::usage
