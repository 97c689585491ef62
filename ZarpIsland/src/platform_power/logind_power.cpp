#include "platform_power/logind_power.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>

#include <unistd.h>

namespace zarp::native_island {

namespace {

constexpr int kWaitMs = 3000;
constexpr char kWho[] = "Zarp Island";

class FdLock : public PowerLock {
 public:
  explicit FdLock(int fd) : fd_(fd) {}
  ~FdLock() override { ::close(fd_); }

 private:
  int fd_;
};

// The display lock: logind's "idle" and, where the desktop has one, its
// screen saver's inhibit (released with UnInhibit).
class DisplayLock : public PowerLock {
 public:
  DisplayLock(std::unique_ptr<PowerLock> idle, std::optional<uint> cookie) : idle_(std::move(idle)), cookie_(cookie) {}
  ~DisplayLock() override {
    if (!cookie_) return;
    QDBusInterface saver("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
                         QDBusConnection::sessionBus());
    saver.setTimeout(kWaitMs);
    saver.call("UnInhibit", *cookie_);
  }

 private:
  std::unique_ptr<PowerLock> idle_;
  std::optional<uint> cookie_;
};

std::unique_ptr<PowerLock> inhibit(const char* what, const QString& why) {
  QDBusInterface manager("org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                         QDBusConnection::systemBus());
  if (!manager.isValid()) return nullptr;
  manager.setTimeout(kWaitMs);
  const QDBusReply<QDBusUnixFileDescriptor> reply = manager.call("Inhibit", what, kWho, why, "block");
  if (!reply.isValid() || !reply.value().isValid()) return nullptr;
  // The reply's descriptor closes with it; ours is a duplicate.
  const int fd = ::dup(reply.value().fileDescriptor());
  if (fd < 0) return nullptr;
  return std::make_unique<FdLock>(fd);
}

std::optional<uint> screenSaverInhibit(const QString& why) {
  QDBusInterface saver("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
                       QDBusConnection::sessionBus());
  if (!saver.isValid()) return std::nullopt;
  saver.setTimeout(kWaitMs);
  const QDBusReply<uint> reply = saver.call("Inhibit", QString(kWho), why);
  if (!reply.isValid()) return std::nullopt;
  return reply.value();
}

QVariant upowerProperty(const QString& path, const QString& interface, const QString& name) {
  QDBusInterface properties("org.freedesktop.UPower", path, "org.freedesktop.DBus.Properties",
                            QDBusConnection::systemBus());
  if (!properties.isValid()) return {};
  properties.setTimeout(kWaitMs);
  const QDBusReply<QDBusVariant> reply = properties.call("Get", interface, name);
  return reply.isValid() ? reply.value().variant() : QVariant();
}

class SystemPower : public PowerBackend {
 public:
  std::unique_ptr<PowerLock> hold(PowerLockKind kind, const QString& why) override {
    switch (kind) {
      case PowerLockKind::sleep: return inhibit("sleep", why);
      case PowerLockKind::lidSwitch: return inhibit("handle-lid-switch", why);
      case PowerLockKind::display: {
        auto idle = inhibit("idle", why);
        const auto cookie = screenSaverInhibit(why);
        if (!idle && !cookie) return nullptr;
        return std::make_unique<DisplayLock>(std::move(idle), cookie);
      }
    }
    return nullptr;
  }

  BatteryState battery() const override {
    BatteryState state;
    state.onBattery = upowerProperty("/org/freedesktop/UPower", "org.freedesktop.UPower", "OnBattery").toBool();
    const QString device = "/org/freedesktop/UPower/devices/DisplayDevice";
    const QVariant present = upowerProperty(device, "org.freedesktop.UPower.Device", "IsPresent");
    const QVariant percent = upowerProperty(device, "org.freedesktop.UPower.Device", "Percentage");
    if (present.toBool() && percent.isValid()) state.percent = percent.toDouble();
    return state;
  }
};

}  // namespace

std::unique_ptr<PowerBackend> systemPowerBackend() { return std::make_unique<SystemPower>(); }

}  // namespace zarp::native_island
