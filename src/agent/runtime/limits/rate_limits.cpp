/*
 * Keeps each agent's usage limits as a small JSON file and turns Claude's report into such a
 * record. A report is read window by window, gathered into a RateLimits, normalised, turned into
 * text and written to the path built from the data folder and the agent's id. Writing and parsing
 * go through the same two member tables, so both sides share one list of keys. A failure on the
 * write path ends the call quietly and the caller is not told.
 */
#include "zarp/agent/limits/rate_limits.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "zarp/agent/folders/private_files.h"
#include "zarp/base/fs.h"
#include "zarp/base/json_read.h"
#include "zarp/base/record_members.h"

namespace zarp::agent::limits {

namespace fs = std::filesystem;

namespace {

// The number goes through Json's own formatting, so a whole share keeps its fraction: 42 is
// written as 42.0, which the tests compare byte for byte.
void write_percent(records::ObjectWriter& out, std::string_view key, const LimitWindow& window) {
  out.key(key);
  out.out += dump_json(Json(window.used_percent));
}

Status read_percent(const Json& v, LimitWindow& window) {
  window.used_percent = ZARP_TRY(json_as<double>(v));
  return ok();
}

// The order here is the order of the keys in the written text. An absent resetsAt is accepted when
// reading and an empty one is written as null, so the key stands in every written window.
constexpr std::array<records::Member<LimitWindow>, 3> kWindowMembers{{
    {"windowMinutes", records::Presence::required, records::read_field<&LimitWindow::window_minutes>,
     records::write_field<&LimitWindow::window_minutes>},
    {"usedPercent", records::Presence::required, read_percent, write_percent},
    {"resetsAt", records::Presence::defaulted, records::read_field<&LimitWindow::resets_at>,
     records::write_nullable<&LimitWindow::resets_at>},
}};
static_assert(records::keys_need_no_escaping(kWindowMembers));

Result<LimitWindow> read_window(const Json& v) { return records::read_record(v, "LimitWindow", kWindowMembers); }

// The list is put together by hand, with a comma before each element but the first; an empty list
// gives [].
void write_windows(records::ObjectWriter& out, std::string_view key, const RateLimits& limits) {
  out.key(key);
  out.out += '[';
  for (std::size_t i = 0; i < limits.windows.size(); ++i) {
    if (i > 0) out.out += ',';
    records::write_members<LimitWindow>(out.out, kWindowMembers, limits.windows[i]);
  }
  out.out += ']';
}

constexpr std::array<records::Member<RateLimits>, 3> kLimitsMembers{{
    {"windows", records::Presence::required,
     records::read_with<&RateLimits::windows, records::read_list<LimitWindow, read_window>>, write_windows},
    {"plan", records::Presence::defaulted, records::read_field<&RateLimits::plan>,
     records::write_nullable<&RateLimits::plan>},
    {"updatedAt", records::Presence::defaulted, records::read_field<&RateLimits::updated_at>,
     records::write_nullable<&RateLimits::updated_at>},
}};
static_assert(records::keys_need_no_escaping(kLimitsMembers));

// The id becomes part of a path: a slash or a dot name would lead out of the limits folder, and a
// NUL would end the name early at the system call.
bool plain_file_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

std::optional<fs::path> app_support_path(const DataFolder& data_folder, const fs::path& sub_path) {
  Result<fs::path> folder = data_folder();
  if (!folder.ok()) return std::nullopt;
  return *folder / sub_path;
}

// For example "claude" gives agent-limits/claude.json below the data folder, while "../claude"
// gives nothing and the folder is not even looked up.
std::optional<fs::path> rate_limits_path(const DataFolder& data_folder, std::string_view agent_id) {
  if (!plain_file_name(agent_id)) return std::nullopt;
  return app_support_path(data_folder, fs::path(kLimitsFolder) / (std::string(agent_id) + ".json"));
}

std::optional<RateLimits> rate_limits_normalize(RateLimits limits) {
  // This must come before the clamp: NaN passes through std::clamp unchanged, and an infinity
  // would turn into a believable 0 or 100.
  std::erase_if(limits.windows, [](const LimitWindow& w) { return !std::isfinite(w.used_percent); });
  if (limits.windows.empty()) return std::nullopt;
  for (LimitWindow& w : limits.windows) w.used_percent = std::clamp(w.used_percent, 0.0, 100.0);
  // Shortest window first. The sort is stable, so two windows of 60 minutes stay in the order they
  // were given.
  std::stable_sort(limits.windows.begin(), limits.windows.end(),
                   [](const LimitWindow& a, const LimitWindow& b) { return a.window_minutes < b.window_minutes; });
  return limits;
}

std::string rate_limits_text(const RateLimits& limits) {
  std::string out;
  records::write_members<RateLimits>(out, kLimitsMembers, limits);
  return out;
}

// The record comes back as it stands in the text, neither clamped nor sorted; a key given twice is
// refused rather than one of the two being picked.
Result<RateLimits> rate_limits_parse(std::string_view text) {
  Json value = ZARP_TRY(parse_json(text, DuplicateKeys::refuse));
  return records::read_record(value, "RateLimits", kLimitsMembers);
}

void rate_limits_write(const fs::path& path, const RateLimits& limits) {
  // With no usable window the call ends before touching the disk, so an earlier file keeps its
  // last known values.
  std::optional<RateLimits> normalized = rate_limits_normalize(limits);
  if (!normalized) return;
  // The folder and any missing parents are made 0700 from the start, never
  // opened to the umask first; one that is not ours stops the write.
  if (!ensure_private_dir(path.parent_path()).ok()) return;
  (void)folders::write_private_file(path, rate_limits_text(*normalized));
}

std::optional<LimitWindow> claude_limit_window(const Json& info, const ClaudeWindowKey& entry) {
  if (!info.is_object()) return std::nullopt;
  auto windows = info.find("unifiedWindows");
  if (windows == info.end() || !windows->is_object()) return std::nullopt;
  auto found = windows->find(std::string(entry.key));
  if (found == windows->end() || !found->is_object()) return std::nullopt;
  const Json& window = *found;
  auto utilization = window.find("utilization");
  if (utilization == window.end() || !utilization->is_number()) return std::nullopt;
  // The report gives a share of one: 0.42 becomes 42 percent. A share of 1.5 becomes 150 here and
  // is cut to 100 only when the record is normalised.
  LimitWindow result{entry.minutes, utilization->get<double>() * 100.0, std::nullopt};
  // The parser holds non-negative integers as unsigned, so both forms are handled. A value above
  // the signed 64-bit maximum, a fraction or a text leaves the reset time empty but keeps the
  // window.
  if (auto resets = window.find("resetsAt"); resets != window.end()) {
    if (resets->is_number_integer() && !resets->is_number_unsigned()) result.resets_at = resets->get<std::int64_t>();
    else if (resets->is_number_unsigned() &&
             resets->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      result.resets_at = static_cast<std::int64_t>(resets->get<std::uint64_t>());
  }
  return result;
}

void claude_rate_limits_record(const DataFolder& data_folder, const Json& info, std::int64_t now_seconds) {
  // A negative clock value is recorded as 0.
  RateLimits limits{{}, std::nullopt, std::max<std::int64_t>(now_seconds, 0)};
  for (const ClaudeWindowKey& entry : kClaudeWindows)
    if (std::optional<LimitWindow> window = claude_limit_window(info, entry)) limits.windows.push_back(*window);
  if (limits.windows.empty()) return;
  std::optional<fs::path> path = rate_limits_path(data_folder, "claude");
  if (!path) return;
  rate_limits_write(*path, limits);
}

}  // namespace zarp::agent::limits
