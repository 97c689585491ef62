// Kimi CLI's usage limits: the reader checks that the configured provider is
// Kimi's own coding service with a sign-in made for it, takes the access
// token from the credential file (or the keyring item), and asks the coding
// API's "/usages" once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zarp/agent/usage/usage_limits.h"

namespace zarp::agent::usage {

inline constexpr std::string_view kKimiKeyPrefix = "kimi-api";
inline constexpr std::int64_t kKimiInterval = 60;
inline constexpr std::string_view kKimiKeychainService = "kimi-code";
inline constexpr std::size_t kKimiFileLimit = 1024 * 1024;

// The reader for the agent id "kimi".
std::optional<RateLimits> kimi_rate_limits(const UsageContext& context);

// The index of the official pair whose base address `text` names (trailing
// "/" ignored).
std::optional<std::size_t> kimi_base_url_official(const UsageHosts& hosts, std::string_view text);

// The credential's key for a pair: "oauth/kimi-code" for the first,
// "oauth/kimi-code-env-" and 16 hex digits of the pair's hash for the other.
std::string kimi_credential_key(const UsageHosts& hosts, std::size_t pair);

// The record of a "/usages" reply taken at `now`; none without a window.
std::optional<RateLimits> kimi_usages_parse(const Json& reply, std::int64_t now);

// A window from a limit object ("limit" with "used" or "remaining").
std::optional<LimitWindow> kimi_window_parse(const Json& value, std::int64_t minutes);

}  // namespace zarp::agent::usage
