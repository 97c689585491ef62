// The calendar's pure rules: clock texts, weekday names and headers, tints,
// the following days under the row budget, and the "open-event" message.
#include <QtTest>

#include "panels/calendar_peek/calendar_days.h"
#include "zarp/base/json.h"

using namespace zarp;
using namespace zarp::native_island;

namespace {
// Every item ends 30 minutes after its start, all-day ones included, and keeps the default for
// local, which the message test expects to be false.
IslandAgendaItem item(const char* id, const char* date, double start = 600, bool allDay = false) {
  IslandAgendaItem i;
  i.id = id;
  i.title = std::string("Event ") + id;
  i.date = date;
  i.startMin = start;
  i.endMin = start + 30;
  i.allDay = allDay;
  i.color = "#3366cc";
  return i;
}
// Flattens the groups into one text each, such as "2025-03-05:a,b,c", with the hidden count last,
// so a single comparison checks grouping, order and count. The groups hold pointers, so the items
// must still be alive here.
QStringList shape(const AgendaDays& days) {
  QStringList out;
  for (const AgendaDay& day : days.days) {
    QStringList ids;
    for (const IslandAgendaItem* i : day.items) ids << QString::fromStdString(i->id);
    out << day.key + ":" + ids.join(",");
  }
  out << "hidden " + QString::number(days.hidden);
  return out;
}
}  // namespace

// QtTest runs each private slot as a test. Dates and clocks are literals, so the results don't
// depend on the day of the run.
class CalendarDaysTest : public QObject {
  Q_OBJECT

 private slots:
  void clock_texts() {
    // Minutes are rounded first and then wrapped at 1440: 59.5 becomes 60, 1439.6 becomes 1440 and
    // so midnight, and 1500 leaves 60.
    const std::pair<double, const char*> cases[] = {{545.4, "09:05"}, {1439.6, "00:00"}, {0, "00:00"},
                                                    {59.5, "01:00"},  {600, "10:00"},    {1500, "01:00"}};
    for (const auto& [minutes, text] : cases) QCOMPARE(clockText(minutes), QString(text));
  }

  void weekdays_and_headers() {
    QCOMPARE(weekdayName("2025-03-04", true), QString("Tue"));
    QCOMPARE(weekdayName("2025-03-09", false), QString("周日"));
    // A date that doesn't exist gives an empty name instead of rolling over into March.
    QCOMPARE(weekdayName("2025-02-30", true), QString());
    QCOMPARE(weekdayName("2025-03", true), QString());
    QCOMPARE(weekdayName("x-2025-03-04", true), QString("Tue"));  // pieces that are no number are dropped
    const QDateTime now(QDate(2025, 3, 4), QTime(9, 0));
    QCOMPARE(dayHeaderLabel("2025-03-05", now, true), QString("Tomorrow 2025-03-05"));
    QCOMPARE(dayHeaderLabel("2025-03-06", now, false), QString("周四 2025-03-06"));
    // With no weekday to name, the separating space and the raw key still remain.
    QCOMPARE(dayHeaderLabel("bad", now, true), QString(" bad"));
    QCOMPARE(dayKey(now), QString("2025-03-04"));
    // 9 × 60 + 5 + 30 / 60 = 545.5; the 900 ms are dropped.
    QCOMPARE(minuteOfDay(QDateTime(QDate(2025, 3, 4), QTime(9, 5, 30, 900))), 545.5);
  }

  void tints() {
    const QColor blue(10, 132, 255);
    // An unreadable colour gives the fallback as it is, not darkened.
    QCOMPARE(eventTint("nope", true, blue), blue);
    // The three-digit form falls back too, although QColor itself could read it.
    QCOMPARE(eventColor("#123", blue), blue);
    QCOMPARE(eventColor("#336699", blue), QColor(0x33, 0x66, 0x99));
    // 51 × 0.7 = 35.7, rounded to 36. Toward white it is 51 + 204 × 0.3 = 112.2, rounded to 112.
    QCOMPARE(eventTint("#336699", true, blue), QColor(36, 71, 107));     // 30 % toward black
    QCOMPARE(eventTint("#336699", false, blue), QColor(112, 148, 184));  // 30 % toward white
  }

  void the_following_days_under_the_budget() {
    const QString today = "2025-03-04";
    // 3 + 4 items: a header, 3 rows, a header, 2 rows; 2 hidden.
    std::vector<IslandAgendaItem> agenda{item("a", "2025-03-05"), item("b", "2025-03-05"), item("c", "2025-03-05"),
                                         item("d", "2025-03-06"), item("e", "2025-03-06"), item("f", "2025-03-06"),
                                         item("g", "2025-03-06")};
    QCOMPARE(shape(upcomingAgendaDays(agenda, today, 7)),
             (QStringList{"2025-03-05:a,b,c", "2025-03-06:d,e", "hidden 2"}));
    // One day of 9: a header, 6 rows, 3 hidden.
    std::vector<IslandAgendaItem> nine;
    // The temporary string lasts until the whole statement ends, and item copies its characters,
    // so the pointer stays valid long enough.
    for (int i = 0; i < 9; ++i) nine.push_back(item(std::to_string(i).c_str(), "2025-03-07"));
    for (auto& i : nine) i.id = i.title;
    QCOMPARE(upcomingAgendaDays(nine, today, 7).hidden, 3);
    QCOMPARE(upcomingAgendaDays(nine, today, 7).days.front().items.size(), std::size_t(6));
    // Days apart in the list form groups of their own; today and earlier are left out.
    std::vector<IslandAgendaItem> apart{item("p", "2025-03-03"), item("t", "2025-03-04"), item("x", "2025-03-05"),
                                        item("y", "2025-03-06"), item("z", "2025-03-05", 0, true)};
    // Three headers and three rows take 6 of the 7 rows. The skipped "p" and "t" don't count as
    // hidden.
    QCOMPARE(shape(upcomingAgendaDays(apart, today, 7)),
             (QStringList{"2025-03-05:x", "2025-03-06:y", "2025-03-05:z", "hidden 0"}));
    // A full budget drops the later groups whole.
    QCOMPARE(shape(upcomingAgendaDays(agenda, today, 4)), (QStringList{"2025-03-05:a,b,c", "hidden 4"}));
  }

  void the_open_event_message() {
    IslandAgendaItem i = item("evt-17", "2025-03-04", 570);
    Json message = parse_json(openEventMessage(i)).value();
    QCOMPARE(message["action"], Json("open-event"));
    // The whole object is compared, so a field added to the message fails here; endMin is 570 +
    // 30.
    QCOMPARE(message["event"], (Json{{"id", "evt-17"},
                                     {"title", "Event evt-17"},
                                     {"date", "2025-03-04"},
                                     {"startMin", 570.0},
                                     {"endMin", 600.0},
                                     {"local", false}}));
    i.local = true;
    QCOMPARE(parse_json(openEventMessage(i)).value()["event"]["local"], Json(true));
  }
};

// No display is needed, since QColor works without a GUI application.
QTEST_GUILESS_MAIN(CalendarDaysTest)
#include "calendar_days_test.moc"
