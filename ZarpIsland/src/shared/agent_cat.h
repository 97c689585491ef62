// The pixel cat of the agent sessions: its mood from what the sessions are
// doing, the sprite of a mood at a moment, and the share of live sessions
// that are ready (drawn in the lower part of the cat).
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace zarp::native_island {

enum class AgentCatMood { Calm, Working, Compacting, Waiting, Done, Failed, FailedQuiet };

// What the cat reads of one visible agent session (times in ms since 1970).
struct CatSession {
  QString status;  // "working", "runningTool", "compacting", "waiting", "question", "ready", "idle", "ended", "failed"
  std::optional<std::int64_t> updatedMs;
  std::optional<std::int64_t> activeMs;
};

inline constexpr int kCatColumns = 11;
inline constexpr int kCatRows = 8;

AgentCatMood agent_cat_mood(const std::vector<CatSession>& sessions, std::int64_t nowMs);
// 0 … 8: eighths of the sessions not ended that are ready.
int ready_eighths(const std::vector<CatSession>& sessions);

struct AgentCatFrame {
  QStringList rows;
  double dx = 0, dy = 0;
  friend bool operator==(const AgentCatFrame&, const AgentCatFrame&) = default;
};
// The sprite at `seconds`; the still frame of time 0 when not animated.
AgentCatFrame agent_cat_frame(AgentCatMood mood, bool animated, double seconds);
// Rows blanked above (`keepBottom`) or from (`!keepBottom`) row `split`.
QStringList mask_rows(const QStringList& rows, int split, bool keepBottom);
QString agent_cat_label(AgentCatMood mood, bool english);
// The mood's name as the views know it ("calm", "working", …, "failedQuiet").
const char* agent_cat_mood_name(AgentCatMood mood);
std::optional<AgentCatMood> agent_cat_mood_from_name(const QString& name);
// Seconds from `seconds` (a multiple of `step` later) until the mood's frame
// next changes; `limit` when it does not change before.
double agent_cat_next_change(AgentCatMood mood, double seconds, double step, double limit);

}  // namespace zarp::native_island
