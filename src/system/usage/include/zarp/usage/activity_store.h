// The activity tracker's own database, one per workspace owner: "usage.sqlite"
// in the scope folder, in write-ahead-log mode, with window intervals (which
// application, window title and site was in front) and away intervals.
// Times are Unix milliseconds; an interval is [start, end).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "zarp/base/result.h"
#include "zarp/db/sqlite/connection.h"
#include "zarp/usage/tracker_state.h"

namespace zarp::usage {

inline constexpr const char* kStoreFile = "usage.sqlite";

struct WindowInterval {
  std::int64_t start = 0, end = 0;
  std::string app, bundle, title, site;
  bool operator==(const WindowInterval&) const = default;
};

struct AwayInterval {
  std::int64_t start = 0, end = 0;
  bool operator==(const AwayInterval&) const = default;
};

struct ActivityRange {
  std::vector<WindowInterval> window;
  std::vector<AwayInterval> away;
};

struct SummaryRow {
  std::string app, bundle, title, site;
  std::int64_t hour = 0, ms = 0;
  bool operator==(const SummaryRow&) const = default;
};

struct HourTotal {
  std::int64_t hour = 0, ms = 0;
  bool operator==(const HourTotal&) const = default;
};

struct ActivitySummary {
  std::vector<SummaryRow> rows;  // by hour, then the longest first
  std::vector<HourTotal> away;   // by hour
};

// Creates the folder and the file when missing and the tables and indexes
// that are missing; a busy time-out of 3 seconds.
Result<db::sqlite::Connection> open_activity_store(const std::filesystem::path& folder);

// Every interval overlapping [start, end), cut to it, in order of start.
Result<ActivityRange> read_activity_range(const std::filesystem::path& folder, std::int64_t start, std::int64_t end);

// Time per local clock hour (the system's time zone) and per application,
// bundle, title and site; away time per hour.
Result<ActivitySummary> summarize_activity(const std::filesystem::path& folder, std::int64_t start, std::int64_t end);
ActivitySummary summarize_range(const ActivityRange& range);

// Deletes every interval. The generation is raised first, under the store
// write lock, so the watcher drops the rows it holds open.
Status clear_activity(const std::filesystem::path& folder, Tracker& tracker);

// The instant the local clock hour holding `t` began.
std::int64_t local_hour_start(std::int64_t t);
// The start of the next local hour after `t`, never before t + 1.
std::int64_t next_hour_boundary(std::int64_t t);

}  // namespace zarp::usage
