/*
 * Asks system services for power locks over blocking D-Bus calls and wraps each lock in an object
 * whose destructor gives it up. The lock's kind picks the route: sleep and lid requests go to
 * logind on the system bus, display requests to the screen saver on the session bus. A failed
 * request comes back as a null pointer, with the reason in `refusal` if the caller passed one.
 * Battery reads query UPower one property at a time and keep the defaults for what can't be read.
 */
#include "platform_power/logind_power.h"

#include <unistd.h>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>

namespace zarp::native_island {

namespace {

// Milliseconds for one bus call, not for a whole operation: a battery read makes two calls plus up
// to three per device, so two devices can mean eight waits in a row.
constexpr int kWaitMs = 5000;

QString busError(const QDBusMessage& reply) {
  return reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
}

void setRefusal(QString* refusal, const QString& text) {
  if (refusal) *refusal = text;
}

// Sole owner of a valid descriptor: inhibit() builds one only for fd >= 0, and closing it is what
// ends the logind lock.
class FdLock final : public PowerLock {
 public:
  explicit FdLock(int fd) : fd_(fd) {}
  ~FdLock() override { ::close(fd_); }

 private:
  int fd_;
};

QDBusMessage screenSaverCall(const char* method) {
  return QDBusMessage::createMethodCall("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                        "org.freedesktop.ScreenSaver", method);
}

// The screen saver's inhibit, handed back with UnInhibit.
class ScreenSaverLock final : public PowerLock {
 public:
  explicit ScreenSaverLock(uint cookie) : cookie_(cookie) {}
  // Blocks like any other call here, so destroying the lock can take up to kWaitMs; the reply is
  // not looked at.
  ~ScreenSaverLock() override {
    QDBusMessage call = screenSaverCall("UnInhibit");
    call << cookie_;
    QDBusConnection::sessionBus().call(call, QDBus::Block, kWaitMs);
  }

 private:
  uint cookie_;
};

// `what` is logind's colon-separated list, so "idle:sleep" takes both inhibitions with one
// descriptor.
std::unique_ptr<PowerLock> inhibit(const QString& what, const QString& who, const QString& why, QString* refusal) {
  QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                                     "org.freedesktop.login1.Manager", "Inhibit");
  call << what << who << why << QStringLiteral("block");
  const QDBusMessage reply = QDBusConnection::systemBus().call(call, QDBus::Block, kWaitMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    setRefusal(refusal, busError(reply));
    return nullptr;
  }
  const auto descriptor = reply.arguments().first().value<QDBusUnixFileDescriptor>();
  // The message's own descriptor closes with it; ours is a duplicate.
  const int fd = descriptor.isValid() ? ::dup(descriptor.fileDescriptor()) : -1;
  // Reached by a reply without a usable descriptor and by a failed dup alike; the bus reported no
  // error in either case, so the text is supplied here.
  if (fd < 0) {
    setRefusal(refusal, QStringLiteral("no lock was handed out"));
    return nullptr;
  }
  return std::make_unique<FdLock>(fd);
}

std::unique_ptr<PowerLock> screenSaverInhibit(const QString& who, const QString& why, QString* refusal) {
  QDBusMessage call = screenSaverCall("Inhibit");
  call << who << why;
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, kWaitMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    setRefusal(refusal, busError(reply));
    return nullptr;
  }
  return std::make_unique<ScreenSaverLock>(reply.arguments().first().toUInt());
}

// Properties.Get wraps its value in a D-Bus variant, which is unwrapped here. A failed call gives
// an invalid QVariant, which callers read as false or 0: a device whose Type can't be read counts
// as 0, not 2, and is passed over.
QVariant upowerProperty(const QString& path, const QString& interface, const QString& name) {
  QDBusMessage call =
      QDBusMessage::createMethodCall("org.freedesktop.UPower", path, "org.freedesktop.DBus.Properties", "Get");
  call << interface << name;
  const QDBusMessage reply = QDBusConnection::systemBus().call(call, QDBus::Block, kWaitMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  return reply.arguments().first().value<QDBusVariant>().variant();
}

class SystemPowerBackend final : public PowerBackend {
 public:
  explicit SystemPowerBackend(QString who) : who_(std::move(who)) {}

  std::unique_ptr<PowerLock> hold(PowerLockKind kind, const QString& why, QString* refusal) override {
    switch (kind) {
      case PowerLockKind::sleep: return inhibit(QStringLiteral("idle:sleep"), who_, why, refusal);
      case PowerLockKind::lidSwitch: return inhibit(QStringLiteral("handle-lid-switch"), who_, why, refusal);
      case PowerLockKind::display: return screenSaverInhibit(who_, why, refusal);
    }
    return nullptr;
  }

  BatteryState battery() const override { return readBatteryState(); }

 private:
  QString who_;
};

}  // namespace

std::unique_ptr<PowerBackend> systemPowerBackend(const QString& who) {
  return std::make_unique<SystemPowerBackend>(who);
}

BatteryState readBatteryState() {
  BatteryState state;
  const QString main = QStringLiteral("org.freedesktop.UPower");
  state.onBattery = upowerProperty("/org/freedesktop/UPower", main, "OnBattery").toBool();
  QDBusMessage call = QDBusMessage::createMethodCall(main, "/org/freedesktop/UPower", main, "EnumerateDevices");
  const QDBusMessage reply = QDBusConnection::systemBus().call(call, QDBus::Block, kWaitMs);
  // The OnBattery answer read above is kept even when the device list fails.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return state;
  // An array of object paths arrives still marshalled in a QDBusArgument, so it takes qdbus_cast
  // to unpack it.
  const QList<QDBusObjectPath> devices = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().first());
  const QString device = QStringLiteral("org.freedesktop.UPower.Device");
  for (const QDBusObjectPath& path : devices) {
    // Type 2 is a battery; PowerSupply tells the machine's own from a mouse's.
    if (upowerProperty(path.path(), device, "Type").toUInt() != 2) continue;
    if (!upowerProperty(path.path(), device, "PowerSupply").toBool()) continue;
    const QVariant percentage = upowerProperty(path.path(), device, "Percentage");
    // Without the validity check a failed read would become 0.0, an empty battery. Batteries at 80
    // and then 35 give 35; if the second read fails, 80 stays.
    if (percentage.isValid()) state.percent = percentage.toDouble();
  }
  return state;
}

}  // namespace zarp::native_island
