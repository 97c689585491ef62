// Sleep and wake against logind's stand-in (python3-dbusmock's template) on
// a private system bus: PrepareForSleep true then false reach the first
// callback as true then false; a second install changes nothing; the install
// itself calls nothing.
#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QProcess>
#include <QtTest>

#include "services/plugin_power.h"

using namespace zarp::native_island;

namespace {
std::vector<std::string> heard;
void first(bool sleeping) { heard.push_back(sleeping ? "first sleep" : "first wake"); }
void second(bool sleeping) { heard.push_back(sleeping ? "second sleep" : "second wake"); }
}  // namespace

class PowerTest : public QObject {
  Q_OBJECT
  QProcess bus_;
  QProcess logind_;

  void emitPrepareForSleep(bool sleeping) {
    QDBusInterface mock("org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.DBus.Mock",
                        QDBusConnection::systemBus());
    QDBusReply<void> sent = mock.call("EmitSignal", "org.freedesktop.login1.Manager", "PrepareForSleep", "b",
                                      QVariantList{QVariant(sleeping)});
    QVERIFY2(sent.isValid(), qPrintable(sent.error().message()));
  }

 private slots:
  void initTestCase() {
    bus_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    QVERIFY(bus_.waitForReadyRead(10000));
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus_.readLine().trimmed());
    logind_.start("/usr/bin/python3", {"-m", "dbusmock", "--system", "-t", "logind"});
    QVERIFY(logind_.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QDBusConnection::systemBus().interface()->isServiceRegistered("org.freedesktop.login1"),
                             20000);
  }

  void the_first_install_hears_sleep_then_wake() {
    QVERIFY(PluginPower::install(&first));
    QVERIFY(!PluginPower::install(&second));
    QTest::qWait(200);
    QVERIFY(heard.empty());
    emitPrepareForSleep(true);
    QTRY_COMPARE(heard.size(), 1u);
    emitPrepareForSleep(false);
    QTRY_COMPARE(heard.size(), 2u);
    // A wake without a sleep before it is still a wake.
    emitPrepareForSleep(false);
    QTRY_COMPARE(heard.size(), 3u);
    QCOMPARE(heard, (std::vector<std::string>{"first sleep", "first wake", "first wake"}));
  }

  void cleanupTestCase() {
    logind_.kill();
    logind_.waitForFinished();
    bus_.kill();
    bus_.waitForFinished();
  }
};

QTEST_GUILESS_MAIN(PowerTest)
#include "power_test.moc"
