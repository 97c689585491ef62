/*
 * Turns agenda items into calendar texts, colours and day groups, and picks the event that
 * deserves a reminder line. The grouping and the peek candidates hold pointers into the caller's
 * agenda, so that vector must outlive them and stay unchanged meanwhile. selectEventPeek and
 * nextEventPeekCheck read the same filtered, sorted list: the first finds what is due now, the
 * second the next minute worth looking again, which eventPeekCheckDelay turns into seconds. None
 * of these functions reads the clock; the current time comes in as an argument.
 */
#include "panels/calendar_peek/calendar_days.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

#include "records/palette.h"
#include "zarp/base/json.h"

namespace zarp::native_island {

double minuteOfDay(const QDateTime& date) {
  const QTime t = date.time();
  return t.hour() * 60 + t.minute() + t.second() / 60.0;
}

QString clockText(double minutes) {
  // Rounding comes before the split into hour and minute, so 59.6 reads "01:00" and not "00:60";
  // 1439.6 becomes 1440 and wraps to "00:00".
  const long long whole = std::llround(minutes);
  const long long hour = ((whole / 60) % 24 + 24) % 24;
  const long long minute = ((whole % 60) + 60) % 60;
  return QString::asprintf("%02lld:%02lld", hour, minute);
}

QString weekdayName(const QString& key, bool english) {
  std::vector<int> numbers;
  for (const QString& piece : key.split('-', Qt::SkipEmptyParts)) {
    bool ok = false;
    const int n = piece.toInt(&ok);
    if (ok) numbers.push_back(n);
  }
  // Pieces that are not integers were dropped above, so the count is what turns down a malformed
  // key; isValid then rejects dates such as 2025-02-30.
  if (numbers.size() != 3) return {};
  const QDate date(numbers[0], numbers[1], numbers[2]);
  if (!date.isValid()) return {};
  static const char* kEn[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  static const char* kZh[] = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
  const int index = date.dayOfWeek() - 1;  // Qt: 1 = Monday
  return QString::fromUtf8(english ? kEn[index] : kZh[index]);
}

QString dayHeaderLabel(const QString& key, const QDateTime& now, bool english) {
  const QString first =
      key == dayKey(now.addDays(1)) ? QString::fromUtf8(english ? "Tomorrow" : "明天") : weekdayName(key, english);
  return first + ' ' + key;
}

QColor eventColor(const std::string& color, const QColor& fallback) {
  const auto rgb = color_from_hex(color);
  return rgb ? QColor(rgb->r, rgb->g, rgb->b) : fallback;
}

QColor eventTint(const std::string& color, bool light, const QColor& fallback) {
  const auto rgb = color_from_hex(color);
  if (!rgb) return fallback;
  const double toward = light ? 0.0 : 1.0;
  // Works on one channel: 70 % of it plus 30 % of black or white. A channel of 101 becomes 71 in
  // light mode and 147 in dark.
  auto blend = [&](int c) { return static_cast<int>(std::lround((c / 255.0 * 0.7 + toward * 0.3) * 255.0)); };
  return QColor(blend(rgb->r), blend(rgb->g), blend(rgb->b));
}

AgendaDays upcomingAgendaDays(const std::vector<IslandAgendaItem>& agenda, const QString& today, int budget) {
  std::vector<AgendaDay> groups;
  for (const IslandAgendaItem& item : agenda) {
    const QString date = QString::fromStdString(item.date);
    // Keys are compared as text, which follows the calendar only while they are zero-padded
    // year-month-day. Today's own items are left out too.
    if (!(date > today)) continue;
    if (!groups.empty() && groups.back().key == date) groups.back().items.push_back(&item);
    else groups.push_back({date, {&item}});
  }
  AgendaDays out;
  int total = 0, kept = 0, used = 0;
  bool stopped = false;
  for (AgendaDay& group : groups) {
    // Counted before the stop test and before the cut below, so hidden also covers days that are
    // never reached.
    total += static_cast<int>(group.items.size());
    if (stopped) continue;
    // The 1 is the day's header. With a budget of 6 and days of 3 and 4 items, the first day uses
    // 4 rows, leaving room for 1 item of the second; hidden is then 3. With a budget of 5 the
    // second day has no room and is dropped whole, as a header without items is never shown.
    const int room = budget - used - 1;
    if (room <= 0) {
      stopped = true;
      continue;
    }
    const int take = std::min<int>(room, static_cast<int>(group.items.size()));
    group.items.resize(static_cast<std::size_t>(take));
    kept += take;
    used += take + 1;
    out.days.push_back(std::move(group));
  }
  out.hidden = total - kept;
  return out;
}

std::string openEventMessage(const IslandAgendaItem& item) {
  const Json event{{"id", item.id},         {"title", item.title},
                   {"date", item.date},     {"startMin", item.startMin},
                   {"endMin", item.endMin}, {"local", item.local.value_or(false)}};
  return dump_json(Json{{"action", "open-event"}, {"event", event}});
}

namespace {
// Today's timed items sorted by start, agenda order kept between equal starts.
std::vector<const IslandAgendaItem*> peek_candidates(const std::vector<IslandAgendaItem>& agenda,
                                                     const QString& today) {
  std::vector<const IslandAgendaItem*> out;
  const std::string key = today.toStdString();
  for (const IslandAgendaItem& item : agenda)
    if (item.date == key && !item.allDay) out.push_back(&item);
  // Both callers rely on this order: the first due item found in selectEventPeek is thereby the
  // earliest.
  std::stable_sort(out.begin(), out.end(),
                   [](const IslandAgendaItem* a, const IslandAgendaItem* b) { return a->startMin < b->startMin; });
  return out;
}
}  // namespace

std::optional<EventPeekChoice> selectEventPeek(const std::vector<IslandAgendaItem>& agenda, const QString& today,
                                               int lead, const std::set<std::string>& used, double nowMin) {
  const auto candidates = peek_candidates(agenda, today);
  auto pass = [&](bool starting) -> std::optional<EventPeekChoice> {
    for (const IslandAgendaItem* item : candidates) {
      // Both windows include their first minute and exclude their last, so one event is never in
      // both. With a start at 540 and a lead of 10, "soon" runs from 530 up to 540 and "starting"
      // from 540 up to 542.
      const bool due = starting ? item->startMin <= nowMin && nowMin < item->startMin + 2
                                : item->startMin - lead <= nowMin && nowMin < item->startMin;
      if (!due) continue;
      // The phase is part of the key, so an event may show once as soon and again as started. The
      // set is only read here; the caller has to add the returned key, or the same peek is chosen
      // again.
      std::string key = today.toStdString() + "|" + item->id + (starting ? "|start" : "|soon");
      if (used.count(key)) continue;
      return EventPeekChoice{{item->id, item->title, item->startMin, item->color, starting}, std::move(key)};
    }
    return std::nullopt;
  };
  // A whole pass over the started events comes first, so a later event that has begun beats an
  // earlier pass over upcoming ones.
  if (auto start = pass(true)) return start;
  return pass(false);
}

std::optional<double> nextEventPeekCheck(const std::vector<IslandAgendaItem>& agenda, const QString& today, int lead,
                                         double nowMin) {
  std::optional<double> next;
  // Each event offers two marks, and the smallest one strictly after now wins: for starts at 540
  // and 600 with a lead of 10, minute 535 gives 540. Used keys play no part, so a check may find
  // nothing to show. Empty when no mark is left today.
  for (const IslandAgendaItem* item : peek_candidates(agenda, today))
    for (double m : {item->startMin - lead, item->startMin})
      if (m > nowMin && (!next || m < *next)) next = m;
  return next;
}

double eventPeekCheckDelay(double check, double nowMin) { return std::max((check - nowMin) * 60 + 0.5, 1.0); }

int eventPeekMinutesLeft(double startMin, double nowMin) {
  return std::max(1, static_cast<int>(std::ceil(startMin - nowMin)));
}

}  // namespace zarp::native_island
