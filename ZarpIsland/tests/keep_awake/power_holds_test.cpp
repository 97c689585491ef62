// The power holds against real D-Bus peers on private buses: python3-dbusmock's
// logind (its inhibitor locks are real descriptors that it watches) and
// UPower templates on a private system bus, and a screen saver object on a
// private session bus. The locks are held exactly while the decision says
// awake, go at the session's end and at low battery, the lid lock comes
// with the lid setting, polkit's refusal is said, and the death of the
// process that holds a lock releases it.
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

#include "panels/keep_awake/keep_awake_inputs.h"
#include "panels/keep_awake/keep_awake_service.h"
#include "services/system_power.h"
#include "stand_ins.h"

using namespace zarp::native_island;

class PowerHoldsTest : public QObject {
  Q_OBJECT
  PowerStandIns peers_;
  double now_ = 800000000;
  AwakePrefs prefs_;
  std::optional<std::string> stored_;
  QStringList notices_;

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
      const BatteryState battery = readBatteryState();
      in.onBattery = battery.onBattery;
      in.batteryPercent = battery.percent;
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
    auto power = makeDesktopPower("zarp-test");
    QCOMPARE(power->apply({true, false, false}), QString());
    QCOMPARE(inhibitors(), QStringList{"idle:sleep|zarp-test|block"});
    QCOMPARE(power->apply({true, false, true}), QString());
    QCOMPARE(inhibitors(), (QStringList{"handle-lid-switch|zarp-test|block", "idle:sleep|zarp-test|block"}));
    // The display: the screen saver's cookie, handed back when it is no longer wanted.
    QCOMPARE(power->apply({true, true, true}), QString());
    QCOMPARE(power->held(), (PowerHolds{true, true, true}));
    QCOMPARE(power->apply({true, false, false}), QString());
    QCOMPARE(inhibitors(), QStringList{"idle:sleep|zarp-test|block"});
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
    QCOMPARE(power->apply({false, true, true}), QString());
    QCOMPARE(inhibitors(), QStringList());
    QCOMPARE(power->held(), PowerHolds{});
  }

  void the_lock_is_held_exactly_while_awake() {
    auto power = makeDesktopPower("zarp-keep-awake");
    prefs_ = AwakePrefs();
    KeepAwakeService service(*power, hooks());
    service.start();
    QCOMPARE(inhibitors(), QStringList());
    // 15 minutes from now, as the panel's first button starts it.
    service.keepAwakeUntilDate(now_ + 15 * 60);
    QVERIFY(stored_.has_value());
    QCOMPARE(inhibitors(),
             (QStringList{"handle-lid-switch|zarp-keep-awake|block", "idle:sleep|zarp-keep-awake|block"}));
    QCOMPARE(service.status().title, QString("Keeping awake"));
    now_ += 14 * 60;
    service.refresh();
    QCOMPARE(inhibitors().size(), 2);
    // The end: the session goes, the locks with it (no grace for a manual end).
    now_ += 60;
    service.refresh();
    QVERIFY(!service.coffee());
    QVERIFY(!stored_.has_value());
    QTRY_COMPARE(inhibitors(), QStringList());
    QCOMPARE(notices_, QStringList{"Keep awake ended; the computer can sleep again"});
  }

  void low_battery_releases_at_once() {
    auto power = makeDesktopPower("zarp-keep-awake");
    notices_.clear();
    KeepAwakeService service(*power, hooks());
    service.start();
    service.setCoffee(CoffeeUntil{CoffeeUntil::Kind::forever, 0});
    setBattery(true, 10);
    service.refresh();
    QCOMPARE(inhibitors().size(), 2);
    setBattery(true, 9.7);
    service.refresh();
    QCOMPARE(inhibitors(), QStringList());
    QCOMPARE(notices_, QStringList{"Battery at 9%: stopped keeping awake"});
    QCOMPARE(service.status().detail, QString("Battery at 9%, below your limit"));
    setBattery(false, 80);
  }

  void a_restart_resumes_only_what_has_not_ended() {
    auto power = makeDesktopPower("zarp-keep-awake");
    stored_ = encodeCoffeeSession({{CoffeeUntil::Kind::time, now_ + 60}, now_ - 60, std::nullopt});
    {
      KeepAwakeService service(*power, hooks());
      service.start();
      QCOMPARE(inhibitors().size(), 2);
    }
    power.reset();
    QCOMPARE(inhibitors(), QStringList());
    now_ += 120;
    power = makeDesktopPower("zarp-keep-awake");
    KeepAwakeService later(*power, hooks());
    later.start();
    QVERIFY(!later.coffee());
    QVERIFY(!stored_.has_value());  // the ended session's key is removed
    QCOMPARE(inhibitors(), QStringList());
  }

  void the_death_of_the_holder_releases_the_lock() {
    QProcess holder;
    holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    holder.start(QCoreApplication::applicationFilePath(), {"--hold-lock"});
    QVERIFY(holder.waitForReadyRead(20000));
    QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));
    QCOMPARE(inhibitors(), QStringList{"idle:sleep|zarp-holder|block"});
    ::kill(static_cast<pid_t>(holder.processId()), SIGKILL);
    QVERIFY(holder.waitForFinished(10000));
    QTRY_COMPARE(inhibitors(), QStringList());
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
    auto power = makeDesktopPower("zarp-keep-awake");
    KeepAwakeService service(*power, hooks());
    service.start();
    service.setCoffee(CoffeeUntil{CoffeeUntil::Kind::forever, 0});
    QCOMPARE(service.powerProblem(),
             QString("The system didn't allow keeping awake: Access denied; "
                     "The system didn't allow staying awake with the lid closed: Access denied"));
    // The screen saver still keeps the display on; neither lock was handed out.
    QCOMPARE(power->held(), (PowerHolds{false, true, false}));
    service.setCoffee(std::nullopt);
    QCOMPARE(service.powerProblem(), QString());
  }

  void cleanupTestCase() { stopPowerStandIns(peers_); }
};

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc > 1 && QByteArray(argv[1]) == "--hold-lock") {
    // The child of the last case: takes the lock, says so, and waits to be killed.
    auto power = makeDesktopPower("zarp-holder");
    if (!power->apply({true, false, false}).isEmpty()) return 1;
    std::fputs("held\n", stdout);
    std::fflush(stdout);
    return app.exec();
  }
  qputenv("LANGUAGE", "en");
  PowerHoldsTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "power_holds_test.moc"
