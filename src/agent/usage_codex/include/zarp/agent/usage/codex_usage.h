// Codex's usage limits: its app server, started as a child for one reading,
// is asked over JSON-RPC on its standard input and output. The sign-in's
// fingerprint keys the cache and is checked before, during and after the
// exchange, so a reading never lands on another account.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zarp/agent/usage/usage_limits.h"

namespace zarp::agent::usage {

inline constexpr std::string_view kCodexKeyPrefix = "codex-app-server-v2";
inline constexpr std::int64_t kCodexInterval = 120;
// Everything written to the app server in one reading.
inline constexpr std::size_t kCodexStdinLimit = 512;
// The exchange gives up once more than this many whole seconds have passed.
inline constexpr int kCodexExchangeSeconds = 14;

// The reader for the agent id "codex"; none when Codex, its home or a
// sign-in is missing, when the account has no limits, or when the sign-in
// changed during the reading.
std::optional<RateLimits> codex_rate_limits(const UsageContext& context);

// One window of the answer's "rateLimits" ("primary", "secondary").
std::optional<LimitWindow> codex_window_parse(const Json& rate_limits, std::string_view member);
// The record of an `account/rateLimits/read` result taken at `now`.
std::optional<RateLimits> codex_rate_limits_parse(const Json& result, std::int64_t now);

// The `initialize` request's line: the client's name, title and version.
std::string codex_initialize_line();

}  // namespace zarp::agent::usage
