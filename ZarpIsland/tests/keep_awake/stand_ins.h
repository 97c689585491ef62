// Private D-Bus peers of the keep-awake suites: a bus of our own, calls to
// python3-dbusmock's mock interface, and logind's inhibitors as it lists them.
#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QStringList>
#include <QtTest>

// Starts a bus daemon and points `variable` (DBUS_SYSTEM_BUS_ADDRESS or
// DBUS_SESSION_BUS_ADDRESS) at it.
inline void startBus(QProcess& bus, const char* variable) {
  bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
  QVERIFY(bus.waitForReadyRead(10000));
  qputenv(variable, bus.readLine().trimmed());
}

inline QDBusMessage mockCall(const QDBusConnection& bus, const QString& service, const QString& path,
                             const QString& method, const QVariantList& args) {
  QDBusMessage call = QDBusMessage::createMethodCall(service, path, "org.freedesktop.DBus.Mock", method);
  call.setArguments(args);
  return bus.call(call, QDBus::Block, 10000);
}

// logind's inhibitors as "what|who|mode" lines.
inline QStringList inhibitors() {
  QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                                     "org.freedesktop.login1.Manager", "ListInhibitors");
  const QDBusMessage reply = QDBusConnection::systemBus().call(call, QDBus::Block, 10000);
  QStringList out;
  if (reply.arguments().isEmpty()) return {"no answer: " + reply.errorMessage()};
  const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
  list.beginArray();
  while (!list.atEnd()) {
    QString what, who, why, mode;
    uint uid = 0, pid = 0;
    list.beginStructure();
    list >> what >> who >> why >> mode >> uid >> pid;
    list.endStructure();
    out << what + "|" + who + "|" + mode;
  }
  list.endArray();
  out.sort();
  return out;
}

// The power suites' peers: a private system bus with logind's and UPower's
// templates, a private session bus with a screen saver whose Inhibit hands
// out the cookie 7. Stopped in reverse order by stopPowerStandIns.
struct PowerStandIns {
  QProcess systemBus, sessionBus, logind, upower, screensaver;
};

inline void startPowerStandIns(PowerStandIns& peers) {
  startBus(peers.systemBus, "DBUS_SYSTEM_BUS_ADDRESS");
  startBus(peers.sessionBus, "DBUS_SESSION_BUS_ADDRESS");
  peers.logind.start("/usr/bin/python3", {"-m", "dbusmock", "--system", "-t", "logind"});
  peers.upower.start("/usr/bin/python3", {"-m", "dbusmock", "--system", "-t", "upower"});
  peers.screensaver.start("/usr/bin/python3", {"-m", "dbusmock", "--session", "org.freedesktop.ScreenSaver",
                                               "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"});
  for (auto [bus, name] : {std::pair{QDBusConnection::systemBus(), "org.freedesktop.login1"},
                           std::pair{QDBusConnection::systemBus(), "org.freedesktop.UPower"},
                           std::pair{QDBusConnection::sessionBus(), "org.freedesktop.ScreenSaver"}})
    QTRY_VERIFY_WITH_TIMEOUT(bus.interface()->isServiceRegistered(name), 20000);
  const QDBusConnection session = QDBusConnection::sessionBus();
  QVERIFY(mockCall(session, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "AddMethod",
                   {"", "Inhibit", "ss", "u", "ret = dbus.UInt32(7)"})
              .type() == QDBusMessage::ReplyMessage);
  QVERIFY(mockCall(session, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "AddMethod",
                   {"", "UnInhibit", "u", "", ""})
              .type() == QDBusMessage::ReplyMessage);
}

inline void stopPowerStandIns(PowerStandIns& peers) {
  for (QProcess* p : {&peers.screensaver, &peers.upower, &peers.logind, &peers.sessionBus, &peers.systemBus}) {
    p->kill();
    p->waitForFinished();
  }
}
