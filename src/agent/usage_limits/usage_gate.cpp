#include <algorithm>
#include <system_error>

#include "zarp/agent/usage/usage_limits.h"

namespace zarp::agent::usage {

namespace {

constexpr std::int64_t kUnauthorizedWait = 1800;
constexpr std::int64_t kLongestBackOff = 3600;
constexpr std::uint32_t kMostFailures = 6;

ThrottleEntry& entry_of(ThrottleTable& table, std::string_view key) {
  auto found = table.entries.find(key);
  if (found == table.entries.end()) found = table.entries.emplace(std::string(key), ThrottleEntry{}).first;
  return found->second;
}

void delete_cache(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

}  // namespace

std::optional<RateLimits> usage_gate(const UsageContext& context, std::string_view cache_key,
                                     std::int64_t base_interval, const std::function<FetchOutcome()>& fetch) {
  std::optional<std::filesystem::path> cache = limits::rate_limits_path(context.data_folder, cache_key);
  if (!cache) return std::nullopt;
  const std::int64_t now = context.now();
  ThrottleTable& table = *context.throttle;
  {
    // Test and advance under one hold: at most one call per key passes.
    std::lock_guard lock(table.mutex);
    ThrottleEntry& entry = entry_of(table, cache_key);
    if (now < entry.next_allowed) return rate_limits_cache_read(*cache);
    entry.next_allowed = now + base_interval;
  }
  FetchOutcome outcome = fetch();
  {
    std::lock_guard lock(table.mutex);
    ThrottleEntry& entry = entry_of(table, cache_key);
    switch (outcome.kind) {
      case FetchKind::ok:
        entry.failures = 0;
        entry.next_allowed = now + base_interval;
        break;
      case FetchKind::rate_limited: {
        entry.failures = std::min(entry.failures + 1, kMostFailures);
        std::int64_t wait = base_interval;
        for (std::uint32_t i = 0; i < entry.failures && wait < kLongestBackOff; ++i) wait *= 2;
        entry.next_allowed = now + std::min(wait, kLongestBackOff);
        break;
      }
      case FetchKind::unauthorized: entry.next_allowed = now + kUnauthorizedWait; break;
      case FetchKind::failed:
      case FetchKind::no_limits: entry.next_allowed = now + base_interval; break;
    }
  }
  switch (outcome.kind) {
    case FetchKind::ok: {
      if (!outcome.record) return std::nullopt;
      std::optional<RateLimits> record = limits::rate_limits_normalize(std::move(*outcome.record));
      if (record) limits::rate_limits_write(*cache, *record);
      return record;
    }
    case FetchKind::unauthorized:
    case FetchKind::no_limits: delete_cache(*cache); return std::nullopt;
    case FetchKind::rate_limited:
    case FetchKind::failed: break;
  }
  return rate_limits_cache_read(*cache);
}

}  // namespace zarp::agent::usage
