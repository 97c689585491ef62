// Cursor's usage limits: the access token that Cursor's command-line agent
// keeps (keychain or file, as its own setting says), its active team from
// the command-line configuration, and two Connect-protocol calls to Cursor's
// dashboard service: the current period's usage, then the plan.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zarp/agent/usage/usage_limits.h"

namespace zarp::agent::usage {

inline constexpr std::string_view kCursorKeyPrefix = "cursor";
inline constexpr std::int64_t kCursorInterval = 300;
inline constexpr std::string_view kCursorKeychainService = "cursor-access-token";
inline constexpr std::string_view kCursorKeychainAccount = "cursor-user";

// The reader for the agent id "cursor".
std::optional<RateLimits> cursor_rate_limits(const UsageContext& context);

// The record from the usage reply and, when there is one, the plan reply.
std::optional<RateLimits> cursor_usage_parse(const Json& usage, const std::optional<Json>& plan, std::int64_t now);

// A reset time as Cursor writes it: a decimal integer text, else what
// reset_time_parse reads; only a positive result counts.
std::optional<std::int64_t> cursor_reset_time(const Json& value);

}  // namespace zarp::agent::usage
