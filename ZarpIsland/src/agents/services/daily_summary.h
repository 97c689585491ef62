// The evening digest of what the agents worked on: the day's entries of the
// usage book (with the live sessions' current titles, last messages and
// tasks), a line per entry of a minute or more, and the day's footer.
// Qt Core.
#pragma once

#include <QString>

#include <functional>
#include <optional>

#include "agents/sessions/session_rules.h"
#include "agents/usage/usage_book.h"

namespace zarp::native_island {

// The first sentence of an agent's message for a one-line digest: plain
// text, one line of at most 400 characters, cut behind the first of "。",
// "！", "？", ". ", "! ", "? ", trimmed, 90 characters and "…" at most.
QString firstSentence(const QString& text);

struct DailySummaryInputs {
  const AgentDayStats* day = nullptr;  // none: no record
  const AgentSessionMap* sessions = nullptr;
  QString home;  // for the sessions' display titles
  std::function<std::optional<QString>(const QString& taskId)> taskTitle;
  bool english = true;
};
// None when the day has no entries.
std::optional<QString> dailySummaryText(const DailySummaryInputs& in);

// The minute of the day from which the digest is due (21:30).
inline constexpr int kDailySummaryMinute = 1290;

}  // namespace zarp::native_island
