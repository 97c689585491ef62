// Keeping the machine awake for the agents against python3-dbusmock's logind
// and UPower on a private system bus: the sleep lock is taken while an agent
// works, kept 120 s after (a new decision within them cancels the release),
// released at once on a low battery; the display lock never without the
// sleep one; the lid lock only while awake.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QProcess>
#include <QtTest>

#include "agents/services/agent_power.h"
#include "platform_power/logind_power.h"

using namespace zarp::native_island;

namespace {

struct Inhibitor {
  QString what, who, why, mode;
  uint uid = 0, pid = 0;
};

const QDBusArgument& operator>>(const QDBusArgument& in, Inhibitor& i) {
  in.beginStructure();
  in >> i.what >> i.who >> i.why >> i.mode >> i.uid >> i.pid;
  in.endStructure();
  return in;
}
QDBusArgument& operator<<(QDBusArgument& out, const Inhibitor& i) {
  out.beginStructure();
  out << i.what << i.who << i.why << i.mode << i.uid << i.pid;
  out.endStructure();
  return out;
}

}  // namespace

Q_DECLARE_METATYPE(Inhibitor)

class AgentPowerTest : public QObject {
  Q_OBJECT
  QProcess bus_, logind_, upower_;

  // Decisions from the agents' rule: awake while `working`, with the
  // battery as UPower reports it.
  static void decideFromAgents(AgentPower& power, PowerBackend& backend, const bool& working) {
    power.decide = [&backend, &working] {
      AgentAwakeInputs in;
      in.aiRunning = working;
      in.battery = backend.battery();
      return agentAwakeDecision(in);
    };
  }

  static QStringList held() {
    QDBusInterface manager("org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                           QDBusConnection::systemBus());
    QDBusReply<QList<Inhibitor>> reply = manager.call("ListInhibitors");
    QStringList out;
    if (!reply.isValid()) return {"error: " + reply.error().message()};
    for (const Inhibitor& i : reply.value()) out << i.what;
    out.sort();
    return out;
  }

  static void setBattery(bool onBattery, double percent) {
    QDBusInterface upower("org.freedesktop.UPower", "/org/freedesktop/UPower", "org.freedesktop.DBus.Mock",
                          QDBusConnection::systemBus());
    // Type 2: a battery; state 2: discharging, 1: charging.
    QDBusReply<void> set = upower.call("SetupDisplayDevice", uint(2), uint(onBattery ? 2 : 1), percent, 50.0, 100.0,
                                       1.0, qlonglong(0), qlonglong(0), true, "", uint(0));
    QVERIFY2(set.isValid(), qPrintable(set.error().message()));
    QDBusInterface properties("org.freedesktop.UPower", "/org/freedesktop/UPower", "org.freedesktop.DBus.Properties",
                              QDBusConnection::systemBus());
    QDBusReply<void> on =
        properties.call("Set", "org.freedesktop.UPower", "OnBattery", QVariant::fromValue(QDBusVariant(onBattery)));
    QVERIFY2(on.isValid(), qPrintable(on.error().message()));
  }

 private slots:
  void initTestCase() {
    qDBusRegisterMetaType<Inhibitor>();
    qDBusRegisterMetaType<QList<Inhibitor>>();
    bus_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    QVERIFY(bus_.waitForReadyRead(10000));
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus_.readLine().trimmed());
    logind_.start("/usr/bin/python3", {"-m", "dbusmock", "--system", "-t", "logind"});
    upower_.start("/usr/bin/python3", {"-m", "dbusmock", "--system", "-t", "upower"});
    QTRY_VERIFY_WITH_TIMEOUT(QDBusConnection::systemBus().interface()->isServiceRegistered("org.freedesktop.login1"),
                             20000);
    QTRY_VERIFY_WITH_TIMEOUT(QDBusConnection::systemBus().interface()->isServiceRegistered("org.freedesktop.UPower"),
                             20000);
  }

  void cleanupTestCase() {
    for (QProcess* p : {&logind_, &upower_, &bus_}) {
      p->terminate();
      p->waitForFinished(5000);
    }
  }

  void the_locks_follow_the_held_state() {
    auto backend = systemPowerBackend();
    AgentPower power(*backend);
    power.setPowerAssertions(true, true, true);
    QTRY_COMPARE(held(), QStringList({"handle-lid-switch", "idle", "sleep"}));
    QVERIFY(power.keepingAwake() && power.keepingDisplay() && power.keepingLid());
    power.setPowerAssertions(true, false, false);  // only the display and the lid go
    QTRY_COMPARE(held(), QStringList({"sleep"}));
    power.setPowerAssertions(false, true, true);  // nothing is held when not awake
    QTRY_COMPARE(held(), QStringList());
    QVERIFY(!power.keepingAwake() && !power.keepingDisplay() && !power.keepingLid());
  }

  void working_agents_keep_it_awake_and_the_release_waits() {
    auto backend = systemPowerBackend();
    setBattery(false, 80);
    AgentPower power(*backend);
    bool working = true;
    decideFromAgents(power, *backend, working);
    power.refreshKeepAwake();
    QTRY_COMPARE(held(), QStringList({"sleep"}));
    QCOMPARE(power.awakeReason(), AgentAwakeReason::ai);
    working = false;
    power.refreshKeepAwake();
    QVERIFY(power.releasePending());
    QCOMPARE(held(), QStringList({"sleep"}));  // kept for the 120 s
    power.refreshKeepAwake();                  // no second timer
    QVERIFY(power.releasePending());
    working = true;
    power.refreshKeepAwake();  // awake again: the release is cancelled
    QVERIFY(!power.releasePending());
    working = false;
    power.refreshKeepAwake();
    QVERIFY(power.releasePending());

    // A low battery releases at once, even with a release pending.
    setBattery(true, 5);
    QCOMPARE(backend->battery(), (BatteryState{true, 5.0}));
    working = true;
    power.refreshKeepAwake();
    QCOMPARE(power.awakeReason(), AgentAwakeReason::lowBattery);
    QVERIFY(!power.releasePending());
    QTRY_COMPARE(held(), QStringList());
  }

  void the_delayed_release_lets_go_when_it_runs() {
    auto backend = systemPowerBackend();
    setBattery(false, 80);
    AgentPower power(*backend);
    bool working = true;
    decideFromAgents(power, *backend, working);
    power.refreshKeepAwake();
    QTRY_COMPARE(held(), QStringList({"sleep"}));
    power.releaseDelayMs = 300;
    working = false;
    power.refreshKeepAwake();
    QTest::qWait(100);
    QCOMPARE(held(), QStringList({"sleep"}));
    QTRY_VERIFY(!power.keepingAwake());
    QTRY_COMPARE(held(), QStringList());

    // A release that finds the agents at work again when it runs keeps the lock.
    power.refreshKeepAwake();
    working = true;
    power.refreshKeepAwake();
    QTRY_COMPARE(held(), QStringList({"sleep"}));
    working = false;
    power.refreshKeepAwake();
    working = true;  // the decision turns back without a refresh
    QTest::qWait(600);
    QVERIFY(power.keepingAwake());
    QCOMPARE(held(), QStringList({"sleep"}));
  }

  void the_decision_table() {
    struct Case {
      AgentAwakeInputs in;
      AgentAwakeDecision want;
    };
    const std::vector<Case> cases = {
        {{true, {true, 9.0}, true, false, false, 10}, {false, false, false, AgentAwakeReason::lowBattery}},
        {{true, {true, 10.0}, true, true, false, 10}, {true, true, false, AgentAwakeReason::ai}},
        {{true, {true, 5.0}, true, false, false, 0}, {true, false, false, AgentAwakeReason::ai}},
        {{true, {true, 50.0}, true, false, true, 10}, {}},
        {{true, {false, 50.0}, false, false, false, 10}, {}},
        {{false, {false, std::nullopt}, true, false, false, 10}, {}},
    };
    for (const Case& c : cases) QCOMPARE(agentAwakeDecision(c.in), c.want);
  }
};

QTEST_GUILESS_MAIN(AgentPowerTest)
#include "agent_power_test.moc"
