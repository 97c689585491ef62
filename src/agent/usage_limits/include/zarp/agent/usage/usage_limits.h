// What the usage-limit readers of the coding agents share: the record and
// its JSON form (the limits files' own), the reading of times and numbers
// that other programs write, the request gate that keeps every outside
// service at one request per account and interval (a process-wide throttle
// table and one cache file per account), and what a reader gets from the
// process (environment, data folder, keychain, clock, service addresses).
// No reader reports an error: a call ends in a record, fresh or cached, or
// in none.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zarp/agent/limits/rate_limits.h"
#include "zarp/base/json.h"
#include "zarp/keychain/keychain.h"
#include "zarp/net/http.h"

namespace zarp::agent::usage {

using limits::LimitWindow;
using limits::RateLimits;

// One of Kimi's official coding API addresses (path "/coding/v1") and the
// OAuth host that signs in for it.
struct KimiPair {
  std::string base_url;
  std::string oauth_host;
};

// The usage services' addresses. Empty: that reader makes no request.
struct UsageHosts {
  std::string claude_api;            // Anthropic's API origin; "/api/oauth/usage" is asked
  std::string cursor_api;            // Cursor's API origin; "/aiserver.v1.DashboardService/..." is asked
  std::vector<KimiPair> kimi_pairs;  // the first pair is the default; pairs with an empty address are left out
};

// The build's addresses (cmake/BuildSettings.cmake).
UsageHosts usage_hosts_from_build();
// The program's own version, which the Codex app server is told.
std::string_view program_version();
// The application identifier, which names the data folder.
std::string_view application_identifier();

// The throttle table: per cache key, when the next request may go out and
// how many rate-limited answers came in a row. Entries are never removed.
struct ThrottleEntry {
  std::int64_t next_allowed = 0;
  std::uint32_t failures = 0;  // 0 to 6
};
struct ThrottleTable {
  std::mutex mutex;
  std::map<std::string, ThrottleEntry, std::less<>> entries;
};
// The one table of the process, made on first use.
std::shared_ptr<ThrottleTable> process_throttle_table();

// Everything a reader takes from outside itself, so tests can give their own.
struct UsageContext {
  // An environment variable; nullopt when unset (and for text that is not
  // valid UTF-8, which counts as unset).
  std::function<std::optional<std::string>(std::string_view name)> env;
  limits::DataFolder data_folder;
  keychain::Keychain keychain;        // only read_password is used
  std::function<std::int64_t()> now;  // whole seconds since 1970
  UsageHosts hosts;
  std::shared_ptr<ThrottleTable> throttle;
  // The user's login-shell search path, where agent programs are looked for.
  std::function<std::string()> search_path;
};

// The process's context: its environment, the given data folder resolver
// (db::app_support_dir in the program), the Secret Service, the wall clock,
// the build's addresses, the process-wide throttle table and the login
// shell's search path.
UsageContext usage_context_from_process(limits::DataFolder data_folder);

// The wall clock in whole seconds since 1970 (0 before it).
std::int64_t unix_now_secs();

// --- the JSON form -----------------------------------------------------------

// Compact, `windows` (`windowMinutes`, `usedPercent`, `resetsAt`), `plan`,
// `updatedAt`, absent values as null: the command's answer and the cache
// file's text alike.
std::string rate_limits_json(const RateLimits& limits);
// The command's answer: the record's JSON form, or null for none.
Json rate_limits_answer(const std::optional<RateLimits>& limits);

// A cache file read back (object or positional form) and normalised; none
// when it is missing, unreadable, malformed or left without a window.
std::optional<RateLimits> rate_limits_cache_read(const std::filesystem::path& path);

// --- values from other programs ---------------------------------------------

// A JSON number of any kind, or a text holding a decimal floating-point
// number; finite, else none.
std::optional<double> json_number_value(const Json& value);

// Seconds since 1970 from a number (or numeric text; above 10^12 it counts
// milliseconds, the fraction is dropped) or an RFC 3339 text with offset.
std::optional<std::int64_t> reset_time_parse(const Json& value);

// The member of an object, or nullptr (also when `object` is not one).
const Json* json_member(const Json& object, std::string_view name);

// A bearer token as the services take it: every byte printable ASCII (33 to
// 126), so no header can be split or smuggled through it.
bool printable_ascii_token(std::string_view token);

// --- requests ------------------------------------------------------------------

// How one reader's request ended.
enum class FetchKind { ok, rate_limited, unauthorized, failed, no_limits };
struct FetchOutcome {
  FetchKind kind = FetchKind::failed;
  std::optional<RateLimits> record;  // with ok
};

// A reply's class when it is not the success the reader expects: 401 and
// 403 unauthorized, 429 rate-limited, everything else failed.
FetchKind http_failure_kind(const net::Outcome& outcome);

// The reply body of a success as JSON: the body within `limit` bytes and
// valid JSON, else a failure ("HTTP response exceeds 10 MiB" for a body over
// the 10 MiB default).
inline constexpr std::string_view kHttpBodyTooLarge = "HTTP response exceeds 10 MiB";
Result<Json> http_json_read(const net::Reply& reply);

// `prefix`, "-" and the SHA-256 of `secret` in lower-case hex: the secret
// reaches a file name only through its hash.
std::string usage_cache_key(std::string_view prefix, std::string_view secret);

// The gate around one reader's request for `cache_key` with `base_interval`
// seconds: without a data folder, none and no request; while the key's time
// has not come, the cached record and no request; otherwise `fetch` runs
// (the table's lock is not held meanwhile) and its outcome decides:
// ok stores the normalised record and answers it; rate-limited backs off
// (base × 2^failures, at most an hour) and answers the cached record;
// unauthorized waits 1800 s, deletes the cache file and answers none;
// failed waits the base interval and answers the cached record; no_limits
// deletes the cache file and answers none.
std::optional<RateLimits> usage_gate(const UsageContext& context, std::string_view cache_key,
                                     std::int64_t base_interval, const std::function<FetchOutcome()>& fetch);

// --- the summary -------------------------------------------------------------

// Rejection of `agent_rate_limits` when its blocking task dies.
inline constexpr std::string_view kRateLimitsTaskFailed = "读取用量失败";

}  // namespace zarp::agent::usage
