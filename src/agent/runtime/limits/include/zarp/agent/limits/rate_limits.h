// The last known usage limits of each agent program (for example a five-hour
// and a seven-day allowance), kept as one file per agent in the data folder
// so that the usage panel can answer at any time, whichever source reported
// the numbers last.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::agent::limits {

// The application's data folder resolver (db::app_support_dir in the
// program, a temporary folder in tests).
using DataFolder = std::function<Result<std::filesystem::path>()>;

// The data folder's sub-folder holding the limits files.
inline constexpr std::string_view kLimitsFolder = "agent-limits";

struct LimitWindow {
  std::int64_t window_minutes = 0;        // 300 for five hours, 10080 for seven days
  double used_percent = 0;                // 0 to 100 once normalised
  std::optional<std::int64_t> resets_at;  // seconds since 1970-01-01 UTC
  bool operator==(const LimitWindow&) const = default;
};

struct RateLimits {
  std::vector<LimitWindow> windows;
  std::optional<std::string> plan;
  std::optional<std::int64_t> updated_at;  // seconds since 1970-01-01 UTC
  bool operator==(const RateLimits&) const = default;
};

// `sub_path` inside the data folder; nothing when the folder cannot be resolved.
std::optional<std::filesystem::path> app_support_path(const DataFolder& data_folder,
                                                      const std::filesystem::path& sub_path);

// "agent-limits/<agent_id>.json" in the data folder; nothing without a data
// folder, or when the id is not a plain file name (empty, "." or "..", or
// holding "/" or NUL), so no id can reach outside the limits folder.
std::optional<std::filesystem::path> rate_limits_path(const DataFolder& data_folder, std::string_view agent_id);

// Drops windows whose share is not finite, clamps the rest to 0-100 and
// sorts them by length (stable); nothing when no window remains.
std::optional<RateLimits> rate_limits_normalize(RateLimits limits);

// The file's compact JSON: `windows` (each `windowMinutes`, `usedPercent`,
// `resetsAt`), `plan`, `updatedAt`, in that order, absent values as null.
std::string rate_limits_text(const RateLimits& limits);

// A limits file's text read back; fails on anything that is not that form.
Result<RateLimits> rate_limits_parse(std::string_view text);

// Normalises and replaces the file at `path` in one step (folder made with
// its parents, set to 0700; the file 0600). Nothing to write leaves an
// existing file as it is. Failures are dropped: limits are a display aid and
// whoever reported them carries on.
void rate_limits_write(const std::filesystem::path& path, const RateLimits& limits);

// One of the windows Claude Code reports, by its key under "unifiedWindows".
struct ClaudeWindowKey {
  std::string_view key;
  std::int64_t minutes;
};
inline constexpr ClaudeWindowKey kClaudeWindows[] = {{"five_hour", 300}, {"seven_day", 10080}};

// The window `entry` of Claude Code's rate-limit report: its `utilization`
// (a number, 0-1) as a percentage and its `resetsAt` when that is a whole
// signed 64-bit number; nothing when the window or its utilization is missing.
std::optional<LimitWindow> claude_limit_window(const Json& info, const ClaudeWindowKey& entry);

// Records one rate-limit report of a Claude Code run as "claude.json":
// the windows found, taken at `now_seconds` (clamped at 0), no plan. A report
// without any window writes nothing.
void claude_rate_limits_record(const DataFolder& data_folder, const Json& info, std::int64_t now_seconds);

}  // namespace zarp::agent::limits
