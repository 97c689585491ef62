// The keep-awake tab in the installed island under X (Xvfb), with logind's
// and UPower's stand-ins on a private system bus and a screen saver on a
// private session bus: "15 min" holds logind's lock and says so in the
// header, "Stop" lets it go, a switch flips its preference, "until this
// ends" lasts to the event's end even part-way through a minute. With
// ZARP_E2E_SCREENSHOTS naming a folder it saves the tab as the user sees it
// (island-coffee.png, or island-coffee-zh.png in Chinese).
#include <QApplication>
#include <QDBusConnectionInterface>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

#include "island_tab.h"
#include "stand_ins.h"
#include "zarp/island/zarp_island.h"

using namespace zarp::native_island::testing;

namespace {
void host(const char*) {}
// The island speaks the snapshot's language; the suite runs in both.
std::string snapshot(bool english, int revision = 1, double endMin = 1439) {
  return R"({"revision":)" + std::to_string(revision) +
         R"(,"tasks":[],"notes":[],"ideas":[],"enabled":true,"calendarGranted":true,"rounds":0,)"
         R"("focusMs":0,"events":[{"id":"e1","title":"Quarterly planning with the whole team","startMin":0,"endMin":)" +
         std::to_string(endMin) + R"(}],"locale":")" + (english ? "en" : "zh-CN") + "\"}";
}
}  // namespace

class CoffeeTabTest : public QObject {
  Q_OBJECT
  QTemporaryDir config_;
  PowerStandIns peers_;

 private slots:
  void initTestCase() {
    qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
    startPowerStandIns(peers_);
  }

  void the_coffee_tab_keeps_the_computer_awake_for_fifteen_minutes() {
    const bool english = !qEnvironmentVariable("LANGUAGE").startsWith("zh");
    zarp_island_install(&host);
    zarp_island_update(snapshot(english).c_str());
    OpenIsland island;
    open_on_tab(5, "coffee-page", island);
    QObject* controller = island.controller;
    QObject* model = island.model;
    QCOMPARE(text_of("coffee-title"), english ? QString("Not keeping awake") : QString("没有保持唤醒"));
    QCOMPARE(inhibitors(), QStringList());
    // The event in progress, cut to 12 characters.
    QCOMPARE(text_of("coffee-until-event"),
             english ? QString("\u201CQuarterly pl\u2026\u201D ends") : QString("「Quarterly pl…」结束"));

    QTRY_VERIFY(control("coffee-preset-15") && control("coffee-preset-15")->isVisible());
    click("coffee-preset-15");
    QTRY_COMPARE(inhibitors(),
                 (QStringList{"handle-lid-switch|Zarp Calendar|block", "idle:sleep|Zarp Calendar|block"}));
    QTRY_COMPARE(text_of("coffee-title"), english ? QString("Keeping awake") : QString("保持唤醒中"));
    const QString detail = text_of("coffee-detail");
    QVERIFY2(detail.contains(english ? "min left, lid can close, display on" : "分钟，合盖也不睡，屏幕也亮着"),
             qPrintable(detail));
    QVERIFY(control("coffee-stop")->isVisible());
    if (const QString folder = qEnvironmentVariable("ZARP_E2E_SCREENSHOTS"); !folder.isEmpty()) {
      QTest::qWait(500);
      QVERIFY(island_window()->grabWindow().save(folder + (english ? "/island-coffee.png" : "/island-coffee-zh.png")));
    }
    // Closed, the compact bar shows the cup.
    QVERIFY(model->property("keepAwakeBadge").toBool());
    bool handled = false;
    QVERIFY(QMetaObject::invokeMethod(controller, "handleKey", Q_RETURN_ARG(bool, handled), Q_ARG(int, Qt::Key_Escape),
                                      Q_ARG(int, 0), Q_ARG(QString, QString())));
    QTRY_VERIFY(!model->property("open").toBool());
    QTRY_VERIFY(control("compact-keep-awake") && control("compact-keep-awake")->isVisible());
    if (const QString folder = qEnvironmentVariable("ZARP_E2E_SCREENSHOTS"); !folder.isEmpty() && english) {
      QTest::qWait(800);
      QVERIFY(island_window()->grabWindow().save(folder + "/island-compact-keep-awake.png"));
    }
    QVERIFY(QMetaObject::invokeMethod(controller, "bodyClicked"));
    QTRY_VERIFY(model->property("open").toBool());
    QTRY_VERIFY(control("coffee-switch-awakeLid") && control("coffee-switch-awakeLid")->isVisible());
    QTRY_VERIFY(settled(controller));
    // The lid switch off: the next session keeps only the sleep lock.
    click("coffee-switch-awakeLid");
    QTRY_COMPARE(inhibitors(), QStringList{"idle:sleep|Zarp Calendar|block"});
    click("coffee-stop");
    QTRY_COMPARE(inhibitors(), QStringList());
    QTRY_COMPARE(text_of("coffee-title"), english ? QString("Not keeping awake") : QString("没有保持唤醒"));
    // The core's "keep-awake-off" stops a session too.
    click("coffee-preset-30");
    QTRY_COMPARE(inhibitors(), QStringList{"idle:sleep|Zarp Calendar|block"});
    if (char* answer = zarp_island_preferences(R"({"command":"keep-awake-off"})")) zarp_island_free_string(answer);
    QTRY_COMPARE(inhibitors(), QStringList());
    QVERIFY(!control("coffee-stop")->isVisible());

    // An event that ends part-way through the current minute: "until this
    // ends" keeps the computer awake to that moment, not to the start of the
    // minute, which has already passed.
    while (QTime::currentTime().second() >= 45) QTest::qWait(250);
    const QTime now = QTime::currentTime();
    zarp_island_update(snapshot(english, 2, now.hour() * 60 + now.minute() + 0.99).c_str());
    QTRY_VERIFY(control("coffee-until-event")->isEnabled());
    click("coffee-until-event");
    QTRY_COMPARE(inhibitors(), QStringList{"idle:sleep|Zarp Calendar|block"});
    // The tab shows the session on its next refresh after the lock is held.
    QTRY_COMPARE(text_of("coffee-title"), english ? QString("Keeping awake") : QString("保持唤醒中"));
    QTRY_VERIFY(control("coffee-stop")->isVisible());
    click("coffee-stop");
    QTRY_COMPARE(inhibitors(), QStringList());
    zarp_island_destroy();
  }

  void cleanupTestCase() { stopPowerStandIns(peers_); }
};

QTEST_MAIN(CoffeeTabTest)
#include "coffee_tab_test.moc"
