// The closed island's event peek on the model, with its clock set by the
// test: each phase once a day, the start phase first, a peek due while the
// island is open used up, the next check half a second past its minute,
// the six seconds on screen, and opening over a peek.
#include <QtTest>

#include "model/island_model.h"
#include "panels/calendar_peek/calendar_days.h"
#include "test_support.h"
#include "zarp/base/json.h"

using namespace zarp;
using namespace zarp::native_island;
namespace support = zarp::native_island::testing;

namespace {
const QDate kDay(2025, 3, 4);

Json agenda_item(const char* id, double start, const char* date = "2025-03-04", bool allDay = false) {
  return Json{{"id", id},
              {"title", std::string("Event ") + id},
              {"date", date},
              {"startMin", start},
              {"endMin", start + 30},
              {"allDay", allDay},
              {"color", "#3366cc"}};
}

struct Peeking {
  IslandModel model{&support::record_sent, nullptr};
  double minute = 0;
  explicit Peeking(const Json& agenda) {
    model.nowMs = [this] {
      return QDateTime(kDay, QTime(0, 0)).addMSecs(static_cast<qint64>(minute * 60000)).toMSecsSinceEpoch();
    };
    Json s = support::base_snapshot();
    s["agenda"] = agenda;
    at(0);
    model.applySnapshotText(dump_json(s));
  }
  // The peek shown after a refresh at `m`: "id start", "id soon" or "".
  QString at(double m) {
    minute = m;
    model.refreshEventPeek();
    const auto& peek = model.eventPeek();
    return peek ? QString::fromStdString(peek->id) + (peek->starting ? " start" : " soon") : QString();
  }
};
}  // namespace

class EventPeekTest : public QObject {
  Q_OBJECT
 private slots:
  void timelines_of_refreshes() {
    struct Step {
      double minute;
      const char* shown;  // after the refresh; a shown peek is cleared before the next
    };
    struct Timeline {
      std::vector<double> starts;
      std::vector<Step> steps;
    };
    // Lead 10 (the default).
    const Timeline timelines[] = {
        {{600}, {{589.9, ""}, {590, "a soon"}, {595, ""}, {600, "a start"}, {602, ""}}},
        // Two events at 600 and 601, first seen at 600.5: the start wins over the other's soon.
        {{600, 601}, {{600.5, "a start"}, {600.6, "b soon"}, {601, "b start"}, {601.5, ""}}},
    };
    for (const Timeline& timeline : timelines) {
      Json agenda = Json::array();
      const char* ids[] = {"a", "b"};
      for (std::size_t i = 0; i < timeline.starts.size(); ++i)
        agenda.push_back(agenda_item(ids[i], timeline.starts[i]));
      Peeking p(agenda);
      for (const Step& step : timeline.steps) {
        QCOMPARE(p.at(step.minute), QString(step.shown));
        p.model.clearEventPeek();
      }
    }
    Peeking p(Json::array({agenda_item("a", 600)}));
    p.at(590);
    QCOMPARE(p.model.eventPeeksShown(), (std::set<std::string>{"2025-03-04|a|soon"}));
  }

  void an_open_island_uses_the_key_up() {
    Peeking p(Json::array({agenda_item("a", 600)}));
    p.model.expandIsland(false);
    QCOMPARE(p.at(590), QString());
    p.model.collapseIsland();
    QCOMPARE(p.at(592), QString());  // used while open: never shown late
    QCOMPARE(p.at(600), QString("a start"));
  }

  void all_day_other_days_and_a_late_first_refresh_never_peek_soon() {
    Peeking p(Json::array(
        {agenda_item("d", 600, "2025-03-04", true), agenda_item("x", 600, "2025-03-05"), agenda_item("a", 600)}));
    QCOMPARE(p.at(605), QString());
    QCOMPARE(p.at(595), QString("a soon"));  // only "a" is a candidate at all
  }

  void the_next_check_waits_half_a_second_past_its_minute() {
    Peeking p(Json::array({agenda_item("a", 600)}));
    p.at(585);
    QCOMPARE(p.model.eventPeekCheckMs(), 300500);  // (590 − 585) × 60 + 0.5 s
    p.at(590);
    p.model.clearEventPeek();
    QCOMPARE(p.model.eventPeekCheckMs(), 600500);
    p.at(599.999);  // the clock counts whole seconds: 35999 s
    QCOMPARE(p.model.eventPeekCheckMs(), 1500);
    p.at(600.5);
    QCOMPARE(p.model.eventPeekCheckMs(), -1);  // the 2-minute window's end is no check point
  }

  void the_peek_leaves_after_six_seconds_and_opening_shows_the_calendar() {
    Peeking p(Json::array({agenda_item("a", 600)}));
    int resizes = 0;
    p.model.sizeChanged = [&] { ++resizes; };
    QElapsedTimer shown;
    shown.start();
    QCOMPARE(p.at(590), QString("a soon"));
    QCOMPARE(resizes, 1);
    const QVariantMap row = p.model.eventPeekVariant();
    QCOMPARE(row["when"].toString(), QString("in 10 min"));
    QCOMPARE(row["clock"].toString(), QString("10:00"));
    // Gone after its six seconds, told by when it went: a loaded machine's
    // timer may fire late, never early (but for a coarse timer's 5 %).
    QTRY_VERIFY_WITH_TIMEOUT(!p.model.eventPeek(), 20000);
    QVERIFY2(shown.elapsed() >= 5700, qPrintable(QString::number(shown.elapsed())));
    QCOMPARE(resizes, 2);
    QCOMPARE(p.at(600), QString("a start"));
    p.model.openIsland(false);
    QCOMPARE(p.model.tab(), 7);
    QVERIFY(!p.model.eventPeek());
  }

  void pure_rules() {
    std::vector<IslandAgendaItem> agenda(2);
    agenda[0].id = "late", agenda[0].date = "2025-03-04", agenda[0].startMin = 600;
    agenda[1].id = "tie", agenda[1].date = "2025-03-04", agenda[1].startMin = 600;
    // Equal starts keep the agenda order; a lead of 0 has no "soon" window.
    QCOMPARE(selectEventPeek(agenda, "2025-03-04", 10, {}, 601)->peek.id, std::string("late"));
    QVERIFY(!selectEventPeek(agenda, "2025-03-04", 0, {}, 599.9));
    QCOMPARE(*nextEventPeekCheck(agenda, "2025-03-04", 10, 590), 600.0);
    QCOMPARE(eventPeekCheckDelay(600, 590), 600.5);
    QCOMPARE(eventPeekCheckDelay(600.001, 600), 1.0);
    const std::pair<double, int> left[] = {{599.8, 1}, {596.99, 4}, {600, 1}, {590, 10}};
    for (auto [now, minutes] : left) QCOMPARE(eventPeekMinutesLeft(600, now), minutes);
  }
};

QTEST_MAIN(EventPeekTest)
#include "event_peek_test.moc"
