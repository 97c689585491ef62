/*
 * Turns the model's agenda snapshot into the single map that the calendar's bindings read. Nothing
 * is cached: the model's change signal and a 30-second timer both only emit changed, and the next
 * read of view() works everything out again from the snapshot and the present time. Clicks go the
 * other way, as openEvent() finds the item by id, closes the island and sends the host a message.
 * An absent agenda reads as an empty one, so the view still gets its empty texts.
 */
#include "model/calendar_tab.h"

#include "model/island_model.h"
#include "panels/calendar_peek/calendar_days.h"
#include "shared/language.h"

namespace zarp::native_island {

namespace {}  // namespace

CalendarTab::CalendarTab(IslandModel& model, QObject* parent) : QObject(parent), model_(model) {
  connect(&model_, &IslandModel::changed, this, &CalendarTab::changed);
  // Past and current rows follow the clock between snapshots.
  tick_.setInterval(30000);
  connect(&tick_, &QTimer::timeout, this, &CalendarTab::changed);
  tick_.start();
}

QVariantMap CalendarTab::view() const {
  const bool en = model_.english();
  const bool light = model_.pref().flag("light");
  const QDateTime now = QDateTime::currentDateTime();
  const QString today = dayKey(now);
  const double nowMin = minuteOfDay(now);
  const IslandColors& palette = model_.colors();
  const QColor blue(palette.blue.r, palette.blue.g, palette.blue.b);
  static const std::vector<IslandAgendaItem> kNone;
  const auto& agenda = model_.snapshot().agenda ? *model_.snapshot().agenda : kNone;
  // The flags are given by the caller because only today's rows can be past or current; rows of
  // later days pass false for both.
  auto row = [&](const IslandAgendaItem& item, bool past, bool current) {
    const QString time = item.allDay ? pick(en, "All day", "全天") : clockText(item.startMin);
    return QVariantMap{{"id", QString::fromStdString(item.id)},
                       {"title", QString::fromStdString(item.title)},
                       {"time", time},
                       {"color", eventColor(item.color, blue)},
                       {"tint", eventTint(item.color, light, blue)},
                       {"past", past},
                       {"current", current}};
  };
  auto more = [&](int n) { return en ? QStringLiteral("%1 more").arg(n) : QStringLiteral("还有 %1 项").arg(n); };
  QVariantList todayRows;
  int todayCount = 0;
  for (const IslandAgendaItem& item : agenda) {
    if (QString::fromStdString(item.date) != today) continue;
    // The count runs on past the fifth item so that the line below the rows can tell the rest:
    // eight items today give five rows and "3 more".
    if (++todayCount > 5) continue;
    const bool timed = !item.allDay;
    // The end minute is exclusive: an event from 540 to 600 is current at 540 and past at 600,
    // never both. All-day items are neither.
    todayRows << row(item, timed && item.endMin <= nowMin, timed && item.startMin <= nowMin && nowMin < item.endMin);
  }
  QVariantList days;
  const AgendaDays upcoming = upcomingAgendaDays(agenda, today, 7);
  for (const AgendaDay& day : upcoming.days) {
    QVariantList rows;
    // The days hold pointers to the agenda's items, so each row copies out what it shows while the
    // agenda is at hand.
    for (const IslandAgendaItem* item : day.items) rows << row(*item, false, false);
    days << QVariantMap{{"key", day.key}, {"header", dayHeaderLabel(day.key, now, en)}, {"rows", rows}};
  }
  QVariantMap v;
  v["dayOfMonth"] = now.date().day();
  v["weekday"] = weekdayName(today, en);
  v["todayKey"] = today;
  v["red"] = QColor(palette.red.r, palette.red.g, palette.red.b);
  v["today"] = todayRows;
  v["todayEmpty"] = pick(en, "Nothing on today", "今天没有日程");
  v["todayMore"] = todayCount > 5 ? more(todayCount - 5) : QString();
  v["days"] = days;
  v["daysEmpty"] = pick(en, "Nothing in the next 6 days", "之后 6 天没有日程");
  v["daysMore"] = upcoming.hidden > 0 ? more(upcoming.hidden) : QString();
  return v;
}

void CalendarTab::openEvent(const QString& id) {
  if (!model_.snapshot().agenda) return;
  for (const IslandAgendaItem& item : *model_.snapshot().agenda)
    if (QString::fromStdString(item.id) == id) {
      // The message is made before the island closes and is sent as its own string, so nothing
      // after this line reads the item. The first item with the id wins, and an unknown id does
      // nothing.
      const std::string message = openEventMessage(item);
      model_.collapseIsland();
      model_.sendRaw(message);
      return;
    }
}

}  // namespace zarp::native_island
