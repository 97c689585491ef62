// The calendar tab in the installed island under X (Xvfb): today's rows
// with their states and remainder, the following days under the budget,
// and a row's click closing the island and asking the host to open the
// event. With ZARP_E2E_SCREENSHOTS it saves island-calendar.png
// (island-calendar-zh.png in Chinese).
#include <QApplication>
#include <QDateTime>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include "island_tab.h"
#include "zarp/base/json.h"
#include "zarp/island/zarp_island.h"

using namespace zarp;
using namespace zarp::native_island::testing;

namespace {
std::vector<std::string> sent;
void host(const char* json) { sent.emplace_back(json); }

QString key(int days) { return QDate::currentDate().addDays(days).toString("yyyy-MM-dd"); }

Json agendaItem(const std::string& id, const std::string& title, const QString& date, double start, double end,
                bool allDay, const char* color) {
  return Json{{"id", id},         {"title", title}, {"date", date.toStdString()}, {"startMin", start}, {"endMin", end},
              {"allDay", allDay}, {"color", color}};
}

std::string snapshot(bool english) {
  Json agenda = Json::array();
  // Today: an all-day item, one past (00:00-00:01), one under way all day, and four more.
  agenda.push_back(agendaItem("d0", english ? "Team offsite" : "团队外出", key(0), 0, 0, true, "#ff9f0a"));
  agenda.push_back(agendaItem("d1", english ? "Early standup" : "早会", key(0), 0, 1, false, "#34c759"));
  agenda.push_back(agendaItem("d2", english ? "Quarterly planning" : "季度规划", key(0), 1, 1439, false, "#0a84ff"));
  for (int i = 3; i < 7; ++i)
    agenda.push_back(agendaItem("d" + std::to_string(i), (english ? "Review " : "评审 ") + std::to_string(i), key(0),
                                1439.5, 1440, false, "#bf5af2"));
  // The next days: 3 and 4 items.
  for (int i = 0; i < 3; ++i)
    agenda.push_back(agendaItem("t" + std::to_string(i), (english ? "Call " : "电话 ") + std::to_string(i), key(1),
                                540 + 60 * i, 570 + 60 * i, false, "#ff375f"));
  for (int i = 0; i < 4; ++i)
    agenda.push_back(agendaItem("n" + std::to_string(i), (english ? "Workshop " : "工作坊 ") + std::to_string(i),
                                key(2), 600 + 30 * i, 630 + 30 * i, false, "#64d2ff"));
  Json s{{"revision", 1},
         {"tasks", Json::array()},
         {"notes", Json::array()},
         {"ideas", Json::array()},
         {"enabled", true},
         {"calendarGranted", true},
         {"rounds", 0},
         {"focusMs", 0},
         {"events", Json::array()},
         {"agenda", agenda},
         {"locale", english ? "en" : "zh-CN"}};
  return dump_json(s);
}
}  // namespace

class CalendarTabTest : public QObject {
  Q_OBJECT
  QTemporaryDir config_;

 private slots:
  void initTestCase() { qputenv("XDG_CONFIG_HOME", config_.path().toUtf8()); }

  void the_tab_lists_the_agenda_and_a_click_opens_the_event() {
    // The rows are past, under way or to come by the wall clock, at minutes
    // 0-1 and 1439.5 of today: keep clear of midnight.
    for (;;) {
      const QTime now = QTime::currentTime();
      const int minute = now.hour() * 60 + now.minute();
      if (minute >= 2 && minute <= 1436) break;
      QThread::sleep(10);
    }
    const bool english = !qEnvironmentVariable("LANGUAGE").startsWith("zh");
    zarp_island_install(&host);
    zarp_island_update(snapshot(english).c_str());
    OpenIsland island;
    open_on_tab(7, "calendar-page", island);
    // Today: five rows, the rest counted; the past row faded, the current one kept.
    QVERIFY(control("calendar-row-d4") != nullptr);
    QVERIFY(control("calendar-row-d5") == nullptr);
    QCOMPARE(text_of("calendar-today-more"), english ? QString("2 more") : QString("还有 2 项"));
    QCOMPARE(control("calendar-row-d1")->opacity(), 0.45);
    QCOMPARE(control("calendar-row-d2")->opacity(), 1.0);
    // The next days under seven rows: 3 calls, 2 workshops, 2 hidden.
    QVERIFY(control("calendar-row-t2") != nullptr && control("calendar-row-n1") != nullptr);
    QVERIFY(control("calendar-row-n2") == nullptr);
    QCOMPARE(text_of("calendar-days-more"), english ? QString("2 more") : QString("还有 2 项"));
    if (const QString folder = qEnvironmentVariable("ZARP_E2E_SCREENSHOTS"); !folder.isEmpty()) {
      QTest::qWait(300);
      QVERIFY(
          island_window()->grabWindow().save(folder + (english ? "/island-calendar.png" : "/island-calendar-zh.png")));
    }
    sent.clear();
    click("calendar-row-t1");
    QTRY_VERIFY(!island.model->property("open").toBool());
    QCOMPARE(sent.size(), std::size_t(1));
    const Json message = parse_json(sent[0]).value();
    QCOMPARE(message["action"], Json("open-event"));
    QCOMPARE(message["event"]["id"], Json("t1"));
    QCOMPARE(message["event"]["date"], Json(key(1).toStdString()));
    QCOMPARE(message["event"]["local"], Json(false));
    zarp_island_destroy();
  }

  void the_closed_island_peeks_at_the_next_event() {
    // Five minutes ahead must still be today.
    while (QTime::currentTime() > QTime(23, 50)) QThread::sleep(30);
    const bool english = !qEnvironmentVariable("LANGUAGE").startsWith("zh");
    const QTime now = QTime::currentTime();
    const double start = now.hour() * 60 + now.minute() + 5;
    Json s = parse_json(snapshot(english)).value();
    s["agenda"] = Json::array(
        {agendaItem("p1", english ? "Design review" : "设计评审", key(0), start, start + 30, false, "#ff9f0a")});
    zarp_island_install(&host);
    zarp_island_update(dump_json(s).c_str());
    QTRY_VERIFY(control("event-peek") != nullptr && control("event-peek")->opacity() == 1.0);
    QCOMPARE(text_of("event-peek-when"), english ? QString("in 5 min") : QString::fromUtf8("5 分钟后"));
    QCOMPARE(text_of("event-peek-title"), english ? QString("Design review") : QString::fromUtf8("设计评审"));
    if (const QString folder = qEnvironmentVariable("ZARP_E2E_SCREENSHOTS"); !folder.isEmpty()) {
      QTest::qWait(400);
      QVERIFY(island_window()->grabWindow().save(folder + (english ? "/island-peek.png" : "/island-peek-zh.png")));
    }
    // Opening over the reminder brings up the calendar tab and takes it away.
    QQmlContext* context = QQmlEngine::contextForObject(island_window()->contentItem()->childItems().value(0));
    QObject* controller = qvariant_cast<QObject*>(context->contextProperty("controller"));
    QObject* model = qvariant_cast<QObject*>(context->contextProperty("island"));
    QVERIFY(QMetaObject::invokeMethod(controller, "bodyClicked"));
    QTRY_VERIFY(model->property("open").toBool());
    QCOMPARE(model->property("tab").toInt(), 7);
    QTRY_VERIFY(control("calendar-row-p1") != nullptr);
    QTRY_COMPARE(control("event-peek")->opacity(), 0.0);
    zarp_island_destroy();
  }
};

QTEST_MAIN(CalendarTabTest)
#include "calendar_tab_test.moc"
