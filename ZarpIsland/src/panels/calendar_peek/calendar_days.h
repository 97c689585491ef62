// The island's calendar from the snapshot's agenda: date keys, minutes of
// the day, clock texts, weekday names and day headers, event tints, the
// following days grouped under a row budget, and the "open-event" message.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QString>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "records/snapshot.h"
#include "shared/ages.h"  // dayKey

namespace zarp::native_island {

// hour × 60 + minute + second / 60, whole seconds.
double minuteOfDay(const QDateTime& date);
// Minutes rounded (halves away from zero), wrapped at 24 h: 545.4 → "09:05".
QString clockText(double minutes);
// "Sun" … "Sat" / "周日" … "周六" of a "Y-M-D" key; "" when it names no date.
QString weekdayName(const QString& key, bool english);
// "Tomorrow 2025-03-05" for the day after `now`, else "周四 2025-03-06".
QString dayHeaderLabel(const QString& key, const QDateTime& now, bool english);
// The colour readable on the island: 30 % toward black (light) or white;
// `fallback` unchanged when the text is no "#rrggbb".
QColor eventTint(const std::string& color, bool light, const QColor& fallback);
// The event colour, or `fallback`.
QColor eventColor(const std::string& color, const QColor& fallback);

struct AgendaDay {
  QString key;
  std::vector<const IslandAgendaItem*> items;
};
struct AgendaDays {
  std::vector<AgendaDay> days;
  int hidden = 0;
};
// The items after `today`, grouped while adjacent days match, within
// `budget` rows (a header counts as one).
AgendaDays upcomingAgendaDays(const std::vector<IslandAgendaItem>& agenda, const QString& today, int budget);

// The one-line reminder on the closed island: an event of today that is
// about to begin (`starting` false) or has just begun.
struct IslandEventPeek {
  std::string id, title;
  double startMin = 0;
  std::string color;
  bool starting = false;
  bool operator==(const IslandEventPeek&) const = default;
};
struct EventPeekChoice {
  IslandEventPeek peek;
  std::string key;  // "<today>|<id>|start" or "…|soon": used once a day
};
// An event that began under 2 minutes ago wins over one within `lead`
// minutes of its start; within one phase the earliest start, then agenda order.
std::optional<EventPeekChoice> selectEventPeek(const std::vector<IslandAgendaItem>& agenda, const QString& today,
                                               int lead, const std::set<std::string>& used, double nowMin);
// The next minute of today after `nowMin` at which a peek may fall due.
std::optional<double> nextEventPeekCheck(const std::vector<IslandAgendaItem>& agenda, const QString& today, int lead,
                                         double nowMin);
// Seconds until the check at minute `check`: half a second past it, at least 1.
double eventPeekCheckDelay(double check, double nowMin);
// The peek row's countdown: whole minutes rounded up, at least 1.
int eventPeekMinutesLeft(double startMin, double nowMin);
constexpr double kEventPeekRowHeight = 28;
constexpr int kEventPeekSeconds = 6;

// {"action":"open-event","event":{id, title, date, startMin, endMin, local}}.
std::string openEventMessage(const IslandAgendaItem& item);

}  // namespace zarp::native_island
