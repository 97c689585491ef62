// The keep-awake tab in the installed island under X (Xvfb), with logind's
// and UPower's stand-ins on a private system bus and a screen saver on a
// private session bus: "15 min" holds logind's lock and says so in the
// header, "Stop" lets it go, a switch flips its preference. With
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

#include "quick_tree.h"
#include "stand_ins.h"
#include "zarp/island/zarp_island.h"

namespace {
void host(const char*) {}
// The island speaks the snapshot's language; the suite runs in both.
std::string snapshot(bool english) {
  return std::string(
             R"({"revision":1,"tasks":[],"notes":[],"ideas":[],"enabled":true,"calendarGranted":true,"rounds":0,)"
             R"("focusMs":0,"events":[{"id":"e1","title":"Quarterly planning with the whole team","startMin":0,"endMin":1439}],"locale":")") +
         (english ? "en" : "zh-CN") + "\"}";
}
QQuickWindow* island_window() { return zarp::native_island::testing::quick_window_titled("Zarp Island"); }
QQuickItem* control(const char* name) {
  QQuickWindow* window = island_window();
  return window == nullptr ? nullptr : zarp::native_island::testing::find_item(window->contentItem(), name);
}
QString textOf(const char* name) {
  QQuickItem* item = control(name);
  return item ? item->property("text").toString() : QString();
}
// The body has come to the size it springs to.
bool settled(QObject* controller) {
  return controller->property("shownHeight").toDouble() == controller->property("bodyHeight").toDouble() &&
         controller->property("shownWidth").toDouble() == controller->property("bodyWidth").toDouble();
}
void click(const char* name) {
  QQuickItem* item = control(name);
  QVERIFY2(item != nullptr, name);
  QTest::mouseClick(island_window(), Qt::LeftButton, Qt::NoModifier,
                    item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}
}  // namespace

class CoffeeTabTest : public QObject {
  Q_OBJECT
  QTemporaryDir config_;
  QProcess systemBus_, sessionBus_, logind_, upower_, screensaver_;

 private slots:
  void initTestCase() {
    qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
    startBus(systemBus_, "DBUS_SYSTEM_BUS_ADDRESS");
    startBus(sessionBus_, "DBUS_SESSION_BUS_ADDRESS");
    logind_.start("/usr/bin/python3", {"-m", "dbusmock", "--system", "-t", "logind"});
    upower_.start("/usr/bin/python3", {"-m", "dbusmock", "--system", "-t", "upower"});
    screensaver_.start("/usr/bin/python3", {"-m", "dbusmock", "--session", "org.freedesktop.ScreenSaver",
                                            "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"});
    for (auto [bus, name] : {std::pair{QDBusConnection::systemBus(), "org.freedesktop.login1"},
                             std::pair{QDBusConnection::systemBus(), "org.freedesktop.UPower"},
                             std::pair{QDBusConnection::sessionBus(), "org.freedesktop.ScreenSaver"}})
      QTRY_VERIFY_WITH_TIMEOUT(bus.interface()->isServiceRegistered(name), 20000);
    mockCall(QDBusConnection::sessionBus(), "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "AddMethod",
             {"", "Inhibit", "ss", "u", "ret = dbus.UInt32(3)"});
    mockCall(QDBusConnection::sessionBus(), "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "AddMethod",
             {"", "UnInhibit", "u", "", ""});
  }

  void the_coffee_tab_keeps_the_computer_awake_for_fifteen_minutes() {
    const bool english = !qEnvironmentVariable("LANGUAGE").startsWith("zh");
    zarp_island_install(&host);
    zarp_island_update(snapshot(english).c_str());
    QTRY_VERIFY(island_window() != nullptr && !island_window()->contentItem()->childItems().isEmpty());
    QQmlContext* context = QQmlEngine::contextForObject(island_window()->contentItem()->childItems().value(0));
    QVERIFY(context != nullptr);
    QObject* controller = qvariant_cast<QObject*>(context->contextProperty("controller"));
    QObject* model = qvariant_cast<QObject*>(context->contextProperty("island"));
    QVERIFY(QMetaObject::invokeMethod(controller, "bodyClicked"));
    QVERIFY(QMetaObject::invokeMethod(model, "clickTab", Q_ARG(int, 5)));
    QTRY_VERIFY(control("coffee-page") != nullptr);
    QCOMPARE(textOf("coffee-title"), english ? QString("Not keeping awake") : QString("没有保持唤醒"));
    QCOMPARE(inhibitors(), QStringList());
    // The event in progress, cut to 12 characters.
    QCOMPARE(textOf("coffee-until-event"),
             english ? QString("\u201CQuarterly pl\u2026\u201D ends") : QString("「Quarterly pl…」结束"));

    QTRY_VERIFY(control("coffee-preset-15") && control("coffee-preset-15")->isVisible());
    QTRY_VERIFY(settled(controller));  // the body has sprung open
    click("coffee-preset-15");
    QTRY_COMPARE(inhibitors(),
                 (QStringList{"handle-lid-switch|Zarp Calendar|block", "idle:sleep|Zarp Calendar|block"}));
    QTRY_COMPARE(textOf("coffee-title"), english ? QString("Keeping awake") : QString("保持唤醒中"));
    const QString detail = textOf("coffee-detail");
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
    QTRY_COMPARE(textOf("coffee-title"), english ? QString("Not keeping awake") : QString("没有保持唤醒"));
    zarp_island_destroy();
  }

  void cleanupTestCase() {
    for (QProcess* p : {&screensaver_, &upower_, &logind_, &sessionBus_, &systemBus_}) {
      p->kill();
      p->waitForFinished();
    }
  }
};

QTEST_MAIN(CoffeeTabTest)
#include "coffee_tab_test.moc"
