/*
 * Turns a wanted set of holds into two logind locks and one screen saver cookie, and reports in
 * words what could not be taken. Each apply() compares the wish with what is already held, so a
 * hold is requested only when missing and given back only when no longer wanted. The bus calls
 * block and run one after another, and the failure of one hold does not keep the others from being
 * tried. Destruction applies an empty wish, which gives everything back.
 */
#include "services/system_power.h"

#include <unistd.h>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QStringList>

#include "shared/language.h"

namespace zarp::native_island {

namespace {

constexpr int kCallTimeoutMs = 5000;

// The bus's message is appended directly, so each prefix brings its own colon; the English one
// also needs the space, the full-width Chinese one does not.
inline constexpr Localized kSleepRefused{"The system didn't allow keeping awake: ", "系统不允许保持唤醒："};
inline constexpr Localized kLidRefused{"The system didn't allow staying awake with the lid closed: ",
                                       "系统不允许合盖时保持唤醒："};
inline constexpr Localized kDisplayRefused{"The display could not be kept on: ", "无法让屏幕保持亮着："};

QString text(const Localized& pair) { return QString::fromStdString(localized(pair)); }

// One logind lock: the descriptor it handed out, -1 when none is held.
class InhibitorLock {
 public:
  ~InhibitorLock() { release(); }
  bool held() const { return fd_ >= 0; }
  // Empty on success, else the bus's error message.
  QString take(const QString& what, const QString& who, const QString& why) {
    // An already held lock counts as success, so repeated calls neither ask logind again nor
    // overwrite a descriptor that still has to be closed.
    if (held()) return {};
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                                       "org.freedesktop.login1.Manager", "Inhibit");
    call << what << who << why << QStringLiteral("block");
    const QDBusMessage reply = QDBusConnection::systemBus().call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
      return reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
    const auto descriptor = reply.arguments().first().value<QDBusUnixFileDescriptor>();
    if (!descriptor.isValid()) return QStringLiteral("no lock was handed out");
    fd_ = ::dup(descriptor.fileDescriptor());  // the message's own copy closes with it
    return fd_ >= 0 ? QString() : QStringLiteral("no lock was handed out");
  }
  // Can be called repeatedly: the -1 left behind keeps a second call from closing a number the
  // process may have reused since.
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

class DesktopPower final : public SystemPower {
 public:
  explicit DesktopPower(QString who) : who_(std::move(who)) {}
  // The two locks would close by themselves as members, but the cookie is a mere number and needs
  // this call to be given back.
  ~DesktopPower() override { apply({}); }

  QString apply(const PowerHolds& want) override {
    QStringList failures;
    // Lid and display count only together with sleep: a wish with sleep false and the other two
    // true releases all three.
    const bool lid = want.sleep && want.lid;
    const bool display = want.sleep && want.display;
    if (want.sleep) {
      if (QString e = sleep_.take("idle:sleep", who_, "Keeping the computer awake"); !e.isEmpty())
        failures << text(kSleepRefused) + e;
    } else {
      sleep_.release();
    }
    // Tried even when the sleep lock was just refused, because `lid` follows the wish and not what
    // is held.
    if (lid) {
      if (QString e = lid_.take("handle-lid-switch", who_, "Staying awake with the lid closed"); !e.isEmpty())
        failures << text(kLidRefused) + e;
    } else {
      lid_.release();
    }
    // The optional itself marks the display as held, so a cookie of 0 still counts and is given
    // back.
    if (display && !cookie_) {
      QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                                         "org.freedesktop.ScreenSaver", "Inhibit");
      call << who_ << QStringLiteral("Keeping the display on");
      const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, kCallTimeoutMs);
      if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        cookie_ = reply.arguments().first().toUInt();
      else
        failures << text(kDisplayRefused) + (reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage());
    } else if (!display && cookie_) {
      QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                                         "org.freedesktop.ScreenSaver", "UnInhibit");
      call << *cookie_;
      QDBusConnection::sessionBus().call(call, QDBus::Block, kCallTimeoutMs);
      cookie_.reset();
    }
    return failures.join(QStringLiteral("; "));
  }

  // Follows the field order of PowerHolds (sleep, display, lid), so the cookie sits between the
  // two locks.
  PowerHolds held() const override { return {sleep_.held(), cookie_.has_value(), lid_.held()}; }

 private:
  QString who_;
  InhibitorLock sleep_;
  InhibitorLock lid_;
  std::optional<uint> cookie_;
};

}  // namespace

std::unique_ptr<SystemPower> makeDesktopPower(const QString& who) { return std::make_unique<DesktopPower>(who); }

}  // namespace zarp::native_island
