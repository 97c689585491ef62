// The island's view of the workspace: the snapshot the front end sends, read
// strictly. A required member that is missing, null or of another type fails
// the whole snapshot; optional members that are absent or null carry no value;
// members no record lists are ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/result.h"

namespace zarp::native_island {

struct IslandTarget {
  std::optional<std::string> taskId;
};

struct JournalLink {
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::string targetId;
};

struct IslandTask {
  std::string id;
  std::string title;
  std::string projectId;
  std::string project;
  std::int64_t priority = 0;
  std::int64_t estimate = 0;
  std::string due;
  bool done = false;
  bool today = false;
  std::vector<std::string> steps;
  std::string notes;
  double focusMs = 0;
  std::optional<bool> overdue;
  std::optional<std::vector<std::string>> stepIds;
  std::optional<std::string> rememberedStep;
};

struct IslandNote {
  std::string id;
  std::string text;
  std::string at;
  std::optional<std::vector<JournalLink>> links;
  std::optional<std::vector<std::string>> images;
};

struct IslandEvent {
  std::string id;
  std::string title;
  double startMin = 0;
  double endMin = 0;
};

struct IslandTimer {
  std::string id;
  std::string title;
  std::string status;
  std::string mode;
  std::optional<double> deadline;
  double remainingMs = 0;
  double durationMs = 0;
  std::optional<IslandTarget> target;
};

struct IslandResult {
  std::optional<std::string> id;
  std::string mode;
  std::optional<double> durationMs;
  std::optional<double> endedAt;
  std::optional<std::string> title;
  std::optional<IslandTarget> target;
};

struct IslandRecord {
  std::string title;
  std::optional<IslandTarget> target;
  double durationMs = 0;
  std::optional<std::string> id;
};

// Colour texts as sent; a text that is no colour falls back when the palette
// is built (palette.h), it never fails the snapshot.
struct IslandTone {
  std::string green, blue, purple, orange, red, cyan, info;
  std::optional<std::string> fg;
  std::optional<std::string> surface;
  friend bool operator==(const IslandTone&, const IslandTone&) = default;
};

struct IslandTheme {
  IslandTone dark;
  IslandTone light;
  friend bool operator==(const IslandTheme&, const IslandTheme&) = default;
};

struct IslandAgendaItem {
  std::string id;
  std::string title;
  std::string date;
  double startMin = 0;
  double endMin = 0;
  bool allDay = false;
  std::string color;
  std::optional<bool> local;
};

struct IslandSnapshot {
  std::int64_t revision = 0;
  std::vector<IslandTask> tasks;
  std::vector<IslandNote> notes;
  std::vector<std::string> ideas;
  bool enabled = false;
  bool calendarGranted = false;
  std::optional<IslandTimer> timer;
  std::optional<IslandResult> lastResult;
  std::optional<IslandRecord> lastRecord;
  std::int64_t rounds = 0;
  double focusMs = 0;
  std::vector<IslandEvent> events;
  std::optional<std::string> locale;
  std::optional<std::vector<std::string>> imageDirs;
  std::optional<IslandTheme> theme;
  std::optional<std::vector<IslandAgendaItem>> agenda;

  const IslandTask* task(std::string_view id) const;
};

// The timer projection's answer (calendar library); other members ignored.
struct IslandProjection {
  std::string phase;
  double remainingMs = 0;
  double progress = 0;
  std::string clock;
  bool meetingSoon = false;
};

// The tab-shortcut tip's stored state, kept in the settings file under this key.
inline constexpr const char* kTabTipStateKey = "ZarpIsland.tabShortcutTip.v1";
struct IslandTabTipState {
  std::int64_t clicks = 0;
  std::int64_t shown = 0;
  bool learned = false;
};

Result<IslandSnapshot> decode_snapshot(std::string_view text);
Result<IslandProjection> decode_projection(std::string_view text);
Result<IslandTabTipState> decode_tab_tip_state(std::string_view text);
std::string encode_tab_tip_state(const IslandTabTipState& state);

}  // namespace zarp::native_island
