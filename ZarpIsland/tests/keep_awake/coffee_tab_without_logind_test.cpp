// The keep-awake tab in the installed island under X (Xvfb) on a machine
// without logind: no system bus at all, and a session bus without a screen
// saver. "15 min" asks for the locks; the system refuses them, so the
// header says what is held (nothing: "Not keeping awake", a still cup) and
// the red line names each refusal (sleep, lid, display); "Stop" takes the
// request back and the line goes at once. With ZARP_E2E_SCREENSHOTS naming
// a folder it saves the tab with the line (island-coffee-no-logind.png, or
// island-coffee-no-logind-zh.png in Chinese).
#include <QApplication>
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
std::string snapshot(bool english) {
  return std::string(
             R"({"revision":1,"tasks":[],"notes":[],"ideas":[],"enabled":true,"calendarGranted":true,"rounds":0,)"
             R"("focusMs":0,"events":[],"locale":")") +
         (english ? "en" : "zh-CN") + "\"}";
}
}  // namespace

class CoffeeTabWithoutLogindTest : public QObject {
  Q_OBJECT
  QTemporaryDir config_;
  QProcess sessionBus_;

 private slots:
  void initTestCase() {
    qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
    // No system bus: the address names nothing.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + config_.filePath("no-system-bus")).toUtf8());
    startBus(sessionBus_, "DBUS_SESSION_BUS_ADDRESS");
  }

  void the_tab_says_what_it_holds_and_names_each_refusal() {
    const bool english = !qEnvironmentVariable("LANGUAGE").startsWith("zh");
    zarp_island_install(&host);
    zarp_island_update(snapshot(english).c_str());
    OpenIsland island;
    open_on_tab(5, "coffee-page", island);
    QCOMPARE(text_of("coffee-title"), english ? QString("Not keeping awake") : QString("没有保持唤醒"));
    QVERIFY(!control("coffee-problem")->isVisible());

    QTRY_VERIFY(control("coffee-preset-15") && control("coffee-preset-15")->isVisible());
    click("coffee-preset-15");
    QTRY_VERIFY(control("coffee-problem")->isVisible());
    const QString problem = text_of("coffee-problem");
    for (const QString& part :
         english
             ? QStringList{"The system didn't allow keeping awake: ",
                           "The system didn't allow staying awake with the lid closed: it needs the keep-awake lock",
                           "The display could not be kept on: it needs the keep-awake lock"}
             : QStringList{"系统不允许保持唤醒：", "系统不允许合盖时保持唤醒：需要先保持唤醒",
                           "无法让屏幕保持亮着：需要先保持唤醒"})
      QVERIFY2(problem.contains(part), qPrintable(problem));
    // What is held, not what was asked: no "Keeping awake", no time left.
    QCOMPARE(text_of("coffee-title"), english ? QString("Not keeping awake") : QString("没有保持唤醒"));
    QCOMPARE(text_of("coffee-detail"),
             english ? QString("The computer sleeps as usual") : QString("电脑会按系统设置正常睡眠"));
    QQmlContext* context = QQmlEngine::contextForObject(island_window()->contentItem()->childItems().value(0));
    QObject* tab = qvariant_cast<QObject*>(context->contextProperty("coffeeTab"));
    QVERIFY(tab != nullptr);
    QVERIFY(!tab->property("view").toMap().value("active").toBool());
    QTRY_VERIFY(control("coffee-stop") && control("coffee-stop")->isVisible());
    if (const QString folder = qEnvironmentVariable("ZARP_E2E_SCREENSHOTS"); !folder.isEmpty()) {
      QTest::qWait(400);
      QVERIFY(island_window()->grabWindow().save(
          folder + (english ? "/island-coffee-no-logind.png" : "/island-coffee-no-logind-zh.png")));
    }

    // Nothing asked any more: the line goes with it.
    click("coffee-stop");
    QTRY_VERIFY(!control("coffee-problem")->isVisible());
    QCOMPARE(text_of("coffee-title"), english ? QString("Not keeping awake") : QString("没有保持唤醒"));
    zarp_island_destroy();
  }

  void cleanupTestCase() {
    sessionBus_.kill();
    sessionBus_.waitForFinished();
  }
};

QTEST_MAIN(CoffeeTabWithoutLogindTest)
#include "coffee_tab_without_logind_test.moc"
