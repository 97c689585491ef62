// The power holds against real D-Bus peers on private buses: python3-dbusmock's
// logind (its inhibitor locks are real descriptors that it watches) and
// UPower templates on a private system bus, and a screen saver object on a
// private session bus. The locks are held exactly while the decision says
// awake, go at the session's end and at low battery, the lid lock comes
// with the lid setting, the display and lid locks never without the sleep
// one; working agents keep the machine awake and their locks stay 120 s
// after; polkit's refusal is said, and the death of the process that holds
// a lock releases it.
#include <signal.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QProcess>
#include <QtTest>

#include <cmath>

#include "panels/keep_awake/keep_awake_service.h"
#include "platform_power/logind_power.h"
#include "stand_ins.h"

using namespace zarp::native_island;

class PowerHoldsTest : public QObject {
  Q_OBJECT
  PowerStandIns peers_;
  double now_ = 800000000;
  AwakePrefs prefs_;
  std::optional<std::string> stored_;
  QStringList notices_;
  bool working_ = false;  // an agent at work

  void setBattery(bool onBattery, double percent) {
    const QDBusConnection bus = QDBusConnection::systemBus();
    QDBusMessage set = QDBusMessage::createMethodCall("org.freedesktop.UPower", "/org/freedesktop/UPower",
                                                      "org.freedesktop.DBus.Properties", "Set");
    set << QString("org.freedesktop.UPower") << QString("OnBattery") << QVariant::fromValue(QDBusVariant(onBattery));
    QVERIFY(bus.call(set).type() == QDBusMessage::ReplyMessage);
    QVariantMap properties{{"Percentage", percent}};
    const QDBusMessage reply =
        mockCall(bus, "org.freedesktop.UPower", "/org/freedesktop/UPower", "SetDeviceProperties",
                 {QVariant::fromValue(QDBusObjectPath("/org/freedesktop/UPower/devices/mock_battery")), properties});
    QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
  }

  KeepAwakeHooks hooks() {
    KeepAwakeHooks h;
    h.now = [this] { return now_; };
    h.prefs = [this] { return prefs_; };
    h.inputs = [this](double now) {
      AwakeInputs in;
      in.now = now;
      in.aiRunning = working_;
      const BatteryState battery = readBatteryState();
      in.onBattery = battery.onBattery;
      if (battery.percent) in.batteryPercent = static_cast<int>(std::trunc(*battery.percent));
      return in;
    };
    h.readStored = [this] { return stored_; };
    h.writeStored = [this](const std::optional<std::string>& value) { stored_ = value; };
    h.announceEnd = [this](const QString& text) { notices_ << text; };
    return h;
  }

 private slots:
  void initTestCase() {
    startPowerStandIns(peers_);
    const QDBusMessage battery =
        mockCall(QDBusConnection::systemBus(), "org.freedesktop.UPower", "/org/freedesktop/UPower",
                 "AddDischargingBattery", {"mock_battery", "Battery", 80.0, qint64(3600)});
    QVERIFY2(battery.type() == QDBusMessage::ReplyMessage, qPrintable(battery.errorMessage()));
  }

  void holds_follow_apply() {
    auto backend = systemPowerBackend("zarp-test");
    PowerHoldSet power(*backend);
    QCOMPARE(power.apply({true, false, false}, true), QString());
    QTRY_COMPARE(inhibitors(), QStringList{"idle:sleep|zarp-test|block"});
    QCOMPARE(power.apply({true, false, true}, true), QString());
    QTRY_COMPARE(inhibitors(), (QStringList{"handle-lid-switch|zarp-test|block", "idle:sleep|zarp-test|block"}));
    // The display: the screen saver's cookie, handed back when it is no longer wanted.
    QCOMPARE(power.apply({true, true, true}, true), QString());
    QCOMPARE(power.held(), (PowerHolds{true, true, true}));
    QCOMPARE(power.apply({true, false, false}, true), QString());
    QTRY_COMPARE(inhibitors(), QStringList{"idle:sleep|zarp-test|block"});
    const QDBusMessage calls = mockCall(QDBusConnection::sessionBus(), "org.freedesktop.ScreenSaver",
                                        "/org/freedesktop/ScreenSaver", "GetCalls", {});
    QString log;
    const QDBusArgument list = calls.arguments().first().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
      qulonglong time = 0;
      QString method;
      QVariantList args;
      list.beginStructure();
      list >> time >> method >> args;
      list.endStructure();
      log += method + (method == "UnInhibit" ? "(" + QString::number(args.value(0).toUInt()) + ")" : "") + ";";
    }
    list.endArray();
    QCOMPARE(log, QString("Inhibit;UnInhibit(7);"));
    // A display or lid without sleep is no hold at all.
    QCOMPARE(power.apply({false, true, true}, true), QString());
    QTRY_COMPARE(inhibitors(), QStringList());
    QCOMPARE(power.held(), PowerHolds{});
  }

  void the_lock_is_held_exactly_while_awake() {
    auto power = systemPowerBackend("zarp-keep-awake");
    prefs_ = AwakePrefs();
    KeepAwakeService service(*power, hooks());
    service.start();
    QTRY_COMPARE(inhibitors(), QStringList());
    // 15 minutes from now, as the panel's first button starts it.
    service.keepAwakeUntilDate(now_ + 15 * 60);
    QVERIFY(stored_.has_value());
    QTRY_COMPARE(inhibitors(),
                 (QStringList{"handle-lid-switch|zarp-keep-awake|block", "idle:sleep|zarp-keep-awake|block"}));
    QTRY_COMPARE(service.status().title, QString("Keeping awake"));
    now_ += 14 * 60;
    service.refresh();
    QTRY_COMPARE(inhibitors().size(), 2);
    // The end: the session goes, the locks with it (no grace for a manual end).
    now_ += 60;
    service.refresh();
    QVERIFY(!service.coffee());
    QVERIFY(!stored_.has_value());
    QTRY_COMPARE(inhibitors(), QStringList());
    QCOMPARE(notices_, QStringList{"Keep awake ended; the computer can sleep again"});
  }

  void low_battery_releases_at_once() {
    auto power = systemPowerBackend("zarp-keep-awake");
    notices_.clear();
    KeepAwakeService service(*power, hooks());
    service.start();
    service.setCoffee(CoffeeUntil{CoffeeUntil::Kind::forever, 0});
    setBattery(true, 10);
    service.refresh();
    QTRY_COMPARE(inhibitors().size(), 2);
    setBattery(true, 9.7);
    service.refresh();
    QTRY_COMPARE(inhibitors(), QStringList());
    QCOMPARE(notices_, QStringList{"Battery at 9%: stopped keeping awake"});
    QCOMPARE(service.status().detail, QString("Battery at 9%, below your limit"));
    setBattery(false, 80);
  }

  void a_restart_resumes_only_what_has_not_ended() {
    auto power = systemPowerBackend("zarp-keep-awake");
    stored_ = encodeCoffeeSession({{CoffeeUntil::Kind::time, now_ + 60}, now_ - 60, std::nullopt});
    {
      KeepAwakeService service(*power, hooks());
      service.start();
      QTRY_COMPARE(inhibitors().size(), 2);
    }
    power.reset();
    QTRY_COMPARE(inhibitors(), QStringList());
    now_ += 120;
    power = systemPowerBackend("zarp-keep-awake");
    KeepAwakeService later(*power, hooks());
    later.start();
    QVERIFY(!later.coffee());
    QVERIFY(!stored_.has_value());  // the ended session's key is removed
    QTRY_COMPARE(inhibitors(), QStringList());
  }

  void the_death_of_the_holder_releases_the_lock() {
    QProcess holder;
    holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    holder.start(QCoreApplication::applicationFilePath(), {"--hold-lock"});
    QVERIFY(holder.waitForReadyRead(20000));
    QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));
    QTRY_COMPARE(inhibitors(), QStringList{"idle:sleep|zarp-holder|block"});
    ::kill(static_cast<pid_t>(holder.processId()), SIGKILL);
    QVERIFY(holder.waitForFinished(10000));
    QTRY_COMPARE(inhibitors(), QStringList());
  }

  void working_agents_keep_it_awake_and_the_release_waits() {
    auto power = systemPowerBackend("zarp-agents");
    prefs_ = AwakePrefs();
    prefs_.agentKeepDisplay = true;
    KeepAwakeService service(*power, hooks());
    working_ = true;
    service.start();
    // No lid lock for an automatic reason; the display as the agents' setting says.
    QTRY_COMPARE(inhibitors(), QStringList{"idle:sleep|zarp-agents|block"});
    QTRY_COMPARE(service.held(), (PowerHolds{true, true, false}));
    QCOMPARE(service.awakeReason().kind, AwakeReason::Kind::ai);
    working_ = false;
    service.refresh();
    QVERIFY(service.releasePending());
    QCOMPARE(service.held(), (PowerHolds{true, true, false}));  // kept for the 120 s
    QTRY_COMPARE(inhibitors().size(), 1);
    working_ = true;
    service.refresh();  // awake again: the release is cancelled
    QVERIFY(!service.releasePending());
    working_ = false;
    service.refresh();
    QVERIFY(service.releasePending());

    // A low battery lets go at once, even with a release pending.
    setBattery(true, 5);
    working_ = true;
    service.refresh();
    QCOMPARE(service.awakeReason().kind, AwakeReason::Kind::lowBattery);
    QVERIFY(!service.releasePending());
    QTRY_COMPARE(service.held(), PowerHolds{});
    QTRY_COMPARE(inhibitors(), QStringList());
    setBattery(false, 80);
    working_ = false;
  }

  void the_delayed_release_lets_go_when_it_runs() {
    auto power = systemPowerBackend("zarp-agents");
    prefs_ = AwakePrefs();
    KeepAwakeService service(*power, hooks());
    service.setGraceDelay(300);
    working_ = true;
    service.start();
    QTRY_COMPARE(inhibitors().size(), 1);
    QTRY_VERIFY(service.keepingAwake());
    working_ = false;
    service.refresh();
    QTest::qWait(100);
    QTRY_COMPARE(inhibitors().size(), 1);
    QTRY_VERIFY(!service.keepingAwake());
    QTRY_COMPARE(inhibitors(), QStringList());

    // A release that finds the agents at work again when it runs keeps the lock.
    working_ = true;
    service.refresh();
    working_ = false;
    service.refresh();
    working_ = true;  // the decision turns back without a refresh
    QTest::qWait(600);
    QVERIFY(service.keepingAwake());
    QTRY_COMPARE(inhibitors().size(), 1);
    working_ = false;
  }

  void polkit_refusal_is_said() {
    // A logind that answers every Inhibit as polkit's refusal does, in
    // place of the template's.
    peers_.logind.kill();
    peers_.logind.waitForFinished();
    QTRY_VERIFY_WITH_TIMEOUT(!QDBusConnection::systemBus().interface()->isServiceRegistered("org.freedesktop.login1"),
                             20000);
    peers_.logind.start("/usr/bin/python3", {"-m", "dbusmock", "--system", "org.freedesktop.login1",
                                             "/org/freedesktop/login1", "org.freedesktop.login1.Manager"});
    QTRY_VERIFY_WITH_TIMEOUT(QDBusConnection::systemBus().interface()->isServiceRegistered("org.freedesktop.login1"),
                             20000);
    const QDBusMessage replaced = mockCall(
        QDBusConnection::systemBus(), "org.freedesktop.login1", "/org/freedesktop/login1", "AddMethod",
        {"org.freedesktop.login1.Manager", "Inhibit", "ssss", "h",
         "raise dbus.exceptions.DBusException('Access denied', name='org.freedesktop.DBus.Error.AccessDenied')"});
    QVERIFY2(replaced.type() == QDBusMessage::ReplyMessage, qPrintable(replaced.errorMessage()));
    auto power = systemPowerBackend("zarp-keep-awake");
    KeepAwakeService service(*power, hooks());
    service.start();
    service.setCoffee(CoffeeUntil{CoffeeUntil::Kind::forever, 0});
    // Without the sleep lock neither the lid lock is asked for nor the
    // display kept on; each is named as not held, and the status says what
    // is held: nothing.
    QTRY_COMPARE(service.powerProblem(),
                 QString("The system didn't allow keeping awake: Access denied; "
                         "The system didn't allow staying awake with the lid closed: it needs the keep-awake lock; "
                         "The display could not be kept on: it needs the keep-awake lock"));
    QCOMPARE(service.held(), PowerHolds{});
    QCOMPARE(service.status().title, QString("Not keeping awake"));
    QVERIFY(!service.status().active);
    QVERIFY(!service.keepingAwake());
    service.setCoffee(std::nullopt);
    QTRY_COMPARE(service.powerProblem(), QString());
    // An automatic reason refused the same way: its line goes with the
    // reason at the next decision, not after the grace delay.
    working_ = true;
    service.refresh();
    QTRY_VERIFY(service.powerProblem().startsWith("The system didn't allow keeping awake: Access denied"));
    QCOMPARE(service.status().title, QString("Not keeping awake"));
    working_ = false;
    service.refresh();
    QVERIFY(!service.releasePending());
    QTRY_COMPARE(service.powerProblem(), QString());

    // Only the lid refused: the sleep lock and the display are held, the
    // lid's refusal is said, in Chinese as well.
    const QDBusMessage lidOnly =
        mockCall(QDBusConnection::systemBus(), "org.freedesktop.login1", "/org/freedesktop/login1", "AddMethod",
                 {"org.freedesktop.login1.Manager", "Inhibit", "ssss", "h",
                  "if args[0] == 'handle-lid-switch':\n"
                  "    raise dbus.exceptions.DBusException('Access denied', "
                  "name='org.freedesktop.DBus.Error.AccessDenied')\n"
                  "ret = dbus.types.UnixFd(open('/dev/null'))"});
    QVERIFY2(lidOnly.type() == QDBusMessage::ReplyMessage, qPrintable(lidOnly.errorMessage()));
    service.setCoffee(CoffeeUntil{CoffeeUntil::Kind::forever, 0});
    QTRY_COMPARE(service.powerProblem(),
                 QString("The system didn't allow staying awake with the lid closed: Access denied"));
    QCOMPARE(service.held(), (PowerHolds{true, true, false}));
    service.setCoffee(std::nullopt);
    PowerHoldSet chinese(*power);
    QCOMPARE(chinese.apply({true, false, true}, false), QString("系统不允许合盖时保持唤醒：Access denied"));
  }

  void cleanupTestCase() { stopPowerStandIns(peers_); }
};

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc > 1 && QByteArray(argv[1]) == "--hold-lock") {
    // The child of the last case: takes the lock, says so, and waits to be killed.
    auto backend = systemPowerBackend("zarp-holder");
    PowerHoldSet power(*backend);
    if (!power.apply({true, false, false}, true).isEmpty()) return 1;
    std::fputs("held\n", stdout);
    std::fflush(stdout);
    return app.exec();
  }
  qputenv("LANGUAGE", "en");
  PowerHoldsTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "power_holds_test.moc"
